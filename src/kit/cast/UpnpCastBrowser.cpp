// Discovery of media renderers on the named interfaces.
#include "kit/cast/UpnpCastSender.h"

#include "kit/cast/UpnpCastConnection.h"
#include "kit/cast/UpnpCastPlayer.h"
#include "kit/cast/UpnpTransferGuard.h"
#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"
#include "kit/core/Timer.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Whether `type` (an NT or ST header) names a media renderer, as GSSDP's browser matches it.
bool isRendererType(const char* type) {
    if (!type)
        return false;
    const std::string_view t(type);
    if (!t.starts_with(kRendererPrefix) || t.size() == kRendererPrefix.size())
        return false;
    const std::string_view version = t.substr(kRendererPrefix.size());
    return version.find_first_not_of("0123456789") == std::string_view::npos &&
           version.find_first_not_of('0') != std::string_view::npos;
}

// A port free for TCP on `address` now; 0 (the system's pick) when none is.
guint16 freeTcpPort(const QString& address) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &local.sin_addr) != 1)
        return 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    socklen_t length = sizeof local;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    ::close(fd);
    return bound ? ntohs(local.sin_port) : 0;
}

// A context serves HTTP on the number of the UDP port its searches go from. Left to the system,
// that number is picked for UDP alone and may be taken for TCP on the interface (by any
// connection), which fails the context; so it is a number found free for TCP, and a number taken
// for UDP meanwhile is tried again with another.
GUPnPContext* newContext(const upnp::InterfaceAddress& iface) {
    constexpr int kAttempts = 4;
    GInetAddress* addr = g_inet_address_new_from_string(iface.address.toLatin1().constData());
    GUPnPContext* context = nullptr;
    GError* error = nullptr;
    for (int attempt = 0; attempt < kAttempts && !context; ++attempt) {
        g_clear_error(&error);
        context = gupnp_context_new_full(iface.name.toUtf8().constData(), addr,
                                         freeTcpPort(iface.address), GSSDP_UDA_VERSION_1_0, &error);
    }
    g_object_unref(addr);
    if (!context)
        qWarning("Casting discovery: no context on %s: %s", qUtf8Printable(iface.name),
                 error ? error->message : "unknown error");
    g_clear_error(&error);
    return context;
}

std::string udnOf(std::string_view usn) {
    return std::string(usn.substr(0, usn.find("::")));
}

// A real renderer's USN and description addresses are short; longer ones are not stored.
constexpr std::size_t kMaxUsnBytes = 512;
constexpr std::size_t kMaxLocationBytes = 1024;
constexpr int kMaxLocations = 4;

// The locations of a message as GSSDP reads them: LOCATION, then each <uri> of AL. Empty when
// there are none or past the bounds above.
std::vector<std::string> locationsOf(SoupMessageHeaders* headers) {
    std::vector<std::string> out;
    if (const char* location = soup_message_headers_get_one(headers, "Location"))
        out.emplace_back(location);
    if (const char* al = soup_message_headers_get_one(headers, "AL")) {
        for (std::string_view rest(al);;) {
            const auto open = rest.find('<');
            const auto close = rest.find('>', open == rest.npos ? rest.size() : open + 1);
            if (open == rest.npos || close == rest.npos)
                break;
            out.emplace_back(rest.substr(open + 1, close - open - 1));
            if (out.size() > std::size_t(kMaxLocations))
                break;
            rest.remove_prefix(close);
        }
    }
    if (out.size() > std::size_t(kMaxLocations) ||
        std::any_of(out.begin(), out.end(),
                    [](const std::string& l) { return l.size() > kMaxLocationBytes; }))
        out.clear();
    return out;
}

// GSSDP's client signal that carries every SSDP message before its browsers see it. It is not
// part of GSSDP's documented interface, so it is used only with the shape the filter reads.
bool messageSignalMatches() {
    static const bool matches = [] {
        gpointer klass = g_type_class_ref(GSSDP_TYPE_CLIENT); // signals exist once it is made
        const guint id = g_signal_lookup("message-received", GSSDP_TYPE_CLIENT);
        GSignalQuery q{};
        if (id)
            g_signal_query(id, &q);
        g_type_class_unref(klass);
        const auto type = [&](guint i) { return q.param_types[i] & ~G_SIGNAL_TYPE_STATIC_SCOPE; };
        return id != 0 && q.signal_id == id && q.itype == GSSDP_TYPE_CLIENT &&
               (q.return_type & ~G_SIGNAL_TYPE_STATIC_SCOPE) == G_TYPE_NONE && q.n_params == 4 &&
               type(0) == G_TYPE_STRING && type(1) == G_TYPE_UINT && type(2) == G_TYPE_INT &&
               type(3) == SOUP_TYPE_MESSAGE_HEADERS;
    }();
    return matches;
}

