// Discovery of media renderers on the named interfaces.
#include "kit/cast/UpnpCastSender.h"

#include "kit/cast/UpnpCastConnection.h"
#include "kit/cast/UpnpCastPlayer.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace kit {

namespace {

constexpr const char* kRendererType = "urn:schemas-upnp-org:device:MediaRenderer:1";
constexpr const char* kTransportType = "urn:schemas-upnp-org:service:AVTransport:1";
constexpr const char* kRenderingType = "urn:schemas-upnp-org:service:RenderingControl:1";

// The interfaces the user lets casting search: configuration, which clearing keeps.
const KeptSetting kInterfacesKey("cast.interfaces");

QString takeString(char* s) {
    QString out = QString::fromUtf8(s ? s : "");
    g_free(s);
    return out;
}

} // namespace

struct UpnpCastBrowser::Search {
    UpnpCastBrowser* owner = nullptr;
    upnp::InterfaceAddress iface;
    upnp::Ref<GUPnPContext> context;
    upnp::Ref<GUPnPControlPoint> controlPoint;

    ~Search() {
        if (controlPoint)
            g_signal_handlers_disconnect_by_data(controlPoint.get(), this);
    }

    // Announcements whose description lies off the subnet are dropped before GUPnP fetches them.
    static void resourceAvailable(GSSDPResourceBrowser* browser, const char*, GList* locations,
                                  gpointer data) {
        auto* self = static_cast<Search*>(data);
        for (GList* l = locations; l; l = l->next) {
            if (!self->iface.containsHostOf(QUrl(QString::fromUtf8(static_cast<char*>(l->data))))) {
                g_signal_stop_emission_by_name(browser, "resource-available");
                return;
            }
        }
    }
    static void available(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer data) {
        auto* self = static_cast<Search*>(data);
        self->owner->deviceAvailable(*self, proxy);
    }
    static void unavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer data) {
        static_cast<Search*>(data)->owner->deviceUnavailable(proxy);
    }
};

UpnpCastBrowser::UpnpCastBrowser() = default;

UpnpCastBrowser::~UpnpCastBrowser() {
    m_searches.clear();
}

QStringList UpnpCastBrowser::configuredInterfaces() {
    const QJsonValue v = Settings::standard().value(kInterfacesKey);
    QStringList names;
    if (v.isArray()) {
        for (const auto& item : v.toArray())
            if (!item.toString().trimmed().isEmpty())
                names << item.toString().trimmed();
    } else if (v.isString()) {
        static const QRegularExpression split(QStringLiteral("[,\\s]+"));
        names = v.toString().split(split, Qt::SkipEmptyParts);
    }
    names.removeDuplicates();
    return names;
}

QString UpnpCastBrowser::cleanName(const QString& name) {
    QString out;
    int count = 0;
    for (const char32_t c : name.simplified().toUcs4()) {
        if (count == 64)
            break;
        const QChar::Category cat = QChar::category(c);
        const bool control = cat == QChar::Other_Control || cat == QChar::Other_Format ||
                             cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
        out += control ? QString(QLatin1Char(' ')) : QString::fromUcs4(&c, 1);
        ++count;
    }
    return out.trimmed();
}

