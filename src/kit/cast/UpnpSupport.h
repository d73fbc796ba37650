// Small pieces the UPnP sender shares: owning references to GObjects, asynchronous SOAP calls with
// a callback that may outlive its caller, the IPv4 address and subnet of a named interface, and
// the "H:MM:SS" times of AVTransport.
#pragma once

#include <libgupnp/gupnp.h>

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace kit::upnp {

// One strong reference to a GObject.
template <typename T> class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller owns.
    static Ref adopt(T* p) {
        Ref r;
        r.m_p = p;
        return r;
    }
    // Adds a reference of its own.
    static Ref share(T* p) {
        if (p)
            g_object_ref(p);
        return adopt(p);
    }
    Ref(const Ref& o) : m_p(o.m_p) {
        if (m_p)
            g_object_ref(m_p);
    }
    Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~Ref() {
        if (m_p)
            g_object_unref(m_p);
    }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// The answer of one action: the action when it succeeded (read its out arguments), else the
// error text. Never called once the call was cancelled.
struct ActionResult {
    GUPnPServiceProxyAction* action = nullptr;
    QString error; // empty on success
};
using ActionCallback = std::function<void(const ActionResult&)>;

// Sends `action` (the call owns it from here) asynchronously; the callback runs on the main loop.
// Cancelling `cancellable` drops the answer.
void callAction(GUPnPServiceProxy* proxy, GUPnPServiceProxyAction* action,
                GCancellable* cancellable, ActionCallback callback);

struct InterfaceAddress {
    QString name;
    QString address; // dotted IPv4
    quint32 network = 0;
    quint32 mask = 0;
    bool contains(const QString& ipv4) const;
    bool containsHostOf(const QUrl& url) const;
};
// The first IPv4 address of the interface called `name`, when it has one.
std::optional<InterfaceAddress> interfaceAddress(const QString& name);

// Whether two texts name the same resource: parsed, then scheme, host (IP addresses as
// addresses, names without case), port (the scheme's default when none) and path (percent-
// encoding undone) compared; user, query and fragment are not. Unparsable texts name nothing.
bool sameAddress(const QString& a, const QString& b);

// "H:MM:SS" (fractions allowed) as whole seconds; 0 when unreadable ("NOT_IMPLEMENTED").
unsigned parseDuration(const QString& text);
QString formatDuration(unsigned seconds);

} // namespace kit::upnp