std::atomic<bool> messageFilterDisabled{false};

} // namespace

// What GSSDP stores for us on one context, and which SSDP messages reach it at all. GSSDP keeps a
// table entry with a timer for every USN it hears of, and starts a description fetch again
// whenever an entry's location changes, so a flood of announcements (many devices, or one device
// with ever new USNs or locations) would grow the table, the work of every turn of the main loop
// and the fetches without end. Heeded: at most kMaxKnown renderers, each with the one USN and the
// locations GSSDP stored first; a known renderer's other USNs and new locations are dropped before
// GSSDP sees them, and no new renderer once the search stopped. The table follows GSSDP's own (an
// entry goes when GSSDP drops its resource), and lives as long as the context, which a connection
// may keep after the search stopped. A renderer GSSDP dropped is remembered for kLeftMemoryMs. It
// may come back once meanwhile: a device that starts says byebye before its first alive (GSSDP's
// own devices do), and a search may have listed it in between. One that leaves again within the
// memory comes and goes: all it announces is dropped until kLeftMemoryMs after its last byebye,
// else each alive after a byebye would make a new renderer, stored and fetched again. A crowd of
// renderers that come and go outgrows that memory, and one it lost would be new again: renderers
// it does not hold are let in only within a budget (kNewRenderersAtOnce, then
// kNewRenderersPerSecond), so a crowd is fetched at most twice that, while a renderer that just
// restarted is remembered and comes back at once. What is dropped for the budget is heard again
// at its next alive.
//
// Without a usable message signal GSSDP stores everything it hears; the same table then decides
// at the resource: only the heeded USNs are fetched or queued.
struct UpnpCastBrowser::Filter {
    struct Entry {
        std::string usn;
        std::vector<std::string> locations;
    };

    bool open = true;                             // false once the search stopped
    std::unordered_map<std::string, Entry> known; // by UDN: what GSSDP stores for each renderer
    struct Left {
        std::int64_t at = 0; // when GSSDP dropped it, or its last byebye since (kit clock)
        bool again = false;  // it left again after it came back: nothing of it is heeded
    };
    // By UDN: the renderers GSSDP dropped lately; at most kMaxKnown.
    std::unordered_map<std::string, Left> left;
    // Renderers not remembered that may still be heeded: refilled at kNewRenderersPerSecond up
    // to kNewRenderersAtOnce (kit clock).
    double newcomers = kNewRenderersAtOnce;
    std::optional<std::int64_t> newcomersAt; // when they were counted last

    // Whether GSSDP has stored `usn` as the renderer's heeded USN.
    bool heeds(std::string_view usn) const {
        const auto it = known.find(udnOf(usn));
        return it != known.end() && it->second.usn == usn;
    }
    bool leftLately(const std::string& udn) const {
        const auto it = left.find(udn);
        return it != left.end() && nowMs() - it->second.at < kLeftMemoryMs;
    }
    // Whether the renderer comes and goes: it left, came back and left again lately.
    bool shutOut(const std::string& udn) const { return leftLately(udn) && left.at(udn).again; }
    void remember(const std::string& udn) {
        const std::int64_t now = nowMs();
        const bool again = leftLately(udn); // it was heeded again since it left: it came back
        std::erase_if(left, [&](const auto& l) { return now - l.second.at >= kLeftMemoryMs; });
        if (left.size() >= kMaxKnown && !left.count(udn))
            left.erase(std::min_element(left.begin(), left.end(), [](const auto& a, const auto& b) {
                return a.second.at < b.second.at;
            }));
        left[udn] = Left{now, again};
    }
    // Whether one more renderer not remembered may be heeded now; takes it from the budget.
    bool takeNewcomer() {
        const std::int64_t now = nowMs();
        if (newcomersAt)
            newcomers =
                std::min<double>(kNewRenderersAtOnce,
                                 newcomers + double(std::max<std::int64_t>(now - *newcomersAt, 0)) *
                                                 kNewRenderersPerSecond / 1000.0);
        newcomersAt = now;
        if (newcomers < 1)
            return false;
        newcomers -= 1;
        return true;
    }
    // A byebye of a renderer that is shut out: it still comes and goes, so it stays shut out.
    void heardByebye(const std::string& udn) {
        if (shutOut(udn))
            left[udn].at = nowMs();
    }

