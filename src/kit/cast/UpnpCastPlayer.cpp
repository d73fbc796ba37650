// Playing through the relay on a UPnP renderer, and polling its state.
#include "kit/cast/UpnpCastPlayer.h"

#include "kit/cast/UpnpCastConnection.h"
#include "kit/cast/UpnpCastSender.h"
#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"

#include <libgupnp-av/gupnp-av.h>

#include <QDebug>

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
    m_pollOverdue = false;
    // A cast outlives the connection it started on: it keeps its relay and its renderer.
    m_connection = connection;
    if (m_connection || m_castRenderer)
        startPolling();
}

void UpnpCastPlayer::endCast() {
    if (m_start)
        qInfo("Casting: the cast ended before its start position %u was reached", m_start->target);
    m_start.reset();
    m_relay.hold(false);
    m_castUse.reset();
    m_castRenderer.reset();
    m_castFailedPolls = 0;
}

unsigned UpnpCastPlayer::lastPosition() const {
    if (m_start)
        return m_start->target;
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

CastProgress UpnpCastPlayer::ourProgress() const {
    return CastProgress{lastPosition(), m_lastPlayingProgress.duration};
}

void UpnpCastPlayer::show(unsigned status, const CastProgress& progress) {
    if (!m_connection) {
        // Only an attached player reports; the first report after attaching tells all.
        m_status = status;
        m_statusReported = false;
        return;
    }
    reportStatus(status);
    if (delegate())
        delegate()->castPlayerProgress(progress);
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
    m_start.reset();
    m_foreign = false;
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
                      if (start > 0)
                          m_start = StartSeek{start, nowMs() + kStartSeekMs};
                  });
         });
    startPolling();
}

void UpnpCastPlayer::stop() {
    m_stoppedByUs = true;
    m_foreign = false;
    m_item.reset();
    send(false, gupnp_service_proxy_action_new("Stop", "InstanceID", G_TYPE_UINT, 0u, nullptr));
    // Nothing may fetch through the relay once the cast is stopped.
    endCast();
    m_relay.close();
}

void UpnpCastPlayer::pause() {
    if (castEnded())
        return; // the renderer no longer plays ours: its item is not ours to pause
    send(false, gupnp_service_proxy_action_new("Pause", "InstanceID", G_TYPE_UINT, 0u, nullptr));
}

void UpnpCastPlayer::resume() {
    // The cast ended (the renderer stopped it, or went and came back), or the relay closed or
    // serves an earlier connection: Play alone would start the title over or have the renderer
    // ask a relay that is gone, so the item goes again, from where it was last seen (from its
    // start once played to its end).
    const bool ended = !m_castRenderer || m_foreign || !relayServesConnection();
    if (m_item && ended && upnpConnection() && upnpConnection()->renderer()) {
        CastItem again = *m_item;
        again.startPosition = m_status == CastStatusEnded ? 0 : lastPosition();
        const unsigned duration = m_lastPlayingProgress.duration;
        play(again);
        // The same title: its length stands on the bar while the renderer loads it again.
        m_lastPlayingProgress.duration = duration;
        return;
    }
    m_stoppedByUs = false;
    m_relay.hold(true);
    send(false, gupnp_service_proxy_action_new("Play", "InstanceID", G_TYPE_UINT, 0u, "Speed",
                                               G_TYPE_STRING, "1", nullptr));
}

void UpnpCastPlayer::seekTo(unsigned seconds) {
    if (castEnded()) {
        // Nothing to move on the renderer: the bar goes back to where ours is.
        show(m_status, ourProgress());
        return;
    }
    // The user's position wins over a start still being sought.
    m_start.reset();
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
    if (m_pollsPending > 0) {
        // Still out a whole period later: the renderer is not answering (its late answers, or the
        // transfer's own time limit, end this poll; no new one piles up behind it).
        if (!std::exchange(m_pollOverdue, true))
            noAnswer(m_pollAttached, m_pollOfCast);
        return;
    }
    if (!r || !r->available())
        return; // nothing to ask
    m_pollsPending = 2;
    m_pollFailed = false;
    m_pollOverdue = false;
    ++m_pollSerial;
    const std::uint64_t serial = m_itemSerial;
    const bool attached = connected != nullptr;
    const bool ofCast = r == m_castRenderer.get();
    m_pollAttached = attached;
    m_pollOfCast = ofCast;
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
                    const qsizetype length =
                        track ? qsizetype(qstrnlen(track, kMaxTrackUri + 1)) : 0;
                    // Ours is short: a longer one is kept as a mark that names nothing of ours.
                    m_trackUri = length > kMaxTrackUri ? QStringLiteral("-")
                                                       : QString::fromUtf8(track, length);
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
                    m_lastState = QString::fromUtf8(state).left(32);
                g_free(state);
            }
            pollAnswered(a.error.isEmpty(), attached, ofCast);
        });
}

void UpnpCastPlayer::noAnswer(bool attached, bool ofCast) {
    m_answering = false;
    if (UpnpCastConnection* c = attached ? upnpConnection() : nullptr)
        c->pollFailed();
    // A renderer that no longer answers is gone from the network, and the cast with it.
    if (ofCast && m_castRenderer && ++m_castFailedPolls >= UpnpCastConnection::kFailedPollsForLoss)
        endCast();
    // Whatever it does now, it is not playing ours for us: ours stands paused where it was seen.
    if (m_item && m_played && m_status != CastStatusEnded)
        show(CastStatusPaused, ourProgress());
}

