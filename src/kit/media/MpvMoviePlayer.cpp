// The libmpv movie player.
#include "kit/media/MpvMoviePlayer.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/WebAddress.h"
#include "kit/media/FfmpegHandles.h"
#include "kit/media/MpvFrameRenderer.h"
#include "kit/media/StreamRecorder.h"
#include "kit/services/SystemVolume.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QUrl>

#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace kit {

namespace {

enum ReplyId : uint64_t { ObservePause = 1, ObserveCache, ObserveDuration, ObserveTime };

QByteArray number(double value) {
    return QByteArray::number(value, 'f', 3);
}

} // namespace

struct MpvMoviePlayer::Engine {
    // Lives on the main thread and receives mpv's wake-ups as bare events, whose contents only
    // Qt itself writes and reads: what is due travels in the atomic flags below, so nothing one
    // thread writes is read on another without an atomic between them. The engine may go away
    // while one of them is handled (an observer shuts the player down), so the poster is
    // deleted later and forgets its owner first.
    struct Poster final : QObject {
        static constexpr QEvent::Type kEvents = QEvent::Type(QEvent::User + 1);
        static constexpr QEvent::Type kFrame = QEvent::Type(QEvent::User + 2);
        MpvMoviePlayer* owner = nullptr; // main thread only
        bool event(QEvent* e) override {
            if (e->type() != kEvents && e->type() != kFrame)
                return QObject::event(e);
            if (owner) {
                if (e->type() == kEvents)
                    owner->drainEvents();
                else
                    owner->renderIfDue();
            }
            return true;
        }
    };

    mpv_handle* mpv = nullptr;
    std::unique_ptr<MpvFrameRenderer> renderer;
    Poster* poster = new Poster;
    std::atomic<bool> eventsPosted{false};
    std::atomic<bool> framePosted{false};

    ~Engine() {
        poster->owner = nullptr;
        renderer.reset(); // the render context goes before the core
        if (mpv)
            mpv_terminate_destroy(mpv);
        poster->deleteLater();
    }

    // From mpv's threads.
    void postOnce(std::atomic<bool>& flag, QEvent::Type type) {
        if (!flag.exchange(true))
            QCoreApplication::postEvent(poster, new QEvent(type));
    }

    void set(const char* name, const QByteArray& value) {
        if (mpv_set_option_string(mpv, name, value.constData()) < 0)
            qWarning() << "mpv: option refused:" << name;
    }
};