    bool passes(SoupMessageHeaders* headers) {
        const char* usn = soup_message_headers_get_one(headers, "USN");
        if (!usn)
            return true; // a search request: GSSDP's browser ignores it
        const char* type = soup_message_headers_get_one(headers, "NT");
        if (!type)
            type = soup_message_headers_get_one(headers, "ST");
        if (!isRendererType(type) || std::strlen(usn) > kMaxUsnBytes)
            return false; // GSSDP's browser ignores other types
        const char* nts = soup_message_headers_get_one(headers, "NTS");
        const bool byebye = nts && std::string_view(nts) == "ssdp:byebye";
        const bool located = soup_message_headers_get_one(headers, "Location") ||
                             soup_message_headers_get_one(headers, "AL");
        const std::string udn = udnOf(usn);
        const auto it = known.find(udn);
        // A byebye carries no location; one that does must not move the renderer either (a
        // search answer with such a header is read as an announcement).
        if (it != known.end())
            return it->second.usn == usn &&
                   ((byebye && !located) || it->second.locations == locationsOf(headers));
        if (byebye)
            heardByebye(udn);
        // A renderer the memory lost for room (or never held) comes within the budget.
        return !byebye && open && known.size() < kMaxKnown && !shutOut(udn) &&
               !locationsOf(headers).empty() && (leftLately(udn) || takeNewcomer());
    }

    static void received(GSSDPClient* client, const char*, guint, int, SoupMessageHeaders* headers,
                         gpointer data) {
        if (!static_cast<Filter*>(data)->passes(headers))
            g_signal_stop_emission_by_name(client, "message-received");
    }
    // Runs first of the control point's handlers: GSSDP stored a new USN.
    static void stored(GSSDPResourceBrowser*, const char* usn, GList* locations, gpointer data) {
        auto* self = static_cast<Filter*>(data);
        std::string udn = udnOf(usn);
        // Without the message filter GSSDP stores what a renderer that comes and goes announces;
        // not heeded, it is not fetched.
        if (self->known.count(udn) || self->known.size() >= kMaxKnown ||
            std::strlen(usn) > kMaxUsnBytes || self->shutOut(udn))
            return;
        Entry entry{usn, {}};
        for (GList* l = locations; l; l = l->next)
            entry.locations.emplace_back(static_cast<char*>(l->data));
        if (entry.locations.size() > std::size_t(kMaxLocations) ||
            std::any_of(entry.locations.begin(), entry.locations.end(),
                        [](const std::string& l) { return l.size() > kMaxLocationBytes; }))
            return;
        self->known.emplace(std::move(udn), std::move(entry));
    }
    // GSSDP dropped a USN (a byebye, or its time ran out).
    static void dropped(GSSDPResourceBrowser*, const char* usn, gpointer data) {
        auto* self = static_cast<Filter*>(data);
        const std::string udn = udnOf(usn);
        if (!self->heeds(usn)) {
            self->heardByebye(udn); // without the message filter, GSSDP stored it unheeded
            return;
        }
        self->known.erase(udn);
        self->remember(udn);
    }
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
    Filter* filter = nullptr;             // owned by the context
    std::deque<Deferred> deferred;
    bool admitting = false; // replaying a deferred announcement that has room

