/*
 * Opens a URL with libavformat, picks its best video stream and feeds that stream's packets to a
 * libavcodec decoder, counting frames and errors and tracking the lowest and highest timestamps. A
 * failed step before decoding returns early with opened still false, so callers check that before
 * trusting the counts.
 */
#include "DecodedMedia.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

Decoded decodeAll(const QString& url, const QString& referer) {
    Decoded out;
    av_log_set_level(AV_LOG_ERROR);
    AVDictionary* options = nullptr;
    if (!referer.isEmpty())
        av_dict_set(&options, "headers", ("Referer: " + referer + "\r\n").toUtf8().constData(), 0);
    AVFormatContext* fmt = nullptr;
    const int rc = avformat_open_input(&fmt, url.toUtf8().constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return out;
    // Made after the check on rc: a failed avformat_open_input has already freed the context.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> fmtGuard(
        fmt, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(fmt, nullptr) < 0)
        return out;
    out.streams = static_cast<int>(fmt->nb_streams);
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return out;
    const AVCodecParameters* par = fmt->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(ctx.get(), par);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return out;
    out.opened = true;
    const AVRational tb = fmt->streams[stream]->time_base;
    int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
        while (avcodec_receive_frame(ctx.get(), frame) == 0) {
            ++out.frames;
            const int64_t ts = frame->best_effort_timestamp;
            if (ts != AV_NOPTS_VALUE) {
                if (first == AV_NOPTS_VALUE || ts < first)
                    first = ts;
                if (last == AV_NOPTS_VALUE || ts > last)
                    last = ts;
            }
            if (frame->decode_error_flags)
                ++out.errors;
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(ctx.get(), pkt) < 0)
            ++out.errors;
        av_packet_unref(pkt);
        drain();
    }
    // A null packet puts the decoder into draining, so it hands over the frames it still holds
    // back; without it the last ones would be missing from the count.
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    if (first != AV_NOPTS_VALUE && out.frames > 1) {
        // The timestamps span one frame too few, so the average gap is added for the last frame:
        // 50 frames at 25 per second span 1.96 s, the gap is 1.96 / 49 = 0.04, and seconds becomes
        // 2.0.
        const double frameSeconds = (last - first) * av_q2d(tb) / (out.frames - 1);
        out.seconds = (last - first) * av_q2d(tb) + frameSeconds;
    }
    return out;
}