MpvMoviePlayer::MpvMoviePlayer(QString url, MoviePlayerOptions options)
    : MoviePlayer(std::move(url), std::move(options)), m_engine(std::make_unique<Engine>()) {
    Engine& e = *m_engine;
    e.mpv = mpv_create();
    if (!e.mpv) {
        qWarning() << "mpv: cannot create a core (is LC_NUMERIC \"C\"?)";
        m_shutDown = true;
        return;
    }
    e.set("vo", "libmpv");
    e.set("ytdl", "no");
    e.set("config", "no");
    e.set("terminal", "no");
    e.set("load-scripts", "no");
    e.set("osc", "no");
    e.set("input-default-bindings", "no");
    e.set("input-vo-keyboard", "no");
    e.set("sub-auto", "no");
    e.set("audio-file-auto", "no");
    e.set("idle", "yes");
    e.set("keep-open", "no");
    e.set("pause", "yes");
    e.set("hwdec", "no");
    e.set("audio-display", "no");
    const QByteArray ao = qgetenv("VELMORA_MPV_AO");
    if (!ao.isEmpty())
        e.set("ao", ao);
    // Nested opens of a playlist (keys, segments) may use only these protocols; a playlist from
    // the network may not name this machine's files.
    const bool localInput =
        QUrl(this->url()).scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
    e.set("demuxer-lavf-o",
          QByteArray("protocol_whitelist=[") + ff::protocolWhitelist(localInput) + QByteArray("]"));
    const MoviePlayerOptions& opts = this->options();
    e.set("tls-verify", opts.tlsVerify ? "yes" : "no");
    if (!opts.tlsCaFile.isEmpty())
        e.set("tls-ca-file", opts.tlsCaFile.toUtf8());
    if (opts.playerOption(QStringLiteral("framedrop")) > 0)
        e.set("framedrop", "vo");
    // Every player plays at the system volume and follows it (mpv's 100 is the source's level).
    e.set("volume", number(SystemVolume::shared().volume() * 100));

    // Headers as a node array: the option string form splits on commas.
    std::vector<QByteArray> lines;
    for (const auto& [name, value] : opts.headerFields()) {
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') ||
            value.contains('\n'))
            continue;
        if (name.compare("User-Agent", Qt::CaseInsensitive) == 0)
            e.set("user-agent", value);
        else
            lines.push_back(name + ": " + value);
    }
    if (!lines.empty()) {
        std::vector<mpv_node> items(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            items[i].format = MPV_FORMAT_STRING;
            items[i].u.string = lines[i].data();
        }
        mpv_node_list list{int(items.size()), items.data(), nullptr};
        mpv_node node;
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = &list;
        if (mpv_set_option(e.mpv, "http-header-fields", MPV_FORMAT_NODE, &node) < 0)
            qWarning() << "mpv: header fields refused";
    }

    if (mpv_initialize(e.mpv) < 0) {
        qWarning() << "mpv: cannot initialise";
        m_engine.reset();
        m_shutDown = true;
        return;
    }
    mpv_observe_property(e.mpv, ObservePause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(e.mpv, ObserveCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(e.mpv, ObserveDuration, "duration", MPV_FORMAT_DOUBLE);

    Engine* engine = m_engine.get();
    engine->poster->owner = this;
    // mpv calls these on its own threads: post to the main thread and act there.
    mpv_set_wakeup_callback(
        e.mpv,
        [](void* ctx) {
            auto* en = static_cast<Engine*>(ctx);
            en->postOnce(en->eventsPosted, Engine::Poster::kEvents);
        },
        engine);
    e.renderer = std::make_unique<MpvFrameRenderer>(e.mpv, [engine] {
        engine->postOnce(engine->framePosted, Engine::Poster::kFrame);
    });
    if (!e.renderer->isValid())
        qWarning() << "mpv: no software render context";
    SystemVolume::shared().addObserver(this, [this](double volume) {
        if (m_shutDown)
            return;
        double level = volume * 100;
        mpv_set_property(m_engine->mpv, "volume", MPV_FORMAT_DOUBLE, &level);
    });
}

MpvMoviePlayer::~MpvMoviePlayer() {
    *m_alive = false;
    shutdown();
}

bool MpvMoviePlayer::inputAllowed() const {
    const QUrl address(url());
    return kit::isWebAddress(address) || address.scheme().toLower() == QLatin1String("file");
}

void MpvMoviePlayer::setPlaybackRate(float rate) {
    if (!(rate > 0))
        return;
    m_rate = rate;
    if (m_shutDown)
        return;
    double speed = rate;
    mpv_set_property(m_engine->mpv, "speed", MPV_FORMAT_DOUBLE, &speed);
}

double MpvMoviePlayer::engineSpeed() const {
    double speed = 0;
    if (!m_shutDown)
        mpv_get_property(m_engine->mpv, "speed", MPV_FORMAT_DOUBLE, &speed);
    return speed;
}

void MpvMoviePlayer::prepareToPlay() {
    if (m_shutDown || m_loading || m_prepared)
        return;
    m_loading = true;
    m_stopRequested = false;
    m_firstFrameSeen = false;
    if (!inputAllowed()) {
        qWarning().noquote() << "mpv: refused input" << url();
        auto alive = m_alive;
        onMain([this, alive] {
            if (!*alive || m_shutDown)
                return;
            m_loading = false;
            post(MovieNotification::PlaybackDidFinish, MovieFinishReason::PlaybackError);
        });
        return;
    }
    const bool start = shouldAutoplay() && !m_pausedByUser;
    int pause = start ? 0 : 1;
    mpv_set_property(m_engine->mpv, "pause", MPV_FORMAT_FLAG, &pause);
    double speed = m_rate;
    mpv_set_property(m_engine->mpv, "speed", MPV_FORMAT_DOUBLE, &speed);
    const QUrl parsed(url());
    const QByteArray target = parsed.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive)
                                  ? url().toUtf8()
                                  : parsed.toLocalFile().toUtf8();
    const char* cmd[] = {"loadfile", target.constData(), "replace", nullptr};
    mpv_command_async(m_engine->mpv, 0, cmd);
}

