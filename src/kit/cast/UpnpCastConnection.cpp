// Connecting to a renderer and noticing when it goes away.
#include "kit/cast/UpnpCastConnection.h"

#include "kit/cast/UpnpCastSender.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"

namespace kit {

// Runs one connection attempt at a time and reports its outcome to the delegate. An attempt holds
// a cancellable, a timer and a use of the renderer until the answer, the timeout or a cancel
// clears them. An answer without error turns that use into the connection's own and starts
// listening for the renderer leaving. Loss by request, by signal or by failed polls goes through
// the same path, which reports it once.
UpnpCastConnection::UpnpCastConnection() = default;

UpnpCastConnection::~UpnpCastConnection() {
    cancelPending();
    watch(false);
}

void UpnpCastConnection::setReceiver(CastReceiverPtr receiver) {
    if (receiver == m_receiver)
        return;
    cancelPending();
    // Must come before the new receiver is stored, because the delegate is told of the loss with
    // m_receiver, which still has to be the old one.
    if (m_connected)
        disconnect();
    m_receiver = std::move(receiver);
}

const UpnpCastReceiver* UpnpCastConnection::renderer() const {
    return m_connected ? m_renderer.get() : nullptr;
}

std::shared_ptr<UpnpCastReceiver> UpnpCastConnection::sharedRenderer() const {
    return m_connected ? m_renderer : nullptr;
}

void UpnpCastConnection::connect() {
    cancelPending();
    auto renderer = std::dynamic_pointer_cast<UpnpCastReceiver>(m_receiver);
    if (!renderer || !renderer->available()) {
        const QString text = renderer ? QStringLiteral("The receiver is no longer listed")
                                      : QStringLiteral("No receiver to connect to");
        // Posted to the main queue; the weak token drops the report if this object is destroyed
        // first.
        onMain([this, text, alive = std::weak_ptr<int>(m_life)] {
            if (alive.lock() && delegate())
                delegate()->castConnectionError(CastError{text});
        });
        return;
    }
    // Connected to the same renderer, the connection stays up while it is asked again, and an
    // error or timeout then leaves it up.
    if (m_connected && renderer != m_renderer)
        disconnect();
    m_cancellable = upnp::Ref<GCancellable>::adopt(g_cancellable_new());
    m_pendingUse = renderer->use();
    m_timeout = OneShot::after(kConnectTimeoutMs, mainQueue(), [this] {
        cancelPending();
        if (delegate())
            delegate()->castConnectionError(
                CastError{QStringLiteral("The receiver did not answer within 10 seconds")});
    });
    GUPnPServiceProxyAction* action =
        gupnp_service_proxy_action_new("GetTransportInfo", "InstanceID", G_TYPE_UINT, 0u, nullptr);
    upnp::callAction(renderer->transport.get(), action, m_cancellable.get(),
                     [this, renderer](const upnp::ActionResult& r) {
                         if (m_timeout)
                             m_timeout->cancel();
                         m_timeout.reset();
                         m_cancellable = {};
                         // Taken out before the branches: an error releases the use on return, a
                         // success hands it on without a gap.
                         auto use = std::exchange(m_pendingUse, {});
                         if (!r.error.isEmpty()) {
                             if (delegate())
                                 delegate()->castConnectionError(CastError{r.error});
                             return;
                         }
                         // A repeated connect keeps its generation and signal handler, yet the
                         // delegate still hears castConnected.
                         const bool fresh = !m_connected;
                         m_renderer = renderer;
                         m_use = std::move(use);
                         m_connected = true;
                         m_failedPolls = 0;
                         if (fresh) {
                             ++m_generation;
                             watch(true);
                         }
                         if (delegate())
                             delegate()->castConnected(m_receiver);
                     });
}

void UpnpCastConnection::disconnect() {
    cancelPending();
    lose();
}

void UpnpCastConnection::pollFailed() {
    // Four failures in a row change nothing, the fifth makes 5 >= 5 and loses the connection; one
    // success between them starts the count over.
    if (m_connected && ++m_failedPolls >= kFailedPollsForLoss)
        lose();
}

void UpnpCastConnection::cancelPending() {
    if (m_timeout) {
        m_timeout->cancel();
        m_timeout.reset();
    }
    if (m_cancellable) {
        g_cancellable_cancel(m_cancellable.get());
        m_cancellable = {};
    }
    m_pendingUse.reset();
}

void UpnpCastConnection::lose() {
    if (!m_connected)
        return;
    // Cleared before the delegate is called, so renderer() is already null there and a nested
    // disconnect() does nothing.
    m_connected = false;
    watch(false);
    m_use.reset();
    if (delegate())
        delegate()->castDisconnected(m_receiver);
}

void UpnpCastConnection::watch(bool on) {
    // Dropping the old handler first means there is never more than one.
    if (m_watched) {
        g_signal_handlers_disconnect_by_data(m_watched, this);
        m_watched = nullptr;
    }
    if (on && m_renderer && m_renderer->controlPoint) {
        m_watched = m_renderer->controlPoint.get();
        g_signal_connect(m_watched, "device-proxy-unavailable",
                         G_CALLBACK(UpnpCastConnection::unavailable), this);
    }
}

void UpnpCastConnection::unavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer data) {
    auto* self = static_cast<UpnpCastConnection*>(data);
    // The control point signals for other devices too, so only a matching UDN counts.
    if (self->m_renderer && self->m_renderer->udn == QString::fromUtf8(gupnp_device_info_get_udn(
                                                         GUPNP_DEVICE_INFO(proxy))))
        self->lose();
}

} // namespace kit