void UpnpCastPlayer::seekStart() {
    const UpnpCastReceiver* r = m_castRenderer.get();
    if (!r || !r->available() || !m_start)
        return;
    m_start->inFlight = true;
    ++m_start->sent;
    const QByteArray target = upnp::formatDuration(m_start->target).toLatin1();
    const std::uint64_t serial = m_itemSerial;
    // Sent on its own: a renderer that refuses it now gets it again, and the bar hears nothing.
    upnp::callAction(r->transport.get(),
                     gupnp_service_proxy_action_new("Seek", "InstanceID", G_TYPE_UINT, 0u, "Unit",
                                                    G_TYPE_STRING, "REL_TIME", "Target",
                                                    G_TYPE_STRING, target.constData(), nullptr),
                     m_cancellable.get(), [this, serial](const upnp::ActionResult& a) {
                         if (serial != m_itemSerial || !m_start)
                             return;
                         m_start->inFlight = false;
                         m_start->answeredBeforePoll = m_pollSerial;
                         if (!a.error.isEmpty())
                             qInfo()
                                 << "Casting: the start position was refused:" << a.error.left(200);
                     });
}

void UpnpCastPlayer::followStart(bool canSeek) {
    if (!m_start || m_start->inFlight)
        return;
    if (m_start->sent > 0 && m_pollSerial > m_start->answeredBeforePoll) {
        // A poll sent after the seek was answered tells where the renderer went.
        const unsigned at = m_progress.currentTime;
        const unsigned target = m_start->target;
        if (at + kStartSlackSeconds >= target && at <= target + kStartAheadSeconds) {
            if (m_start->sent > 1)
                qInfo("Casting: the start position %u was reached at the seek sent %d times",
                      target, m_start->sent);
            m_start.reset();
            return;
        }
    } else if (m_start->sent > 0) {
        return; // not read back yet
    }
    if (nowMs() > m_start->deadlineMs) {
        qInfo("Casting: the start position %u was not reached (the renderer is at %u after %d "
              "seeks); given up",
              m_start->target, m_progress.currentTime, m_start->sent);
        m_start.reset();
        return;
    }
    if (canSeek)
        seekStart();
}

void UpnpCastPlayer::pollAnswered(bool ok, bool attached, bool ofCast) {
    m_pollFailed = m_pollFailed || !ok;
    if (--m_pollsPending > 0)
        return;
    // Counted already when it was found overdue.
    const bool counted = std::exchange(m_pollOverdue, false);
    UpnpCastConnection* c = attached ? upnpConnection() : nullptr;
    if (m_pollFailed) {
        if (!counted)
            noAnswer(attached, ofCast);
        return;
    }
    m_answering = true;
    if (ofCast)
        m_castFailedPolls = 0;
    if (c)
        c->pollSucceeded();
    if (!m_played)
        return; // the renderer's state before our Play is of no concern yet
    const bool playing = m_lastState == QLatin1String("PLAYING");
    const bool paused = m_lastState == QLatin1String("PAUSED_PLAYBACK");
    // Another sender's item, or none: the renderer no longer plays ours.
    const bool ours = m_trackUri.isEmpty() || upnp::sameAddress(m_castUri, m_trackUri);
    const bool loaded = playing || paused || m_lastState == QLatin1String("TRANSITIONING");
    const bool gone =
        m_lastState == QLatin1String("STOPPED") || m_lastState == QLatin1String("NO_MEDIA_PRESENT");
    if (!ours && m_item && !m_foreign) {
        m_foreign = true;
        qInfo("Casting: the renderer plays another sender's item; our cast ended");
    }
    if (ofCast && (!ours || gone))
        endCast();
    if (loaded && ours) {
        // Played on from the renderer's own control after it stopped: the cast lives again while
        // its relay does.
        if (!m_castRenderer && c && relayServesConnection()) {
            std::shared_ptr<void> use = c->sharedRenderer()->use();
            m_castRenderer = c->sharedRenderer();
            m_castUse = std::move(use);
            m_relay.hold(true);
            m_foreign = false;
        }
        if (ofCast && m_castRenderer)
            followStart((playing || paused) &&
                        (m_progress.duration > 0 || m_progress.currentTime > 0));
        m_wasPlaying = m_wasPlaying || playing;
        // While its start is sought, the renderer's position is not yet the title's.
        if (m_start) {
            m_lastPlayingProgress.currentTime = m_start->target;
            if (m_progress.duration > 0)
                m_lastPlayingProgress.duration = m_progress.duration;
        } else {
            m_lastPlayingProgress = m_progress;
        }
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
    if (m_item && m_foreign) {
        // Never the other item's state or times: ours, stopped where it was.
        show(CastStatusStopped, ourProgress());
    } else if (m_item && !loaded && gone) {
        // Stopped without our Stop, or the renderer came back without it: ours waits where it
        // was, unless it had played to its end.
        show(status == CastStatusEnded ? CastStatusEnded : CastStatusPaused, ourProgress());
    } else {
        show(status, m_start ? ourProgress() : m_progress);
    }
}

} // namespace kit
