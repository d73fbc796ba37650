// Size and time bounds on every HTTP exchange of a UPnP context, measured at its sockets.
#include "kit/cast/UpnpTransferGuard.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace kit::upnp {

namespace {

// Key of the session's GObject data under which of() stores the guard and finds it again on later
// calls.
constexpr const char* kDataKey = "velmora-transfer-guard";

// What the socket has received since it was opened, read back buffered bytes included.
std::optional<std::uint64_t> bytesReceived(GSocket* socket) {
    // A missing, closed or unreadable socket gives no count: pastBound() then leaves the message
    // alone, and starting() begins from 0.
    if (!socket || g_socket_is_closed(socket))
        return std::nullopt;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(g_socket_get_fd(socket), IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return std::nullopt;
    return info.tcpi_bytes_received;
}

} // namespace

// One message between queued() and unqueued(). It is added without a socket; networkEvent() or
// starting() fills that in.
struct TransferGuard::Transfer {
    SoupMessage* msg = nullptr; // one reference
    GSocket* socket = nullptr;  // one reference, once known
    std::uint64_t start = 0;    // the socket's count when the message started on it
    bool started = false;
    bool get = false;
    // Set when the deadline passes. It is remembered because the message may have no socket yet;
    // the cut then follows as soon as one is known.
    bool overdue = false;
    // Keeps pastBound() false after the cut; otherwise the source would be dispatched again after
    // each poll until the message is unqueued.
    bool cut = false;
    std::shared_ptr<OneShot> deadline;

    // Cancels the timer first, then drops both references. The socket may be absent, the message
    // never is.
    ~Transfer() {
        if (deadline)
            deadline->cancel();
        if (socket)
            g_object_unref(socket);
        g_object_unref(msg);
    }
    bool pastBound() const {
        if (cut || !socket)
            return false;
        if (overdue)
            return true;
        if (!started)
            return false;
        const auto now = bytesReceived(socket);
        // The bound itself still passes: with start at 300,000, a count of 562,144 is exactly
        // 262,144 bytes and is left alone, while one byte more is cut. The count is taken at TCP
        // level, so response headers use up the allowance too.
        return now && *now - start > kMaxBytes;
    }
};

// GLib allocates this block and hands it back as a GSource*, so `base` must stay the first member
// for the casts to hold.
struct TransferGuard::Source {
    GSource base;
    TransferGuard* guard;

