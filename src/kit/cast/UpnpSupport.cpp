// GObject references, asynchronous actions, interface addresses and AVTransport times.
#include "kit/cast/UpnpSupport.h"

#include "kit/core/WebAddress.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <limits>

namespace kit::upnp {

namespace {

// Lives on the heap from callAction() until finished() deletes it, so it outlasts the caller's
// stack frame while the request is out.
struct PendingCall {
    ActionCallback callback;
    GUPnPServiceProxyAction* action;
};

// Runs once the call has ended, in success, failure or cancellation, and releases the action and
// the record in each case; only the callback is skipped on cancellation.
void finished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PendingCall*>(data);
    GError* error = nullptr;
    gupnp_service_proxy_call_action_finish(GUPNP_SERVICE_PROXY(source), result, &error);
    // A cancelled call's caller may be gone: its callback is dropped.
    if (!(error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))) {
        ActionResult r;
        if (error) {
            r.error = QString::fromUtf8(error->message);
            // A failure reaches the callback with a non-empty text even when the error brings no
            // message.
            if (r.error.isEmpty())
                r.error = QStringLiteral("The receiver refused the request");
        } else {
            r.action = call->action;
        }
        call->callback(r);
    }
    if (error)
        g_error_free(error);
    // Released only after the callback has run, because the result it reads points to this action.
    // A callback that keeps the action longer needs its own reference.
    gupnp_service_proxy_action_unref(call->action);
    delete call;
}

// Takes dotted IPv4 literals only; a host name fails and leaves `out` untouched. The value is in
// host byte order, as are the mask and network it is compared with.
bool parseIpv4(const QString& text, quint32* out) {
    in_addr a{};
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &a) != 1)
        return false;
    *out = ntohl(a.s_addr);
    return true;
}

int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

bool sameHost(const QString& a, const QString& b) {
    const QHostAddress x(a);
    const QHostAddress y(b);
    if (!x.isNull() && !y.isNull())
        return x.isEqual(y, QHostAddress::TolerantConversion);
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Paths are compared decoded, so a renderer may escape characters differently from us. Query and
// fragment take no part.
bool sameAddress(const QString& a, const QString& b) {
    const QUrl x(a.trimmed());
    const QUrl y(b.trimmed());
    if (!x.isValid() || !y.isValid() || x.scheme().isEmpty() || x.host().isEmpty())
        return false;
    const QString scheme = x.scheme().toLower();
    return scheme == y.scheme().toLower() && sameHost(x.host(), y.host()) &&
           x.port(defaultPort(scheme)) == y.port(defaultPort(scheme)) &&
           x.path(QUrl::FullyDecoded) == y.path(QUrl::FullyDecoded);
}

// Takes over the caller's reference to `action`, which finished() drops.
void callAction(GUPnPServiceProxy* proxy, GUPnPServiceProxyAction* action,
                GCancellable* cancellable, ActionCallback callback) {
    auto* call = new PendingCall{std::move(callback), action};
    gupnp_service_proxy_call_action_async(proxy, action, cancellable, finished, call);
}

bool InterfaceAddress::contains(const QString& ipv4) const {
    quint32 a = 0;
    return parseIpv4(ipv4, &a) && (a & mask) == network;
}

bool InterfaceAddress::containsHostOf(const QUrl& url) const {
    return kit::isWebAddress(url) && contains(url.host());
}

std::optional<InterfaceAddress> interfaceAddress(const QString& name) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<InterfaceAddress> found;
    const QByteArray wanted = name.toUtf8();
    // The first IPv4 entry of that name wins; further addresses on the same interface are not
    // considered.
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask ||
            wanted != i->ifa_name)
            continue;
        const auto* addr = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        const auto* mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text);
        InterfaceAddress a;
        a.name = name;
        a.address = QString::fromLatin1(text);
        a.mask = ntohl(mask->sin_addr.s_addr);
        a.network = ntohl(addr->sin_addr.s_addr) & a.mask;
        found = a;
    }
    ::freeifaddrs(list);
    return found;
}

// Returns 0 for text that is no duration, such as NOT_IMPLEMENTED, so callers cannot tell that
// from a real zero.
unsigned parseDuration(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return 0;
    bool okH = false, okM = false, okS = false;
    const qulonglong h = parts[0].toULongLong(&okH);
    const qulonglong m = parts[1].toULongLong(&okM);
    const double s = parts[2].toDouble(&okS);
    constexpr qulonglong kMax = std::numeric_limits<unsigned>::max();
    // A renderer's text may hold any number: only a total that fits is converted (a double out
    // of the target's range, NaN and infinity included, may not be cast at all).
    if (!okH || !okM || !okS || !(s >= 0 && s <= double(kMax)) || h > kMax / 3600 || m > kMax / 60)
        return 0;
    // "1:02:03.5" gives 3600 + 120 + 3 = 3723, the fraction cut off. Each term was bounded above,
    // so the 64-bit sum cannot wrap before it is checked.
    const qulonglong total = h * 3600 + m * 60 + static_cast<qulonglong>(s);
    return total > kMax ? 0 : static_cast<unsigned>(total);
}

// 3723 becomes "1:02:03"; hours are not padded and may grow past two digits.
QString formatDuration(unsigned seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace kit::upnp
