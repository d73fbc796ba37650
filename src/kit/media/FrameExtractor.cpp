// Exact-time frame extraction with FFmpeg.
#include "kit/media/FrameExtractor.h"

#include "kit/media/FfmpegHandles.h"

#include <cmath>

extern "C" {
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace kit {

// Decodes single pictures from a video at requested times. The constructor opens the input, picks
// a video stream and opens its decoder, dropping the input if a later step fails; a non-null
// decoder is thus the open flag that the readers test first. frameAt() seeks, decodes forward and
// converts the chosen frame with toImage(), which keeps its scaler between calls. Read position,
// decoder and scaler are shared state, so calls to frameAt() must not overlap.
struct FrameExtractor::State {
    ff::Input input;
    ff::Codec decoder;
    int stream = -1;
    QString error;
    SwsContext* sws = nullptr;
    ~State() { sws_freeContext(sws); }

    QImage toImage(const AVFrame* f) {
        // The cached scaler is reused while size and pixel format stay the same, and replaced
        // otherwise. Source and target sizes are equal, so only the pixel format changes.
        sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), f->width,
                                   f->height, AV_PIX_FMT_RGB0, SWS_BICUBIC, nullptr, nullptr,
                                   nullptr);
        if (!sws)
            return {};
        // RGBX8888 has the byte order of RGB0 (red, green, blue, unused), so the scaler can write
        // straight into the image's memory.
        QImage image(f->width, f->height, QImage::Format_RGBX8888);
        uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        return image;
    }
};

FrameExtractor::FrameExtractor(const QString& path) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.input = ff::openInput(path, {}, &s.error);
    if (!s.input)
        return;
    s.stream = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.stream < 0) {
        s.error = QStringLiteral("no video stream");
        s.input.reset();
        return;
    }
    s.decoder = ff::openDecoder(s.input->streams[s.stream], &s.error);
    if (!s.decoder)
        s.input.reset();
}

FrameExtractor::~FrameExtractor() = default;

bool FrameExtractor::isOpen() const {
    return m_state->decoder != nullptr;
}

QString FrameExtractor::error() const {
    return m_state->error;
}

double FrameExtractor::duration() const {
    if (!isOpen() || m_state->input->duration == AV_NOPTS_VALUE)
        return 0;
    return double(m_state->input->duration) / AV_TIME_BASE;
}

double FrameExtractor::rotation() const {
    if (!isOpen())
        return 0;
    const auto* matrix = reinterpret_cast<const int32_t*>(av_stream_get_side_data(
        m_state->input->streams[m_state->stream], AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    // FFmpeg reports the matrix's angle counter-clockwise; the minus sign makes it clockwise. A
    // singular matrix gives NaN, which counts as no rotation.
    const double degrees = -av_display_rotation_get(matrix);
    return std::isnan(degrees) ? 0 : degrees;
}

QSize FrameExtractor::size() const {
    if (!isOpen())
        return {};
    const AVCodecParameters* p = m_state->input->streams[m_state->stream]->codecpar;
    // The stored size, before rotation: a 1920x1080 stream with a quarter turn still reports
    // 1920x1080.
    return QSize(p->width, p->height);
}

QImage FrameExtractor::frameAt(double seconds) {
    if (!isOpen())
        return {};
    State& s = *m_state;
    const AVStream* st = s.input->streams[s.stream];
    const double zero = ff::startSeconds(s.input.get());
    // Stream timestamps include the start offset: with a start of 0.5 s, a request for 2 s and a
    // time base of 1/1000, the target is 2500. Negative times count as 0.
    const auto target = int64_t((zero + std::max(0.0, seconds)) / av_q2d(st->time_base));
    // Decoding has to begin at a keyframe, so the seek goes to one at or before the target; if it
    // fails, timestamp 0 is tried.
    if (av_seek_frame(s.input.get(), s.stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(s.input.get(), s.stream, 0, AVSEEK_FLAG_BACKWARD);
    // Drops frames left from the previous call and ends its draining; a drained decoder takes no
    // packets until it is flushed.
    avcodec_flush_buffers(s.decoder.get());

    ff::Packet packet(av_packet_alloc());
    ff::Frame frame(av_frame_alloc());
    ff::Frame kept(av_frame_alloc());
    bool haveKept = false;
    bool draining = false;
    for (;;) {
        if (!draining) {
            const int rc = av_read_frame(s.input.get(), packet.get());
            if (rc < 0) {
                draining = true;
                // The null packet makes the decoder release the frames it still holds back; from
                // now on the loop only receives.
                avcodec_send_packet(s.decoder.get(), nullptr);
            } else {
                if (packet->stream_index == s.stream)
                    avcodec_send_packet(s.decoder.get(), packet.get());
                av_packet_unref(packet.get());
            }
        }
        for (;;) {
            const int rc = avcodec_receive_frame(s.decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN))
                break;
            if (rc < 0)
                return haveKept ? s.toImage(kept.get()) : QImage();
            const int64_t pts = frame->best_effort_timestamp;
            // With target 2500 and frames at 2480 and 2520, 2480 is kept and returned when 2520
            // arrives. A frame at exactly 2500 would replace it.
            if (pts != AV_NOPTS_VALUE && pts > target && haveKept)
                return s.toImage(kept.get());
            // av_frame_move_ref() overwrites its destination without releasing it, so the older
            // picture would leak without this.
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            haveKept = true;
            if (pts != AV_NOPTS_VALUE && pts > target)
                return s.toImage(kept.get()); // the first frame comes after the target
        }
    }
}

} // namespace kit