void MpvMoviePlayer::play() {
    if (m_shutDown)
        return;
    m_pausedByUser = false;
    if (!m_prepared && !m_loading) {
        setShouldAutoplay(true);
        prepareToPlay();
        return;
    }
    int pause = 0;
    mpv_set_property(m_engine->mpv, "pause", MPV_FORMAT_FLAG, &pause);
}

void MpvMoviePlayer::pause() {
    if (m_shutDown)
        return;
    m_pausedByUser = true;
    int pause = 1;
    mpv_set_property(m_engine->mpv, "pause", MPV_FORMAT_FLAG, &pause);
}

void MpvMoviePlayer::stop() {
    if (m_shutDown || (!m_prepared && !m_loading))
        return;
    m_stopRequested = true;
    const char* cmd[] = {"stop", nullptr};
    mpv_command_async(m_engine->mpv, 0, cmd);
}

void MpvMoviePlayer::shutdown() {
    SystemVolume::shared().removeObserver(this);
    if (m_shutDown) {
        m_engine.reset();
        return;
    }
    if (m_recorder)
        m_recorder->stop(currentPlaybackTime());
    m_shutDown = true;
    m_prepared = false;
    m_loading = false;
    m_engine.reset(); // render context, then the core; posted calls die with the poster
    m_recorder.reset();
    m_loadState = MovieLoadStateUnknown;
    m_playbackState = MoviePlaybackState::Stopped;
}

bool MpvMoviePlayer::isPlaying() const {
    return !m_shutDown && m_prepared && !m_paused;
}

double MpvMoviePlayer::currentPlaybackTime() const {
    if (m_shutDown)
        return m_lastTime;
    if (m_seeking)
        return m_seekTarget;
    double pos = 0;
    if (m_prepared && mpv_get_property(m_engine->mpv, "time-pos", MPV_FORMAT_DOUBLE, &pos) >= 0)
        m_lastTime = pos;
    return m_lastTime;
}

void MpvMoviePlayer::setCurrentPlaybackTime(double seconds) {
    if (m_shutDown || !(seconds >= 0))
        return;
    if (!m_prepared) {
        if (m_loading)
            m_pendingSeek = seconds;
        return;
    }
    m_seekForward = seconds >= currentPlaybackTime();
    m_seeking = true;
    // Until the seek lands the position is its target, and no position lies past the end: a
    // seek beyond it ends the media.
    m_seekTarget = m_duration > 0 ? std::min(seconds, m_duration) : seconds;
    const QByteArray target = number(seconds);
    const char* cmd[] = {"seek", target.constData(), "absolute+exact", nullptr};
    mpv_command_async(m_engine->mpv, 0, cmd);
    updatePlaybackState();
}

double MpvMoviePlayer::playableDuration() const {
    if (m_shutDown || !m_prepared)
        return 0;
    double ahead = 0;
    mpv_get_property(m_engine->mpv, "demuxer-cache-duration", MPV_FORMAT_DOUBLE, &ahead);
    return std::min(m_duration > 0 ? m_duration : 1e12, currentPlaybackTime() + ahead);
}

int MpvMoviePlayer::bufferingProgress() const {
    if (m_shutDown || !m_prepared)
        return 0;
    if (!(m_loadState & MovieLoadStateStalled))
        return 100;
    int64_t state = 0;
    mpv_get_property(m_engine->mpv, "cache-buffering-state", MPV_FORMAT_INT64, &state);
    return int(std::clamp<int64_t>(state, 0, 100));
}

double MpvMoviePlayer::volume() const {
    double level = 0;
    if (m_shutDown || mpv_get_property(m_engine->mpv, "volume", MPV_FORMAT_DOUBLE, &level) < 0)
        return SystemVolume::shared().volume();
    return level / 100;
}

