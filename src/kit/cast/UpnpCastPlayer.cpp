// Playing through the relay on a UPnP renderer, and polling its state.
#include "kit/cast/UpnpCastPlayer.h"

#include "kit/cast/UpnpCastConnection.h"
#include "kit/cast/UpnpCastSender.h"
#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"

#include <libgupnp-av/gupnp-av.h>

#include <algorithm>
#include <utility>

namespace kit {

UpnpCastPlayer::UpnpCastPlayer(CastRelay::Options relayOptions)
    : m_relay(std::move(relayOptions)),
      m_cancellable(upnp::Ref<GCancellable>::adopt(g_cancellable_new())) {}

UpnpCastPlayer::~UpnpCastPlayer() {
    m_poll.reset();
    g_cancellable_cancel(m_cancellable.get());
    m_relay.close();
}

UpnpCastConnection* UpnpCastPlayer::upnpConnection() const {
    return dynamic_cast<UpnpCastConnection*>(m_connection);
}

bool UpnpCastPlayer::relayServesConnection() const {
    const UpnpCastConnection* c = upnpConnection();
    return c && c->renderer() && m_relay.isOpen() && m_relayGeneration == c->generation();
}

void UpnpCastPlayer::setConnection(CastConnection* connection) {
    if (connection == m_connection)
        return;
    m_poll.reset();
    // Answers for the renderer we leave are of no use any more.
    g_cancellable_cancel(m_cancellable.get());
    m_cancellable = upnp::Ref<GCancellable>::adopt(g_cancellable_new());
    m_pollsPending = 0;
    // A cast outlives the connection it started on: it keeps its relay and its renderer.
    m_connection = connection;
    if (m_connection || m_castRenderer)
        startPolling();
}

void UpnpCastPlayer::endCast() {
    m_relay.hold(false);
    m_castUse.reset();
    m_castRenderer.reset();
    m_castFailedPolls = 0;
}

unsigned UpnpCastPlayer::lastPosition() const {
    if (m_lastPlayingProgress.currentTime > 0)
        return m_lastPlayingProgress.currentTime;
    return m_item ? m_item->startPosition : 0;
}

QString UpnpCastPlayer::didlFor(const QString& url, const QString& contentType) {
    GUPnPDIDLLiteWriter* writer = gupnp_didl_lite_writer_new(nullptr);
    GUPnPDIDLLiteItem* item = gupnp_didl_lite_writer_add_item(writer);
    GUPnPDIDLLiteObject* object = GUPNP_DIDL_LITE_OBJECT(item);
    gupnp_didl_lite_object_set_id(object, "0");
    gupnp_didl_lite_object_set_parent_id(object, "-1");
    gupnp_didl_lite_object_set_restricted(object, TRUE);
    gupnp_didl_lite_object_set_title(object, "Video");
    gupnp_didl_lite_object_set_upnp_class(object, "object.item.videoItem");
    GUPnPDIDLLiteResource* resource = gupnp_didl_lite_object_add_resource(object);
    gupnp_didl_lite_resource_set_uri(resource, url.toUtf8().constData());
    const QByteArray info = QStringLiteral("http-get:*:%1:*").arg(contentType).toUtf8();
    GUPnPProtocolInfo* protocol = gupnp_protocol_info_new_from_string(info.constData(), nullptr);
    if (protocol) {
        gupnp_didl_lite_resource_set_protocol_info(resource, protocol);
        g_object_unref(protocol);
    }
    char* text = gupnp_didl_lite_writer_get_string(writer);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    g_object_unref(resource);
    g_object_unref(item);
    g_object_unref(writer);
    return out;
}

unsigned UpnpCastPlayer::statusFor(const QString& state, bool played, bool stoppedByUs,
                                   bool nearEnd) {
    if (state == QLatin1String("TRANSITIONING"))
        return CastStatusLoading;
    if (state == QLatin1String("PLAYING"))
        return CastStatusPlaying;
    if (state == QLatin1String("PAUSED_PLAYBACK"))
        return CastStatusPaused;
    const bool ended = played && !stoppedByUs && nearEnd;
    if (state == QLatin1String("STOPPED"))
        return ended ? CastStatusEnded : CastStatusStopped;
    if (state == QLatin1String("NO_MEDIA_PRESENT") && ended)
        return CastStatusEnded;
    return CastStatusUnknown;
}

void UpnpCastPlayer::reportStatus(unsigned status) {
    if (m_statusReported && status == m_status)
        return;
    m_status = status;
    m_statusReported = true;
    if (delegate())
        delegate()->castPlayerStatus(status);
}

void UpnpCastPlayer::reportError(const QString& text) {
    if (delegate())
        delegate()->castPlayerError(
            CastError{text.isEmpty() ? QStringLiteral("casting failed") : text});
}

void UpnpCastPlayer::send(bool rendering, GUPnPServiceProxyAction* action, Apply then) {
    const UpnpCastConnection* c = upnpConnection();
    const UpnpCastReceiver* r = c ? c->renderer() : nullptr;
    if (!r) {
        gupnp_service_proxy_action_unref(action);
        reportError(QStringLiteral("Not connected to a receiver"));
        return;
    }
    upnp::callAction(rendering ? r->rendering.get() : r->transport.get(), action,
                     m_cancellable.get(),
                     [this, then = std::move(then)](const upnp::ActionResult& a) {
                         if (!a.error.isEmpty()) {
                             reportError(a.error);
                             return;
                         }
                         if (then)
                             then(a);
                     });
}

void UpnpCastPlayer::play(const CastItem& item) {
    UpnpCastConnection* c = upnpConnection();
    const UpnpCastReceiver* r = c ? c->renderer() : nullptr;
    if (!r) {
        reportError(QStringLiteral("Not connected to a receiver"));
        return;
    }
    // One token per connection: a renderer reached later never reuses an earlier one's paths.
    if (!m_relay.isOpen() || m_relayGeneration != c->generation()) {
        if (!m_relay.open(r->iface.address, r->address)) {
            reportError(QStringLiteral("Cannot listen on %1").arg(r->iface.address));
            return;
        }
        m_relayGeneration = c->generation();
    }
    const QUrl source(item.url);
    const QString relayed = m_relay.addItem(source, item.headerFields);
    if (relayed.isEmpty()) {
        reportError(QStringLiteral("Only http and https addresses can be cast"));
        return;
    }
    m_relay.hold(true);
    // The new use first: the same renderer cast to again keeps its proxies throughout.
    std::shared_ptr<void> use = c->sharedRenderer()->use();
    m_castRenderer = c->sharedRenderer();
    m_castUse = std::move(use);
    m_castUri = relayed;
    m_trackUri.clear();
    m_castFailedPolls = 0;
    m_pendingStart = 0;
    m_item = item;
    const std::uint64_t serial = ++m_itemSerial;
    m_played = false;
    m_wasPlaying = false;
    m_stoppedByUs = false;
    m_statusReported = false;
    m_progress = {};
    m_lastPlayingProgress = {};
    m_advancing = false;
    m_lastState.clear();
    const QByteArray uri = relayed.toUtf8();
    const QByteArray didl = didlFor(relayed, CastRelay::contentTypeFor(source)).toUtf8();
    const unsigned start = item.startPosition;
    send(false,
         gupnp_service_proxy_action_new(
             "SetAVTransportURI", "InstanceID", G_TYPE_UINT, 0u, "CurrentURI", G_TYPE_STRING,
             uri.constData(), "CurrentURIMetaData", G_TYPE_STRING, didl.constData(), nullptr),
         [this, serial, start](const upnp::ActionResult&) {
             if (serial != m_itemSerial)
                 return;
             send(false,
                  gupnp_service_proxy_action_new("Play", "InstanceID", G_TYPE_UINT, 0u, "Speed",
                                                 G_TYPE_STRING, "1", nullptr),
                  [this, serial, start](const upnp::ActionResult&) {
                      if (serial != m_itemSerial)
                          return;
                      m_played = true;
                      // Loading until the renderer's own state says otherwise.
                      reportStatus(CastStatusLoading);
                      // A renderer still loading the title ignores a seek: it goes once playing.
                      m_pendingStart = start;
                  });
         });
    startPolling();
}

void UpnpCastPlayer::stop() {
    m_stoppedByUs = true;
    m_item.reset();
    send(false, gupnp_service_proxy_action_new("Stop", "InstanceID", G_TYPE_UINT, 0u, nullptr));
    // Nothing may fetch through the relay once the cast is stopped.
    endCast();
    m_relay.close();
}

void UpnpCastPlayer::pause() {
    send(false, gupnp_service_proxy_action_new("Pause", "InstanceID", G_TYPE_UINT, 0u, nullptr));
}

void UpnpCastPlayer::resume() {
    // The cast ended (the renderer stopped it, or went and came back), or the relay closed or
    // serves an earlier connection: Play alone would start the title over or have the renderer
    // ask a relay that is gone, so the item goes again, from where it was last seen (from its
    // start once played to its end).
    const bool ended = !m_castRenderer || !relayServesConnection();
    if (m_item && ended && upnpConnection() && upnpConnection()->renderer()) {
        CastItem again = *m_item;
        again.startPosition = m_status == CastStatusEnded ? 0 : lastPosition();
        play(again);
        return;
    }
    m_stoppedByUs = false;
    m_relay.hold(true);
    send(false, gupnp_service_proxy_action_new("Play", "InstanceID", G_TYPE_UINT, 0u, "Speed",
                                               G_TYPE_STRING, "1", nullptr));
}

void UpnpCastPlayer::seekTo(unsigned seconds) {
    const QByteArray target = upnp::formatDuration(seconds).toLatin1();
    send(false, gupnp_service_proxy_action_new("Seek", "InstanceID", G_TYPE_UINT, 0u, "Unit",
                                               G_TYPE_STRING, "REL_TIME", "Target", G_TYPE_STRING,
                                               target.constData(), nullptr));
}

void UpnpCastPlayer::setVolume(int volume) {
    const unsigned v = static_cast<unsigned>(std::clamp(volume, 0, 100));
    send(true, gupnp_service_proxy_action_new("SetVolume", "InstanceID", G_TYPE_UINT, 0u, "Channel",
                                              G_TYPE_STRING, "Master", "DesiredVolume", G_TYPE_UINT,
                                              v, nullptr));
}

void UpnpCastPlayer::startPolling() {
    if (m_poll)
        return;
    m_poll = std::make_unique<RepeatingTimer>(
        kPollIntervalMs, mainQueue(), [this] { poll(); }, false);
    m_poll->start();
}

void UpnpCastPlayer::poll() {
    UpnpCastConnection* c = upnpConnection();
    const UpnpCastReceiver* connected = c ? c->renderer() : nullptr;
    // Unconnected, the renderer of a live cast is still watched for the cast's end.
    const UpnpCastReceiver* r = connected ? connected : m_castRenderer.get();
    if (!r || !r->available() || m_pollsPending > 0)
        return; // nothing to ask, or the last poll is still out
    m_pollsPending = 2;
    m_pollFailed = false;
    const std::uint64_t serial = m_itemSerial;
    const bool attached = connected != nullptr;
    const bool ofCast = r == m_castRenderer.get();
    upnp::callAction(
        r->transport.get(),
        gupnp_service_proxy_action_new("GetPositionInfo", "InstanceID", G_TYPE_UINT, 0u, nullptr),
        m_cancellable.get(), [this, serial, attached, ofCast](const upnp::ActionResult& a) {
            if (a.error.isEmpty() && serial == m_itemSerial) {
                char* rel = nullptr;
                char* duration = nullptr;
                char* track = nullptr;
                if (gupnp_service_proxy_action_get_result(
                        a.action, nullptr, "RelTime", G_TYPE_STRING, &rel, "TrackDuration",
                        G_TYPE_STRING, &duration, "TrackURI", G_TYPE_STRING, &track, nullptr)) {
                    m_progress.currentTime = upnp::parseDuration(QString::fromUtf8(rel));
                    m_progress.duration = upnp::parseDuration(QString::fromUtf8(duration));
                    m_trackUri = QString::fromUtf8(track ? track : "");
                }
                g_free(rel);
                g_free(duration);
                g_free(track);
            }
            pollAnswered(a.error.isEmpty(), attached, ofCast);
        });
    upnp::callAction(
        r->transport.get(),
        gupnp_service_proxy_action_new("GetTransportInfo", "InstanceID", G_TYPE_UINT, 0u, nullptr),
        m_cancellable.get(), [this, serial, attached, ofCast](const upnp::ActionResult& a) {
            if (a.error.isEmpty() && serial == m_itemSerial) {
                char* state = nullptr;
                if (gupnp_service_proxy_action_get_result(
                        a.action, nullptr, "CurrentTransportState", G_TYPE_STRING, &state, nullptr))
                    m_lastState = QString::fromUtf8(state);
                g_free(state);
            }
            pollAnswered(a.error.isEmpty(), attached, ofCast);
        });
}

void UpnpCastPlayer::pollAnswered(bool ok, bool attached, bool ofCast) {
    m_pollFailed = m_pollFailed || !ok;
    if (--m_pollsPending > 0)
        return;
    UpnpCastConnection* c = attached ? upnpConnection() : nullptr;
    if (m_pollFailed) {
        if (c)
            c->pollFailed();
        // A renderer that no longer answers is gone from the network, and the cast with it.
        if (ofCast && ++m_castFailedPolls >= UpnpCastConnection::kFailedPollsForLoss)
            endCast();
        return;
    }
    if (ofCast)
        m_castFailedPolls = 0;
    if (c)
        c->pollSucceeded();
    if (!m_played)
        return; // the renderer's state before our Play is of no concern yet
    const bool playing = m_lastState == QLatin1String("PLAYING");
    // Another sender's item, or none: the renderer no longer plays ours.
    const bool ours = m_trackUri.isEmpty() || m_trackUri == m_castUri;
    const bool loaded = playing || m_lastState == QLatin1String("PAUSED_PLAYBACK") ||
                        m_lastState == QLatin1String("TRANSITIONING");
    if (ofCast && (!ours || m_lastState == QLatin1String("STOPPED") ||
                   m_lastState == QLatin1String("NO_MEDIA_PRESENT")))
        endCast();
    if (loaded && ours) {
        // Played on from the renderer's own control after it stopped: the cast lives again while
        // its relay does.
        if (!m_castRenderer && c && relayServesConnection()) {
            std::shared_ptr<void> use = c->sharedRenderer()->use();
            m_castRenderer = c->sharedRenderer();
            m_castUse = std::move(use);
            m_relay.hold(true);
        }
        if (playing && m_pendingStart > 0)
            seekTo(std::exchange(m_pendingStart, 0u));
        m_wasPlaying = m_wasPlaying || playing;
        m_lastPlayingProgress = m_progress;
        m_lastPlayingMs = nowMs();
        m_advancing = playing;
    }
    // Where the title has got to since it was last seen playing: a poll late by a few seconds
    // must not turn the end into a plain stop.
    const auto playedSince =
        m_advancing
            ? static_cast<unsigned>(std::max<std::int64_t>(0, nowMs() - m_lastPlayingMs) / 1000)
            : 0u;
    const bool nearEnd = m_lastPlayingProgress.duration > 0 &&
                         m_lastPlayingProgress.currentTime + playedSince + kEndSlackSeconds >=
                             m_lastPlayingProgress.duration;
    const unsigned status = statusFor(m_lastState, m_wasPlaying, m_stoppedByUs, nearEnd);
    if (!attached) {
        // Only the connected renderer is reported; the first report after connecting tells all.
        m_status = status;
        m_statusReported = false;
        return;
    }
    reportStatus(status);
    if (delegate())
        delegate()->castPlayerProgress(m_progress);
}

} // namespace kit
