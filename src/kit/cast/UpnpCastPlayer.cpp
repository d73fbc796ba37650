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
    : m_relay(std::move(relayOptions)) {}

UpnpCastPlayer::~UpnpCastPlayer() {
    m_poll.reset();
    g_cancellable_cancel(m_calls.cancellable.get());
    m_relay.close();
}

UpnpCastConnection* UpnpCastPlayer::upnpConnection() const {
    return dynamic_cast<UpnpCastConnection*>(m_connection);
}

bool UpnpCastPlayer::relayServesConnection() const {
    const UpnpCastConnection* c = upnpConnection();
    if (!c || !c->renderer() || !m_relay.isOpen())
        return false;
    // Connected again to the renderer the cast lives on: its relay serves it still.
    return m_relayGeneration == c->generation() ||
           (m_castRenderer && c->sharedRenderer() == m_castRenderer);
}

void UpnpCastPlayer::setConnection(CastConnection* connection) {
    if (connection == m_connection)
        return;
    m_poll.reset();
    // Answers for the renderer we leave are of no use any more: whatever waited for one starts
    // again (a start seek out is read back from the next poll, see the header).
    g_cancellable_cancel(m_calls.cancellable.get());
    m_calls = Calls{};
    // A cast outlives the connection it started on: it keeps its relay and its renderer.
    m_connection = connection;
    if (m_connection || m_castRenderer)
        startPolling();
}

void UpnpCastPlayer::endCast() {
    if (m_title.start)
        qInfo("Casting: the cast ended before its start position %u was reached",
              m_title.start->target);
    m_title.start.reset();
    m_relay.hold(false);
    m_castUse.reset();
    m_castRenderer.reset();
    m_castFailedPolls = 0;
}

unsigned UpnpCastPlayer::lastPosition() const {
    if (m_title.start)
        return m_title.start->target;
    if (m_title.lastPlayingProgress.currentTime > 0)
        return m_title.lastPlayingProgress.currentTime;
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
    return CastProgress{lastPosition(), m_title.lastPlayingProgress.duration};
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
                     m_calls.cancellable.get(),
                     [this, then = std::move(then)](const upnp::ActionResult& a) {
                         if (!a.error.isEmpty()) {
                             reportError(a.error);
                             return;
                         }
                         heard();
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
    m_castFailedPolls = 0;
    m_item = item;
    const std::uint64_t serial = ++m_itemSerial;
    m_title = Title{};
    m_title.castUri = relayed;
    m_statusReported = false;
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
                      m_title.played = true;
                      // Loading until the renderer's own state says otherwise.
                      reportStatus(CastStatusLoading);
                      if (start > 0)
                          m_title.start = StartSeek{start, nowMs() + kStartSeekMs};
                  });
         });
    startPolling();
}