void UpnpCastBrowser::startSearch() {
    stopSearch();
    QStringList missing;
    for (const QString& name : configuredInterfaces()) {
        const auto iface = upnp::interfaceAddress(name);
        if (!iface) {
            missing << name;
            continue;
        }
        GInetAddress* addr = g_inet_address_new_from_string(iface->address.toLatin1().constData());
        GError* error = nullptr;
        GUPnPContext* context = gupnp_context_new_full(name.toUtf8().constData(), addr, 0,
                                                       GSSDP_UDA_VERSION_1_0, &error);
        g_object_unref(addr);
        if (!context) {
            missing << name;
            if (error)
                g_error_free(error);
            continue;
        }
        auto search = std::make_unique<Search>();
        search->owner = this;
        search->iface = *iface;
        search->context = upnp::Ref<GUPnPContext>::adopt(context);
        search->controlPoint =
            upnp::Ref<GUPnPControlPoint>::adopt(gupnp_control_point_new(context, kRendererType));
        GUPnPControlPoint* cp = search->controlPoint.get();
        g_signal_connect(cp, "resource-available", G_CALLBACK(Search::resourceAvailable),
                         search.get());
        g_signal_connect(cp, "device-proxy-available", G_CALLBACK(Search::available), search.get());
        g_signal_connect(cp, "device-proxy-unavailable", G_CALLBACK(Search::unavailable),
                         search.get());
        gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(cp), TRUE);
        m_searches.push_back(std::move(search));
    }
    // The (possibly empty) list at once, so a device list can show that nothing is there yet.
    report();
    if (!missing.isEmpty()) {
        const QString text =
            QStringLiteral("No IPv4 network on %1").arg(missing.join(QStringLiteral(", ")));
        onMain([this, text, alive = std::weak_ptr<int>(m_life)] {
            if (alive.lock() && delegate())
                delegate()->castBrowserError(CastError{text});
        });
    }
}

void UpnpCastBrowser::stopSearch() {
    m_searches.clear();
    m_found.clear();
}

QStringList UpnpCastBrowser::contextInterfaces() const {
    QStringList names;
    for (const auto& s : m_searches)
        names << QString::fromUtf8(gssdp_client_get_interface(GSSDP_CLIENT(s->context.get())));
    return names;
}

void UpnpCastBrowser::deviceAvailable(Search& search, GUPnPDeviceProxy* proxy) {
    GUPnPDeviceInfo* info = GUPNP_DEVICE_INFO(proxy);
    const QString udn = QString::fromUtf8(gupnp_device_info_get_udn(info));
    for (const auto& r : m_found)
        if (r->udn == udn)
            return;
    const QUrl location(QString::fromUtf8(gupnp_device_info_get_location(info)));
    if (!search.iface.containsHostOf(location))
        return;
    auto receiver = std::make_shared<UpnpCastReceiver>();
    for (auto [type, slot] : {std::pair{kTransportType, &receiver->transport},
                              std::pair{kRenderingType, &receiver->rendering}}) {
        GUPnPServiceInfo* service = gupnp_device_info_get_service(info, type);
        if (!service)
            return;
        *slot = upnp::Ref<GUPnPServiceProxy>::adopt(GUPNP_SERVICE_PROXY(service));
        const QUrl control(takeString(gupnp_service_info_get_control_url(service)));
        if (!search.iface.containsHostOf(control))
            return;
    }
    receiver->name = cleanName(takeString(gupnp_device_info_get_friendly_name(info)));
    receiver->udn = udn;
    receiver->address = location.host();
    receiver->iface = search.iface;
    receiver->controlPoint = search.controlPoint;
    m_found.push_back(std::move(receiver));
    report();
}

void UpnpCastBrowser::deviceUnavailable(GUPnPDeviceProxy* proxy) {
    const QString udn = QString::fromUtf8(gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy)));
    const auto before = m_found.size();
    std::erase_if(m_found, [&](const auto& r) { return r->udn == udn; });
    if (m_found.size() != before)
        report();
}

void UpnpCastBrowser::report() {
    if (!delegate())
        return;
    std::vector<CastReceiverPtr> list(m_found.begin(), m_found.end());
    delegate()->castBrowserFound(list);
}

std::unique_ptr<CastBrowser> UpnpCastSender::createBrowser() {
    return std::make_unique<UpnpCastBrowser>();
}

std::unique_ptr<CastConnection> UpnpCastSender::createConnection() {
    return std::make_unique<UpnpCastConnection>();
}

std::unique_ptr<CastPlayer> UpnpCastSender::createPlayer() {
    return std::make_unique<UpnpCastPlayer>();
}

} // namespace kit