    ~Search() {
        if (filter)
            filter->open = false;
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

    // Runs before GUPnP fetches the description. Only a renderer's heeded USN is fetched;
    // announcements whose description lies off the subnet are dropped; those that find no room
    // now wait in our queue, which holds at most one per heeded renderer.
    static void resourceAvailable(GSSDPResourceBrowser* browser, const char* usn, GList* locations,
                                  gpointer data) {
        auto* self = static_cast<Search*>(data);
        if (self->admitting)
            return;
        if (!self->filter->heeds(usn)) {
            g_signal_stop_emission_by_name(browser, "resource-available");
            return;
        }
        for (GList* l = locations; l; l = l->next) {
            if (!self->iface.containsHostOf(QUrl(QString::fromUtf8(static_cast<char*>(l->data))))) {
                g_signal_stop_emission_by_name(browser, "resource-available");
                return;
            }
        }
        if (self->owner->hasRoom(*self))
            return;
        g_signal_stop_emission_by_name(browser, "resource-available");
        if (self->deferred.size() >= kMaxKnown ||
            std::any_of(self->deferred.begin(), self->deferred.end(),
                        [&](const Deferred& d) { return d.usn == usn; }))
            return;
        Deferred d;
        d.usn = QByteArray(usn);
        for (GList* l = locations; l; l = l->next)
            d.locations.emplace_back(static_cast<char*>(l->data));
        self->deferred.push_back(std::move(d));
    }
    static void resourceUnavailable(GSSDPResourceBrowser*, const char* usn, gpointer data) {
        auto* self = static_cast<Search*>(data);
        std::erase_if(self->deferred, [&](const Deferred& d) { return d.usn == usn; });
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
        GUPnPContext* context = newContext(*iface);
        if (!context) {
            missing << name;
            continue;
        }
        auto search = std::make_unique<Search>();
        search->owner = this;
        search->iface = *iface;
        search->context = upnp::Ref<GUPnPContext>::adopt(context);
        search->guard = &upnp::TransferGuard::of(context);
        search->guard->setGetFinished([this] { admitDeferred(); });
        search->filter = new Filter;
        g_object_set_data_full(G_OBJECT(context), "velmora-discovery-filter", search->filter,
                               [](gpointer f) { delete static_cast<Filter*>(f); });
        // Before the control point exists, so that it runs before GSSDP's browser.
        if (messageFilterUsable())
            g_signal_connect(context, "message-received", G_CALLBACK(Filter::received),
                             search->filter);
        search->controlPoint =
            upnp::Ref<GUPnPControlPoint>::adopt(gupnp_control_point_new(context, kRendererType));
        GUPnPControlPoint* cp = search->controlPoint.get();
        // The table follows GSSDP's for as long as the control point lives; the context (which
        // owns the filter) outlives it.
        g_signal_connect(cp, "resource-available", G_CALLBACK(Filter::stored), search->filter);
        g_signal_connect(cp, "resource-unavailable", G_CALLBACK(Filter::dropped), search->filter);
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
    // The (possibly empty) list at once, so a device list can show that nothing is there yet; the
    // first renderer found is shown at once too.
    reportNow();
    m_reportedAt.reset();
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
    if (m_pendingReport)
        m_pendingReport->cancel();
    m_pendingReport.reset();
    m_reportedAt.reset();
    // The list's receivers outlive the search in the device list; only those a connection uses
    // keep their context, so nothing browses or fetches once the picker closes.
    for (const auto& r : m_found)
        r->retire();
    m_found.clear();
    m_searches.clear();
}

bool UpnpCastBrowser::messageFilterUsable() {
    if (messageSignalMatches() && !messageFilterDisabled)
        return true;
    static std::once_flag logged;
    std::call_once(logged, [] {
        qWarning("Casting discovery: GSSDP's message-received signal is missing or has another "
                 "shape; announcements are bounded only once GSSDP has stored them");
    });
    return false;
}

void UpnpCastBrowser::disableMessageFilter(bool disabled) {
    messageFilterDisabled = disabled;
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

std::size_t UpnpCastBrowser::waitingAnnouncements() const {
    std::size_t n = 0;
    for (const auto& s : m_searches)
        n += s->deferred.size();
    return n;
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
    if (m_pendingReport && m_pendingReport->isPending())
        return; // this change goes with it
    const std::int64_t now = nowMs();
    const std::int64_t since = m_reportedAt ? now - *m_reportedAt : kReportEveryMs;
    if (since >= kReportEveryMs || since < 0) {
        reportNow();
        return;
    }
    m_pendingReport = OneShot::after(kReportEveryMs - since, mainQueue(),
                                     [this, alive = std::weak_ptr<int>(m_life)] {
                                         if (alive.lock())
                                             reportNow();
                                     });
}

void UpnpCastBrowser::reportNow() {
    m_pendingReport.reset();
    m_reportedAt = nowMs();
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
    return std::make_unique<UpnpCastPlayer>(m_relayOptions);
}

} // namespace kit
