// Discovery of media renderers on the named interfaces.
#include "kit/cast/UpnpCastSender.h"

#include "kit/cast/UpnpCastConnection.h"
#include "kit/cast/UpnpCastPlayer.h"
#include "kit/cast/UpnpTransferGuard.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <string>
#include <string_view>
#include <unordered_set>

namespace kit {

namespace {

constexpr const char* kRendererType = "urn:schemas-upnp-org:device:MediaRenderer:1";
constexpr std::string_view kRendererPrefix = "urn:schemas-upnp-org:device:MediaRenderer:";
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

// Decides which SSDP messages reach GSSDP at all. GSSDP keeps every device it hears of in a
// table with a timer each, so a flood of announcements would grow it (and the cost of every turn
// of the main loop) without end: only renderers up to kMaxKnown get in, and none once the search
// stopped. Connected before the control point, so it runs before GSSDP's own handler; it lives
// as long as the context.
struct UpnpCastBrowser::Filter {
    Search* search = nullptr;              // null once the search stopped
    std::unordered_set<std::string> known; // UDNs let in

    static void received(GSSDPClient* client, const char*, guint, int, SoupMessageHeaders* headers,
                         gpointer data) {
        auto* self = static_cast<Filter*>(data);
        const char* usn = soup_message_headers_get_one(headers, "USN");
        if (!usn)
            return; // a search request: GSSDP's browser ignores it
        const std::string_view full(usn);
        const std::string udn(full.substr(0, full.find("::")));
        if (self->known.count(udn))
            return;
        if (self->search && self->known.size() < kMaxKnown) {
            const char* type = soup_message_headers_get_one(headers, "NT");
            if (!type)
                type = soup_message_headers_get_one(headers, "ST");
            if (type && std::string_view(type).starts_with(kRendererPrefix)) {
                self->known.insert(udn);
                return;
            }
        }
        g_signal_stop_emission_by_name(client, "message-received");
    }
    static void forget(gpointer data, GClosure*) { delete static_cast<Filter*>(data); }
};

struct UpnpCastBrowser::Search {
    struct Deferred {
        QByteArray usn;
        std::vector<QByteArray> locations;
    };

    UpnpCastBrowser* owner = nullptr;
    upnp::InterfaceAddress iface;
    upnp::Ref<GUPnPContext> context;
    upnp::Ref<GUPnPControlPoint> controlPoint;
    upnp::TransferGuard* guard = nullptr; // owned by the context's session
    Filter* filter = nullptr;             // owned by its handler on the context
    std::deque<Deferred> deferred;
    bool admitting = false; // replaying a deferred announcement that has room

    ~Search() {
        if (filter)
            filter->search = nullptr;
        if (guard)
            guard->setGetFinished({});
        if (controlPoint) {
            g_signal_handlers_disconnect_by_data(controlPoint.get(), this);
            // A connection may keep this control point for the renderer's byebye; it must not
            // fetch another description for anyone.
            g_signal_connect(controlPoint.get(), "resource-available", G_CALLBACK(refuseAll),
                             nullptr);
        }
    }

    static void refuseAll(GSSDPResourceBrowser* browser, const char*, GList*, gpointer) {
        g_signal_stop_emission_by_name(browser, "resource-available");
    }

