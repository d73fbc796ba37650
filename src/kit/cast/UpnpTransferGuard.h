// Bounds on what a LAN device may send to us through a UPnP context's HTTP session: descriptions
// and action replies alike. GUPnP reads each of them whole into memory and libsoup 3.2 has no
// per-chunk signal, so the guard watches the connections themselves: it learns each new
// connection's socket from the message that opens it (and keeps it by connection id, for the
// messages that reuse it later), gives the socket a small receive buffer, and counts the bytes
// the socket has received since the message started. A message past kMaxBytes, or still running
// kMaxGetMs (a description) or kMaxActionMs (an action, as long as a connection waits for its
// answer) on the kit clock after it was queued, has its connection shut down, which ends it with
// an error at once.
//
// Threads: main thread only (GUPnP runs on Qt's glib loop).
#pragma once

#include <libgupnp/gupnp.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kit::upnp {

class TransferGuard {
public:
    static constexpr std::uint64_t kMaxBytes = 256 * 1024;
    static constexpr std::int64_t kMaxGetMs = 5000;
    static constexpr std::int64_t kMaxActionMs = 10'000;
    // The receive buffer every connection gets: what can arrive between two checks.
    static constexpr int kReceiveBuffer = 64 * 1024;

    // The guard of `context`, made on first use; it lives as long as the context.
    static TransferGuard& of(GUPnPContext* context);

    // GET requests queued and not yet finished (description fetches).
    int getsInFlight() const { return m_getsInFlight; }
    // Called (later, on the main queue) each time a GET finishes; one listener, may be empty.
    void setGetFinished(std::function<void()> listener) { m_getFinished = std::move(listener); }

    ~TransferGuard();
    TransferGuard(const TransferGuard&) = delete;
    TransferGuard& operator=(const TransferGuard&) = delete;

private:
    struct Transfer;
    struct Source;

    explicit TransferGuard(SoupSession* session);
    static void queued(SoupSession*, SoupMessage* msg, gpointer data);
    static void unqueued(SoupSession*, SoupMessage* msg, gpointer data);
    static void networkEvent(SoupMessage* msg, GSocketClientEvent event, GIOStream* stream,
                             gpointer data);
    static void starting(SoupMessage* msg, gpointer data);
    Transfer* find(SoupMessage* msg);
    void cut(Transfer& t);
    // Runs after every poll of the main loop: cuts what went past its bound.
    bool check();

    SoupSession* m_session; // not owned: the context owns both
    GSource* m_source = nullptr;
    std::vector<std::unique_ptr<Transfer>> m_transfers;
    std::map<std::uint64_t, GSocket*> m_sockets; // by connection id, one reference each
    int m_getsInFlight = 0;
    std::function<void()> m_getFinished;
    std::shared_ptr<int> m_life = std::make_shared<int>(0); // timers and posts hold it weakly
};

} // namespace kit::upnp