QSize MpvMoviePlayer::naturalSize() const {
    if (m_shutDown || !m_prepared)
        return currentFrame().size();
    int64_t w = 0, h = 0;
    mpv_get_property(m_engine->mpv, "dwidth", MPV_FORMAT_INT64, &w);
    mpv_get_property(m_engine->mpv, "dheight", MPV_FORMAT_INT64, &h);
    return QSize(int(w), int(h));
}

QImage MpvMoviePlayer::currentFrame() const {
    if (!m_engine || !m_engine->renderer)
        return {};
    return m_engine->renderer->frame();
}

void MpvMoviePlayer::startRecordWithFileName(const QString& path) {
    beginRecording(path);
    qInfo().noquote() << "start record fileName" << path;
}

void MpvMoviePlayer::beginRecording(const QString& path) {
    if (path.isEmpty()) {
        qCritical("filename is invalid");
        return;
    }
    if (m_shutDown || !m_prepared || m_paused) {
        qCritical("is,is->ic,is->paused is invalid");
        return;
    }
    // The recorder opens the file on its own thread; a folder that is not there is known now.
    if (!QFileInfo(path).absoluteDir().exists()) {
        qCritical().noquote() << QStringLiteral("Could not open output file '%1'").arg(path);
        return;
    }
    if (!m_recorder)
        m_recorder = std::make_unique<StreamRecorder>();
    StreamRecorder::Input input;
    input.url = url();
    input.headers = options().headerFields();
    input.tlsCaFile = options().tlsCaFile;
    input.tlsVerify = options().tlsVerify;
    QString error;
    if (!m_recorder->start(input, currentPlaybackTime(), path, &error)) {
        if (m_recorder->isRecording())
            qCritical().noquote() << "recording refused:" << error;
        else
            qCritical().noquote()
                << QStringLiteral("Could not create output context filename is %1").arg(path);
        return;
    }
    // The recorder writes what playback has passed: feed it the position while it runs.
    mpv_observe_property(m_engine->mpv, ObserveTime, "time-pos", MPV_FORMAT_DOUBLE);
}

void MpvMoviePlayer::stopRecord() {
    if (!m_recorder || !m_recorder->isRecording()) {
        qCritical("don't need stopRecord");
    } else {
        m_recorder->stop(currentPlaybackTime());
        if (!m_shutDown)
            mpv_unobserve_property(m_engine->mpv, ObserveTime);
    }
    qInfo("stop record");
}

bool MpvMoviePlayer::isRecording() const {
    return m_recorder && m_recorder->isRecording();
}

void MpvMoviePlayer::drainEvents() {
    if (m_shutDown)
        return;
    m_engine->eventsPosted = false;
    const auto alive = m_alive;
    while (*alive && !m_shutDown) {
        mpv_event* event = mpv_wait_event(m_engine->mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event); // observers may shut the player down or destroy it
    }
}

void MpvMoviePlayer::renderIfDue() {
    if (m_shutDown)
        return;
    m_engine->framePosted = false;
    if (!m_engine->renderer->renderIfDue(naturalSize()))
        return;
    const auto alive = m_alive;
    if (!m_firstFrameSeen) {
        m_firstFrameSeen = true;
        post(MovieNotification::FirstVideoFrameRendered);
    }
    if (*alive && !m_shutDown)
        frameArrived();
}

