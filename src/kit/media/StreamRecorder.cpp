// Stream copy of a stretch of a stream into a container file, on a thread of its own.
#include "kit/media/StreamRecorder.h"

#include "kit/media/FfmpegHandles.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kit {

namespace {
// How far before the start position the reader seeks, so that it finds the keyframe at or
// before it (an HLS reader seeks to the first keyframe after the target).
constexpr double kLookbackSeconds = 10.0;
// How far the reader may run ahead of where playback would be.
constexpr double kHeadroomSeconds = 3.0;
constexpr double kEpsilon = 1e-3;
// How long stop() waits for the reader before it cuts the reader's I/O off. The reader keeps a
// few seconds ahead of playback, so it normally holds the end already; one that does not is
// stuck in a request (a stalled segment), and the caller (the main thread) must not wait for
// the request's own time-out.
constexpr auto kStopBound = std::chrono::milliseconds(1500);
// A jump of the video's times larger than this means the reader skipped part of the stream
// (FFmpeg's HLS reader passes over a segment it cannot fetch).
constexpr double kGapSeconds = 1.5;
} // namespace

struct StreamRecorder::State {
    std::mutex mutex; // guards everything below but the thread and abortIo
    std::condition_variable changed;
    bool running = false;
    std::optional<double> until;
    double position = 0;    // where playback is
    double readSeconds = 0; // stream position of the last anchor packet the reader took
    bool cancelled = false;
    QString error;

    std::mutex joinMutex; // guards thread
    std::thread thread;
    std::thread::id threadId; // the reader's, under `mutex`
    std::atomic<bool> abortIo{false};

    void run(StreamRecorder::Input input, double from, QString path);
    void fail(const QString& text) {
        std::lock_guard lock(mutex);
        error = text;
        qWarning().noquote() << "recorder:" << text;
    }
};

StreamRecorder::StreamRecorder() : m_state(std::make_shared<State>()) {}

StreamRecorder::~StreamRecorder() {
    cancel();
}

bool StreamRecorder::start(const Input& input, double fromSeconds, const QString& path,
                           QString* error) {
    // The running recording's error stays as it is.
    auto refuse = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    std::lock_guard joinLock(m_state->joinMutex);
    if (isRecording())
        return refuse(QStringLiteral("a recording is running"));
    if (path.isEmpty())
        return refuse(QStringLiteral("the file name is empty"));
    if (!av_guess_format(nullptr, path.toUtf8().constData(), nullptr))
        return refuse(QStringLiteral("no container for %1").arg(path));
    if (m_state->thread.joinable())
        m_state->thread.join(); // a finished earlier recording
    {
        std::lock_guard lock(m_state->mutex);
        m_state->running = true;
        m_state->until.reset();
        m_state->position = fromSeconds;
        m_state->readSeconds = 0;
        m_state->cancelled = false;
        m_state->error.clear();
    }
    m_state->abortIo = false;
    m_state->thread = std::thread([state = m_state, input, fromSeconds, path] {
        state->run(input, std::max(0.0, fromSeconds), path);
    });
    return true;
}

void StreamRecorder::advance(double seconds) {
    std::lock_guard lock(m_state->mutex);
    if (seconds > m_state->position) {
        m_state->position = seconds;
        m_state->changed.notify_all();
    }
}

void StreamRecorder::stop(double untilSeconds) {
    {
        std::unique_lock lock(m_state->mutex);
        if (m_state->running && !m_state->until)
            m_state->until = untilSeconds;
        m_state->changed.notify_all();
        if (m_state->running && m_state->threadId != std::this_thread::get_id() &&
            !m_state->changed.wait_for(lock, kStopBound, [&] { return !m_state->running; }))
            m_state->abortIo = true; // the reader then fails, and the clip with it
    }
    std::lock_guard joinLock(m_state->joinMutex);
    if (m_state->thread.joinable() && m_state->thread.get_id() != std::this_thread::get_id())
        m_state->thread.join();
}

void StreamRecorder::cancel() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
        m_state->abortIo = true;
        if (m_state->running && !m_state->until)
            m_state->until = m_state->position;
        m_state->changed.notify_all();
    }
    stop(0);
}

bool StreamRecorder::isRecording() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

double StreamRecorder::readPosition() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->readSeconds;
}

QString StreamRecorder::lastError() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->error;
}