void UpnpCastPlayer::stop() {
    m_title.stoppedByUs = true;
    m_title.foreign = false;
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
    const bool ended = !m_castRenderer || m_title.foreign || !relayServesConnection();
    if (m_item && ended && upnpConnection() && upnpConnection()->renderer()) {
        CastItem again = *m_item;
        again.startPosition = m_status == CastStatusEnded ? 0 : lastPosition();
        const unsigned duration = m_title.lastPlayingProgress.duration;
        play(again);
        // The same title: its length stands on the bar while the renderer loads it again.
        m_title.lastPlayingProgress.duration = duration;
        return;
    }
    m_title.stoppedByUs = false;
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
    m_title.start.reset();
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

void UpnpCastPlayer::heard() {
    if (m_calls.askedSinceMs)
        m_calls.askedSinceMs = nowMs();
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
    if (m_calls.pollsPending > 0) {
        // No new poll piles up behind one still out: the next goes once it is answered (late, or
        // ended by the transfer's own time limit). Out past the bound, it counts once.
        m_calls.pollDue = true;
        if (m_calls.askedSinceMs && nowMs() - *m_calls.askedSinceMs >= kAnswerWithinMs &&
            !std::exchange(m_calls.pollCounted, true))
            noAnswer(m_calls.pollAttached, m_calls.pollOfCast);
        return;
    }
    m_calls.pollDue = false;
    if (!r || !r->available())
        return; // nothing to ask
    m_calls.pollsPending = 2;
    m_calls.pollFailed = false;
    m_calls.pollCounted = false;
    if (!m_calls.askedSinceMs)
        m_calls.askedSinceMs = nowMs();
    ++m_pollSerial;
    const std::uint64_t serial = m_itemSerial;
    const bool attached = connected != nullptr;
    const bool ofCast = r == m_castRenderer.get();
    m_calls.pollAttached = attached;
    m_calls.pollOfCast = ofCast;
    upnp::callAction(
        r->transport.get(),
        gupnp_service_proxy_action_new("GetPositionInfo", "InstanceID", G_TYPE_UINT, 0u, nullptr),
        m_calls.cancellable.get(), [this, serial, attached, ofCast](const upnp::ActionResult& a) {
            if (a.error.isEmpty() && serial == m_itemSerial) {
                char* rel = nullptr;
                char* duration = nullptr;
                char* track = nullptr;
                if (gupnp_service_proxy_action_get_result(
                        a.action, nullptr, "RelTime", G_TYPE_STRING, &rel, "TrackDuration",
                        G_TYPE_STRING, &duration, "TrackURI", G_TYPE_STRING, &track, nullptr)) {
                    m_title.progress.currentTime = upnp::parseDuration(QString::fromUtf8(rel));
                    m_title.progress.duration = upnp::parseDuration(QString::fromUtf8(duration));
                    const qsizetype length =
                        track ? qsizetype(qstrnlen(track, kMaxTrackUri + 1)) : 0;
                    // Ours is short: a longer one is kept as a mark that names nothing of ours.
                    m_title.trackUri = length > kMaxTrackUri ? QStringLiteral("-")
                                                             : QString::fromUtf8(track, length);
                }
                g_free(rel);
                g_free(duration);
                g_free(track);
            }
            if (a.error.isEmpty())
                heard();
            pollAnswered(a.error.isEmpty(), attached, ofCast);
        });
    upnp::callAction(
        r->transport.get(),
        gupnp_service_proxy_action_new("GetTransportInfo", "InstanceID", G_TYPE_UINT, 0u, nullptr),
        m_calls.cancellable.get(), [this, serial, attached, ofCast](const upnp::ActionResult& a) {
            if (a.error.isEmpty() && serial == m_itemSerial) {
                char* state = nullptr;
                if (gupnp_service_proxy_action_get_result(
                        a.action, nullptr, "CurrentTransportState", G_TYPE_STRING, &state, nullptr))
                    m_title.lastState = QString::fromUtf8(state).left(32);
                g_free(state);
            }
            if (a.error.isEmpty())
                heard();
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
    if (m_item && m_title.played && m_status != CastStatusEnded)
        show(CastStatusPaused, ourProgress());
}

void UpnpCastPlayer::seekStart() {
    const UpnpCastReceiver* r = m_castRenderer.get();
    if (!r || !r->available() || !m_title.start)
        return;
    m_calls.startSeekOutFor = m_itemSerial;
    ++m_title.start->sent;
    // Read back only from polls started after its answer (or after the connection changed).
    m_title.start->readAfterPoll = StartSeek::kUnanswered;
    const QByteArray target = upnp::formatDuration(m_title.start->target).toLatin1();
    const std::uint64_t serial = m_itemSerial;
    // Sent on its own: a renderer that refuses it now gets it again, and the bar hears nothing.
    upnp::callAction(r->transport.get(),
                     gupnp_service_proxy_action_new("Seek", "InstanceID", G_TYPE_UINT, 0u, "Unit",
                                                    G_TYPE_STRING, "REL_TIME", "Target",
                                                    G_TYPE_STRING, target.constData(), nullptr),
                     m_calls.cancellable.get(), [this, serial](const upnp::ActionResult& a) {
                         if (m_calls.startSeekOutFor == serial)
                             m_calls.startSeekOutFor = 0;
                         if (a.error.isEmpty())
                             heard();
                         if (serial != m_itemSerial || !m_title.start)
                             return;
                         m_title.start->readAfterPoll = m_pollSerial;
                         if (!a.error.isEmpty())
                             qInfo()
                                 << "Casting: the start position was refused:" << a.error.left(200);
                     });
}

void UpnpCastPlayer::followStart(bool canSeek) {
    if (!m_title.start || m_calls.startSeekOutFor == m_itemSerial)
        return;
    // The seek's answer went with the connection it was sent on: polls from here read it back.
    if (m_title.start->readAfterPoll == StartSeek::kUnanswered)
        m_title.start->readAfterPoll = m_pollSerial;
    if (m_title.start->sent > 0 && m_pollSerial > m_title.start->readAfterPoll) {
        // A poll sent after the seek was answered tells where the renderer went.
        const unsigned at = m_title.progress.currentTime;
        const unsigned target = m_title.start->target;
        if (at + kStartSlackSeconds >= target && at <= target + kStartAheadSeconds) {
            if (m_title.start->sent > 1)
                qInfo("Casting: the start position %u was reached at the seek sent %d times",
                      target, m_title.start->sent);
            m_title.start.reset();
            return;
        }
    } else if (m_title.start->sent > 0) {
        return; // not read back yet
    }
    if (nowMs() > m_title.start->deadlineMs) {
        qInfo("Casting: the start position %u was not reached (the renderer is at %u after %d "
              "seeks); given up",
              m_title.start->target, m_title.progress.currentTime, m_title.start->sent);
        m_title.start.reset();
        return;
    }
    if (canSeek)
        seekStart();
}

void UpnpCastPlayer::pollAnswered(bool ok, bool attached, bool ofCast) {
    m_calls.pollFailed = m_calls.pollFailed || !ok;
    if (--m_calls.pollsPending > 0)
        return;
    ++m_pollsEnded;
    pollDone(attached, ofCast);
    // A tick came while it was out: the next poll goes now.
    if (std::exchange(m_calls.pollDue, false))
        poll();
}

void UpnpCastPlayer::pollDone(bool attached, bool ofCast) {
    // Counted already when it was found silent past the bound.
    const bool counted = std::exchange(m_calls.pollCounted, false);
    UpnpCastConnection* c = attached ? upnpConnection() : nullptr;
    if (m_calls.pollFailed) {
        if (!counted)
            noAnswer(attached, ofCast);
        return;
    }
    m_calls.askedSinceMs.reset();
    m_answering = true;
    if (ofCast)
        m_castFailedPolls = 0;
    if (c)
        c->pollSucceeded();
    if (!m_title.played)
        return; // the renderer's state before our Play is of no concern yet
    const bool playing = m_title.lastState == QLatin1String("PLAYING");
    const bool paused = m_title.lastState == QLatin1String("PAUSED_PLAYBACK");
    // Another sender's item, or none: the renderer no longer plays ours.
    const bool ours =
        m_title.trackUri.isEmpty() || upnp::sameAddress(m_title.castUri, m_title.trackUri);
    const bool loaded = playing || paused || m_title.lastState == QLatin1String("TRANSITIONING");
    const bool gone = m_title.lastState == QLatin1String("STOPPED") ||
                      m_title.lastState == QLatin1String("NO_MEDIA_PRESENT");
    if (!ours && m_item && !m_title.foreign) {
        m_title.foreign = true;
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
            m_title.foreign = false;
        }
        if (ofCast && m_castRenderer)
            followStart((playing || paused) &&
                        (m_title.progress.duration > 0 || m_title.progress.currentTime > 0));
        m_title.wasPlaying = m_title.wasPlaying || playing;
        // While its start is sought, the renderer's position is not yet the title's.
        if (m_title.start) {
            m_title.lastPlayingProgress.currentTime = m_title.start->target;
            if (m_title.progress.duration > 0)
                m_title.lastPlayingProgress.duration = m_title.progress.duration;
        } else {
            m_title.lastPlayingProgress = m_title.progress;
        }
        m_title.lastPlayingMs = nowMs();
        m_title.advancing = playing;
    }
    // Where the title has got to since it was last seen playing: a poll late by a few seconds
    // must not turn the end into a plain stop.
    const auto playedSince =
        m_title.advancing ? static_cast<unsigned>(
                                std::max<std::int64_t>(0, nowMs() - m_title.lastPlayingMs) / 1000)
                          : 0u;
    const bool nearEnd = m_title.lastPlayingProgress.duration > 0 &&
                         m_title.lastPlayingProgress.currentTime + playedSince + kEndSlackSeconds >=
                             m_title.lastPlayingProgress.duration;
    const unsigned status =
        statusFor(m_title.lastState, m_title.wasPlaying, m_title.stoppedByUs, nearEnd);
    if (m_item && m_title.foreign) {
        // Never the other item's state or times: ours, stopped where it was.
        show(CastStatusStopped, ourProgress());
    } else if (m_item && !loaded && gone) {
        // Stopped without our Stop, or the renderer came back without it: ours waits where it
        // was, unless it had played to its end.
        show(status == CastStatusEnded ? CastStatusEnded : CastStatusPaused, ourProgress());
    } else {
        show(status, m_title.start ? ourProgress() : m_title.progress);
    }
}

} // namespace kit