    // Runs before GUPnP fetches the description. Announcements whose description lies off the
    // subnet are dropped; those that find no room now wait in our queue.
    static void resourceAvailable(GSSDPResourceBrowser* browser, const char* usn, GList* locations,
                                  gpointer data) {
        auto* self = static_cast<Search*>(data);
        if (self->admitting)
            return;
        for (GList* l = locations; l; l = l->next) {
            if (!self->iface.containsHostOf(QUrl(QString::fromUtf8(static_cast<char*>(l->data))))) {
                g_signal_stop_emission_by_name(browser, "resource-available");
                return;
            }
        }
        if (self->owner->hasRoom(*self))
            return;
        g_signal_stop_emission_by_name(browser, "resource-available");
        Deferred d;
        d.usn = QByteArray(usn);
        for (GList* l = locations; l; l = l->next)
            d.locations.emplace_back(static_cast<char*>(l->data));
        self->deferred.push_back(std::move(d));
    }
    static void resourceUnavailable(GSSDPResourceBrowser*, const char* usn, gpointer data) {
        auto* self = static_cast<Search*>(data);
        std::erase_if(self->deferred, [&](const Deferred& d) { return d.usn == usn; });
        const std::string_view full(usn);
        self->filter->known.erase(std::string(full.substr(0, full.find("::"))));
    }
    // Emits a held-back announcement again; GUPnP then fetches its description.
    void admit(const Deferred& d) {
        GList* locations = nullptr;
        for (auto it = d.locations.rbegin(); it != d.locations.rend(); ++it)
            locations = g_list_prepend(locations, const_cast<char*>(it->constData()));
        admitting = true;
        g_signal_emit_by_name(controlPoint.get(), "resource-available", d.usn.constData(),
                              locations);
        admitting = false;
        g_list_free(locations);
    }
    static void available(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer data) {
        auto* self = static_cast<Search*>(data);
        self->owner->deviceAvailable(*self, proxy);
    }
    static void unavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer data) {
        static_cast<Search*>(data)->owner->deviceUnavailable(proxy);
    }
};

UpnpCastReceiver::Use UpnpCastReceiver::use() {
    ++m_users;
    return std::shared_ptr<void>(nullptr, [self = shared_from_this()](void*) {
        if (--self->m_users == 0 && self->m_retired)
            self->release();
    });
}

void UpnpCastReceiver::retire() {
    m_retired = true;
    if (m_users == 0)
        release();
}

void UpnpCastReceiver::release() {
    // Later, not inside a signal of the control point or an action's answer being dropped here.
    onMain([self = shared_from_this()] {
        if (self->m_users > 0)
            return;
        self->transport = {};
        self->rendering = {};
        self->controlPoint = {};
    });
}

UpnpCastBrowser::UpnpCastBrowser() = default;

UpnpCastBrowser::~UpnpCastBrowser() {
    stopSearch();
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
        search->guard = &upnp::TransferGuard::of(context);
        search->guard->setGetFinished([this] { admitDeferred(); });
        search->filter = new Filter;
        search->filter->search = search.get();
        g_signal_connect_data(context, "message-received", G_CALLBACK(Filter::received),
                              search->filter, &Filter::forget, GConnectFlags(0));
        search->controlPoint =
            upnp::Ref<GUPnPControlPoint>::adopt(gupnp_control_point_new(context, kRendererType));
        GUPnPControlPoint* cp = search->controlPoint.get();
        g_signal_connect(cp, "resource-available", G_CALLBACK(Search::resourceAvailable),
                         search.get());
        g_signal_connect(cp, "resource-unavailable", G_CALLBACK(Search::resourceUnavailable),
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
    // The list's receivers outlive the search in the device list; only those a connection uses
    // keep their context, so nothing browses or fetches once the picker closes.
    for (const auto& r : m_found)
        r->retire();
    m_found.clear();
    m_searches.clear();
}

bool UpnpCastBrowser::hasRoom(const Search& search) const {
    int fetching = 0;
    for (const auto& s : m_searches)
        fetching += s->guard->getsInFlight();
    return search.guard->getsInFlight() < kMaxFetches &&
           m_found.size() + std::size_t(fetching) < kMaxDevices;
}

void UpnpCastBrowser::admitDeferred() {
    for (const auto& s : m_searches)
        while (!s->deferred.empty() && hasRoom(*s)) {
            const Search::Deferred d = std::move(s->deferred.front());
            s->deferred.pop_front();
            s->admit(d);
        }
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
    if (m_found.size() >= kMaxDevices)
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
    if (m_found.size() != before) {
        report();
        admitDeferred();
    }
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