void StreamRecorder::State::run(StreamRecorder::Input in, double from, QString path) {
    {
        std::lock_guard lock(mutex);
        threadId = std::this_thread::get_id();
    }
    struct Finish { // whatever happens, isRecording() turns false when the thread is done
        State* s;
        ~Finish() {
            std::lock_guard lock(s->mutex);
            s->running = false;
            s->changed.notify_all();
        }
    } finish{this};

    ff::OpenOptions open;
    open.headers = in.headers;
    open.tlsCaFile = in.tlsCaFile;
    open.tlsVerify = in.tlsVerify;
    open.interrupt = {[](void* opaque) { return int(static_cast<State*>(opaque)->abortIo.load()); },
                      this};
    QString err;
    ff::Input input = ff::openInput(in.url, open, &err);
    if (!input)
        return fail(err);

    AVFormatContext* rawOut = nullptr;
    const QByteArray pathBytes = path.toUtf8();
    if (avformat_alloc_output_context2(&rawOut, nullptr, nullptr, pathBytes.constData()) < 0)
        return fail(QStringLiteral("no container for %1").arg(path));
    ff::Output output(rawOut);

    // Only the streams the container can hold (HLS carries timed metadata MP4 cannot).
    std::vector<int> map(input->nb_streams, -1);
    int anchor = -1; // the video stream whose keyframe starts the clip
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* s = input->streams[i];
        const AVMediaType type = s->codecpar->codec_type;
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) ||
            (s->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
            avformat_query_codec(output->oformat, s->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            continue;
        AVStream* o = avformat_new_stream(output.get(), nullptr);
        if (!o || avcodec_parameters_copy(o->codecpar, s->codecpar) < 0)
            return fail(QStringLiteral("cannot add an output stream"));
        o->codecpar->codec_tag = 0;
        o->time_base = s->time_base;
        // The display rotation travels beside the codec parameters: without it a picture filmed
        // upright would be shown sideways.
        size_t matrixSize = 0;
        if (const uint8_t* matrix =
                av_stream_get_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize)) {
            if (uint8_t* copy = av_stream_new_side_data(o, AV_PKT_DATA_DISPLAYMATRIX, matrixSize))
                std::memcpy(copy, matrix, matrixSize);
        }
        map[i] = o->index;
        if (type == AVMEDIA_TYPE_VIDEO && anchor < 0)
            anchor = int(i);
    }
    if (output->nb_streams == 0)
        return fail(QStringLiteral("no stream the container can hold"));
    if (!(output->oformat->flags & AVFMT_NOFILE)) {
        if (const int rc = avio_open(&output->pb, pathBytes.constData(), AVIO_FLAG_WRITE); rc < 0)
            return fail(QStringLiteral("cannot open %1: %2").arg(path, ff::errorText(rc)));
    }
    if (const int rc = avformat_write_header(output.get(), nullptr); rc < 0)
        return fail(QStringLiteral("cannot write the header: %1").arg(ff::errorText(rc)));

    const double zero = ff::startSeconds(input.get());
    if (from - kLookbackSeconds > 0) {
        const auto target = int64_t((zero + from - kLookbackSeconds) * AV_TIME_BASE);
        avformat_seek_file(input.get(), -1, INT64_MIN, target, target, 0);
    }

    auto seconds = [&](const AVPacket* p) {
        const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        return ts * av_q2d(input->streams[p->stream_index]->time_base) - zero;
    };
    // How much later than the stream's start its video starts (the audio usually leads by the
    // encoder's delay, 23 ms for AAC). A player may count positions from either start: a
    // keyframe shown at `from` counted from the video's start lies up to this much later in
    // stream time, and is still the clip's start.
    double videoLead = 0;
    if (anchor >= 0 && input->streams[anchor]->start_time != AV_NOPTS_VALUE)
        videoLead = std::max(0.0, input->streams[anchor]->start_time *
                                          av_q2d(input->streams[anchor]->time_base) -
                                      zero);

    std::vector<int64_t> offset(input->nb_streams, AV_NOPTS_VALUE);
    std::vector<int64_t> lastDts(input->nb_streams, INT64_MIN);
    bool writeFailed = false;
    auto write = [&](AVPacket* p) {
        const int i = p->stream_index;
        if (p->dts == AV_NOPTS_VALUE)
            p->dts = p->pts;
        if (p->pts == AV_NOPTS_VALUE)
            p->pts = p->dts;
        // Each stream starts at 0; a repeated or backward time would make the muxer fail.
        if (offset[i] == AV_NOPTS_VALUE)
            offset[i] = p->dts;
        p->pts -= offset[i];
        p->dts -= offset[i];
        if (p->dts <= lastDts[i] || p->pts < 0)
            return;
        lastDts[i] = p->dts;
        AVStream* o = output->streams[map[i]];
        av_packet_rescale_ts(p, input->streams[i]->time_base, o->time_base);
        p->stream_index = o->index;
        p->pos = -1;
        if (const int rc = av_interleaved_write_frame(output.get(), p); rc < 0) {
            fail(QStringLiteral("cannot write a packet: %1").arg(ff::errorText(rc)));
            writeFailed = true;
        }
    };

    std::deque<ff::Packet> pending; // from the last keyframe at or before `from`
    std::deque<ff::Packet> ahead;   // read, not yet played
    bool haveKey = anchor < 0;
    bool committed = false;
    double keyTime = from;
    auto commit = [&] {
        committed = true;
        for (auto& p : pending)
            if (seconds(p.get()) + kEpsilon >= keyTime)
                ahead.push_back(std::move(p));
        pending.clear();
    };
    // Writes what playback has passed, or everything before the end once it is known.
    auto flush = [&](bool all) {
        double limit;
        {
            std::lock_guard lock(mutex);
            limit = until ? *until : position;
        }
        while (!ahead.empty() && !writeFailed) {
            const double t = seconds(ahead.front().get());
            if (t >= limit) {
                if (!all)
                    break;
            } else {
                write(ahead.front().get());
            }
            ahead.pop_front();
        }
    };

    ff::Packet packet(av_packet_alloc());
    bool reachedEnd = false;
    bool broken = false;    // part of the stretch could not be read
    double lastAnchor = -1; // time of the last anchor packet read
    while (!writeFailed) {
        std::optional<double> end;
        {
            std::lock_guard lock(mutex);
            if (cancelled)
                break;
            end = until;
        }
        if (end && lastAnchor >= *end) {
            if (!committed && haveKey)
                commit();
            reachedEnd = true; // the end came while the reader waited for playback
            break;
        }
        if (const int rc = av_read_frame(input.get(), packet.get()); rc < 0) {
            bool dropped;
            {
                std::lock_guard lock(mutex);
                dropped = cancelled;
            }
            if (rc != AVERROR_EOF && !dropped) {
                fail(QStringLiteral("cannot read the stream: %1").arg(ff::errorText(rc)));
                broken = true;
                break;
            }
            if (!committed && haveKey)
                commit();
            break;
        }
        const int i = packet->stream_index;
        if (map[i] < 0 || (packet->pts == AV_NOPTS_VALUE && packet->dts == AV_NOPTS_VALUE)) {
            av_packet_unref(packet.get());
            continue;
        }
        const double t = seconds(packet.get());
        const bool isAnchor = anchor < 0 || i == anchor;
        if (isAnchor) {
            std::lock_guard lock(mutex);
            readSeconds = std::max(readSeconds, t);
        }
        if (anchor >= 0 && i == anchor) {
            if (committed && lastAnchor >= 0 && t > lastAnchor + kGapSeconds) {
                fail(QStringLiteral("part of the stream is missing after %1 s").arg(lastAnchor));
                av_packet_unref(packet.get());
                broken = true;
                break;
            }
            lastAnchor = std::max(lastAnchor, t);
        }
        if (!committed) {
            if (anchor >= 0 && i == anchor && (packet->flags & AV_PKT_FLAG_KEY) &&
                (t <= from + videoLead + kEpsilon || !haveKey)) {
                pending.clear();
                haveKey = true;
                keyTime = t;
            }
            if (!haveKey || (anchor < 0 && t + kEpsilon < from)) {
                av_packet_unref(packet.get());
                continue;
            }
            pending.emplace_back(av_packet_clone(packet.get()));
            av_packet_unref(packet.get());
            if (isAnchor && t > from + videoLead + kEpsilon)
                commit();
        } else {
            if (t + kEpsilon >= keyTime)
                ahead.emplace_back(av_packet_clone(packet.get()));
            av_packet_unref(packet.get());
        }
        flush(false);
        if (end && isAnchor && t >= *end) {
            reachedEnd = true;
            break;
        }
        // Stay near playback until the end is known.
        std::unique_lock lock(mutex);
        while (!until && !cancelled && t > std::max(position, from) + kHeadroomSeconds) {
            lock.unlock();
            flush(false);
            lock.lock();
            changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    if (broken || writeFailed) {
        // A clip without its whole stretch is no clip: nothing is left behind.
        output.reset();
        QFile::remove(path);
        return;
    }
    if (!reachedEnd) {
        // The input ended first (or a cancel): wait for the end so that nothing unplayed is
        // written, then write what remains before it.
        std::unique_lock lock(mutex);
        while (!until && !cancelled) {
            lock.unlock();
            flush(false);
            lock.lock();
            changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    flush(true);
    if (writeFailed) {
        output.reset();
        QFile::remove(path);
        return;
    }
    if (const int rc = av_write_trailer(output.get()); rc < 0) {
        fail(QStringLiteral("cannot write the trailer: %1").arg(ff::errorText(rc)));
        output.reset();
        QFile::remove(path);
    }
}

} // namespace kit