// Every notice may release the player (an observer drops it): after one, only the local copy
// of the alive flag may be read.
void MpvMoviePlayer::handleEvent(const mpv_event& event) {
    const auto alive = m_alive;
    switch (event.event_id) {
    case MPV_EVENT_FILE_LOADED:
        fileLoaded();
        break;
    case MPV_EVENT_END_FILE:
        fileEnded(static_cast<const mpv_event_end_file*>(event.data)->reason,
                  static_cast<const mpv_event_end_file*>(event.data)->error);
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // After the start and after every seek: playable through again.
        m_seeking = false;
        updatePlaybackState();
        if (*alive && !m_shutDown && m_prepared)
            setLoadState(MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* prop = static_cast<const mpv_event_property*>(event.data);
        if (event.reply_userdata == ObservePause && prop->format == MPV_FORMAT_FLAG) {
            m_paused = *static_cast<int*>(prop->data) != 0;
            updatePlaybackState();
        } else if (event.reply_userdata == ObserveCache && prop->format == MPV_FORMAT_FLAG) {
            // mpv reports the flag when the file loads, stalled or not: only a change of it is
            // a notice (the restart that starts playback says "playable through" itself).
            const bool stalled = *static_cast<int*>(prop->data) != 0;
            if (stalled == m_cacheStalled)
                break;
            m_cacheStalled = stalled;
            if (m_prepared)
                setLoadState(stalled ? MovieLoadStatePlayable | MovieLoadStateStalled
                                     : MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
        } else if (event.reply_userdata == ObserveTime) {
            if (prop->format == MPV_FORMAT_DOUBLE && m_recorder)
                m_recorder->advance(*static_cast<double*>(prop->data));
        } else if (event.reply_userdata == ObserveDuration) {
            if (prop->format == MPV_FORMAT_DOUBLE)
                m_duration = *static_cast<double*>(prop->data);
        }
        break;
    }
    default:
        break;
    }
}

void MpvMoviePlayer::fileLoaded() {
    m_loading = false;
    m_prepared = true;
    double d = 0;
    if (mpv_get_property(m_engine->mpv, "duration", MPV_FORMAT_DOUBLE, &d) >= 0)
        m_duration = d;
    const auto alive = m_alive;
    post(MovieNotification::PreparedToPlayDidChange);
    if (!*alive || m_shutDown)
        return;
    setLoadState(MovieLoadStatePlayable);
    if (!*alive || m_shutDown)
        return;
    updatePlaybackState();
    if (*alive && !m_shutDown && m_pendingSeek >= 0) {
        const double target = m_pendingSeek;
        m_pendingSeek = -1;
        setCurrentPlaybackTime(target);
    }
}

void MpvMoviePlayer::fileEnded(int reason, int error) {
    if (!m_prepared && !m_loading)
        return; // the end of a file we no longer track
    if (reason == MPV_END_FILE_REASON_REDIRECT) {
        m_prepared = false; // mpv goes on with the entry the input named
        m_loading = true;
        return;
    }
    m_lastTime = currentPlaybackTime();
    m_loading = false;
    m_prepared = false;
    m_seeking = false;
    m_pendingSeek = -1;
    if (m_recorder && m_recorder->isRecording()) {
        // At the end of the media the clip runs to the end, not to the last position seen.
        m_recorder->stop(reason == MPV_END_FILE_REASON_EOF ? 1e12 : m_lastTime);
        mpv_unobserve_property(m_engine->mpv, ObserveTime);
    }
    MovieFinishReason why = MovieFinishReason::PlaybackEnded;
    // Without an audio device mpv plays the picture alone and, at the end of the file, reports
    // the audio output's failure as the reason: the file has ended all the same.
    const bool silentEnd = error == MPV_ERROR_AO_INIT_FAILED;
    if (reason == MPV_END_FILE_REASON_ERROR && !silentEnd)
        why = MovieFinishReason::PlaybackError;
    else if (reason == MPV_END_FILE_REASON_STOP || reason == MPV_END_FILE_REASON_QUIT ||
             m_stopRequested)
        why = MovieFinishReason::UserExited;
    if (why == MovieFinishReason::PlaybackEnded && m_duration > 0)
        m_lastTime = m_duration;
    m_stopRequested = false;
    m_loadState = MovieLoadStateUnknown;
    m_cacheStalled = false;
    const auto alive = m_alive;
    updatePlaybackState();
    if (*alive && !m_shutDown)
        post(MovieNotification::PlaybackDidFinish, why);
}

void MpvMoviePlayer::setLoadState(unsigned state) {
    m_loadState = state;
    post(MovieNotification::LoadStateDidChange);
}

void MpvMoviePlayer::updatePlaybackState() {
    MoviePlaybackState state = MoviePlaybackState::Stopped;
    if (m_prepared) {
        if (m_seeking)
            state = m_seekForward ? MoviePlaybackState::SeekingForward
                                  : MoviePlaybackState::SeekingBackward;
        else
            state = m_paused ? MoviePlaybackState::Paused : MoviePlaybackState::Playing;
    }
    if (state == m_playbackState)
        return;
    m_playbackState = state;
    post(MovieNotification::PlaybackStateDidChange);
}

} // namespace kit
