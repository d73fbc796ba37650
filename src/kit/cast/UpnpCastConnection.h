// A connection to one UPnP renderer: connecting asks for its transport state (GetTransportInfo)
// and counts as made when the answer comes within 10 s on the kit clock. Once made, a byebye from
// the renderer, or five failed polls in a row from the attached player, count as disconnected.
#pragma once

#include "kit/cast/CastSender.h"
#include "kit/cast/UpnpSupport.h"

#include <cstdint>
#include <memory>

namespace kit {

class OneShot;
class UpnpCastReceiver;

class UpnpCastConnection final : public CastConnection {
public:
    static constexpr std::int64_t kConnectTimeoutMs = 10'000;
    static constexpr int kFailedPollsForLoss = 5;

    UpnpCastConnection();
    ~UpnpCastConnection() override;

    void setReceiver(CastReceiverPtr receiver) override;
    CastReceiverPtr receiver() const override { return m_receiver; }
    void connect() override;
    void disconnect() override;
    bool isConnected() const override { return m_connected; }

    // The renderer while connected, else null.
    const UpnpCastReceiver* renderer() const;
    std::shared_ptr<UpnpCastReceiver> sharedRenderer() const;
    // Grows by one with every connection made; a player uses it to renew what it keeps per
    // connection.
    std::uint64_t generation() const { return m_generation; }
    // The attached player's poll results.
    void pollSucceeded() { m_failedPolls = 0; }
    void pollFailed();

private:
    void cancelPending();
    void lose();
    void watch(bool on);
    static void unavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer data);

    std::shared_ptr<int> m_life = std::make_shared<int>(0); // callbacks posted hold it weakly
    CastReceiverPtr m_receiver;
    std::shared_ptr<UpnpCastReceiver> m_renderer;
    std::shared_ptr<void> m_pendingUse; // the renderer being connected to
    std::shared_ptr<void> m_use;        // the renderer while connected
    upnp::Ref<GCancellable> m_cancellable;
    std::shared_ptr<OneShot> m_timeout;
    GUPnPControlPoint* m_watched = nullptr;
    bool m_connected = false;
    std::uint64_t m_generation = 0;
    int m_failedPolls = 0;
};

} // namespace kit