    // Asks for no wake-up of its own and reports not ready, so GLib polls as long as the other
    // sources allow and then calls check().
    static gboolean prepare(GSource*, gint* timeout) {
        *timeout = -1;
        return FALSE;
    }
    static gboolean check(GSource* s) { return reinterpret_cast<Source*>(s)->guard->check(); }
    static gboolean dispatch(GSource* s, GSourceFunc, gpointer) {
        TransferGuard* guard = reinterpret_cast<Source*>(s)->guard;
        // Tests each transfer again, since check() only says that one is past its bound. cut()
        // does not change the list, so the loop may call it.
        for (auto& t : guard->m_transfers)
            if (t->pastBound())
                guard->cut(*t);
        return G_SOURCE_CONTINUE;
    }
    static GSourceFuncs funcs;
};

// No finalize function: the source only borrows the guard, which destroys the source itself.
GSourceFuncs TransferGuard::Source::funcs = {&Source::prepare, &Source::check, &Source::dispatch,
                                             nullptr,          nullptr,        nullptr};

TransferGuard& TransferGuard::of(GUPnPContext* context) {
    SoupSession* session = gupnp_context_get_session(context);
    auto* guard = static_cast<TransferGuard*>(g_object_get_data(G_OBJECT(session), kDataKey));
    if (!guard) {
        guard = new TransferGuard(session);
        // Owned by the session: its messages cannot outlive it.
        g_object_set_data_full(G_OBJECT(session), kDataKey, guard,
                               [](gpointer p) { delete static_cast<TransferGuard*>(p); });
    }
    return *guard;
}

TransferGuard::TransferGuard(SoupSession* session) : m_session(session) {
    // Messages queued before these handlers are connected are not tracked, so of() has to be
    // called before the first request that should be bounded.
    g_signal_connect(session, "request-queued", G_CALLBACK(queued), this);
    g_signal_connect(session, "request-unqueued", G_CALLBACK(unqueued), this);
    m_source = g_source_new(&Source::funcs, sizeof(Source));
    reinterpret_cast<Source*>(m_source)->guard = this;
    // Checked before the sources that read the sockets, so a check follows every read.
    g_source_set_priority(m_source, G_PRIORITY_HIGH);
    // A null context means the default main context, the one the main loop runs.
    g_source_attach(m_source, nullptr);
}

// The source goes first so no check can reach a dying guard. The message handlers are disconnected
// while the transfers still hold their references, and only then is the list cleared. Timers and
// posts still pending find m_life expired and return.
TransferGuard::~TransferGuard() {
    g_source_destroy(m_source);
    g_source_unref(m_source);
    for (auto& t : m_transfers)
        g_signal_handlers_disconnect_by_data(t->msg, this);
    m_transfers.clear();
    for (auto& [id, socket] : m_sockets)
        g_object_unref(socket);
}

TransferGuard::Transfer* TransferGuard::find(SoupMessage* msg) {
    for (auto& t : m_transfers)
        if (t->msg == msg)
            return t.get();
    return nullptr;
}

bool TransferGuard::check() {
    // True makes GLib call dispatch(), which does the cutting.
    return std::any_of(m_transfers.begin(), m_transfers.end(),
                       [](const auto& t) { return t->pastBound(); });
}

// The caller makes sure that t.socket is set. The transfer stays in the list until the session
// unqueues its message.
void TransferGuard::cut(Transfer& t) {
    t.cut = true;
    // Shutting the connection down ends the read in progress (or the connect) with an error;
    // the peer's further bytes are refused.
    g_socket_shutdown(t.socket, TRUE, TRUE, nullptr);
}

void TransferGuard::queued(SoupSession*, SoupMessage* msg, gpointer data) {
    auto* self = static_cast<TransferGuard*>(data);
    auto t = std::make_unique<Transfer>();
    t->msg = SOUP_MESSAGE(g_object_ref(msg));
    t->get = std::strcmp(soup_message_get_method(msg), "GET") == 0;
    if (t->get)
        ++self->m_getsInFlight;
    // The time runs from queueing, so waiting for a free connection counts as well. `msg` serves
    // only as a key for find() and is not dereferenced, and `self` is touched only once the weak
    // pointer has locked.
    t->deadline = OneShot::after(t->get ? kMaxGetMs : kMaxActionMs, mainQueue(),
                                 [self, msg, alive = std::weak_ptr<int>(self->m_life)] {
                                     if (!alive.lock())
                                         return;
                                     if (Transfer* late = self->find(msg)) {
                                         late->overdue = true;
                                         if (late->socket && !late->cut)
                                             self->cut(*late);
                                     }
                                 });
    g_signal_connect(msg, "network-event", G_CALLBACK(networkEvent), self);
    g_signal_connect(msg, "starting", G_CALLBACK(starting), self);
    self->m_transfers.push_back(std::move(t));
}

void TransferGuard::unqueued(SoupSession*, SoupMessage* msg, gpointer data) {
    auto* self = static_cast<TransferGuard*>(data);
    const auto it = std::find_if(self->m_transfers.begin(), self->m_transfers.end(),
                                 [&](const auto& t) { return t->msg == msg; });
    // A message that was never tracked must not lower the count of GETs.
    if (it == self->m_transfers.end())
        return;
    // Before the erase, which drops the guard's reference to the message.
    g_signal_handlers_disconnect_by_data(msg, self);
    // Read now, because the erase destroys the transfer.
    const bool get = (*it)->get;
    self->m_transfers.erase(it);
    // Drops sockets that have closed, so the map does not grow with each connection made. Open
    // ones stay for messages that reuse them.
    for (auto s = self->m_sockets.begin(); s != self->m_sockets.end();) {
        if (g_socket_is_closed(s->second)) {
            g_object_unref(s->second);
            s = self->m_sockets.erase(s);
        } else {
            ++s;
        }
    }
    if (get) {
        --self->m_getsInFlight;
        // Posted instead of called here, so the listener runs outside the session's signal. It may
        // have been replaced or emptied by then, hence the second test.
        if (self->m_getFinished)
            onMain([self, alive = std::weak_ptr<int>(self->m_life)] {
                if (alive.lock() && self->m_getFinished)
                    self->m_getFinished();
            });
    }
}

void TransferGuard::networkEvent(SoupMessage* msg, GSocketClientEvent event, GIOStream* stream,
                                 gpointer data) {
    auto* self = static_cast<TransferGuard*>(data);
    // Only this event comes with a socket that exists but is not yet connected, which the buffer
    // size below depends on.
    if (event != G_SOCKET_CLIENT_CONNECTING || !G_IS_SOCKET_CONNECTION(stream))
        return;
    Transfer* t = self->find(msg);
    if (!t)
        return;
    GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream));
    // Before the connection is made, so the window offered to the peer is small from the start.
    g_socket_set_option(socket, SOL_SOCKET, SO_RCVBUF, kReceiveBuffer, nullptr);
    // A further connection attempt for the same message brings a new socket, which replaces the
    // earlier one.
    if (t->socket)
        g_object_unref(t->socket);
    t->socket = G_SOCKET(g_object_ref(socket));
    if (t->overdue)
        self->cut(*t);
}

void TransferGuard::starting(SoupMessage* msg, gpointer data) {
    auto* self = static_cast<TransferGuard*>(data);
    Transfer* t = self->find(msg);
    if (!t)
        return;
    const std::uint64_t id = soup_message_get_connection_id(msg);
    // A message that opened its connection files the socket under the connection's id; one that
    // reuses a connection had no network event and looks it up. If the first message opened
    // connection 7, a second one sent over 7 finds the socket there.
    if (t->socket) {
        if (!self->m_sockets.count(id))
            self->m_sockets[id] = G_SOCKET(g_object_ref(t->socket));
    } else if (const auto it = self->m_sockets.find(id); it != self->m_sockets.end()) {
        t->socket = G_SOCKET(g_object_ref(it->second));
    }
    // The socket's count runs over its whole life. After 40,000 bytes of earlier replies, this
    // message starts at 40,000 and is charged only for what follows.
    t->start = bytesReceived(t->socket).value_or(0);
    t->started = true;
    // The deadline may have passed while the socket was still unknown, when the timer could only
    // set the flag.
    if (t->overdue && t->socket && !t->cut)
        self->cut(*t);
}

} // namespace kit::upnp
