// Animated GIF from a video with FFmpeg's filters and GIF encoder.
#include "kit/media/GifWriter.h"

#include "kit/media/FfmpegHandles.h"

#include <QFile>

#include <cmath>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace kit {

namespace {

struct Job {
    QString* error;
    bool fail(const QString& text) {
        if (error)
            *error = text;
        return false;
    }
};

// Hundredths of a second at which frame `k` starts; rounding absolute times (not each delay)
// keeps the sum of the delays equal to the clip's length.
int64_t hundredths(int64_t k, double fps) {
    return std::llround(double(k) * 100.0 / fps);
}

} // namespace

bool GifWriter::write(const QString& videoPath, const QString& gifPath, const GifOptions& options,
                      QString* error) {
    Job job{error};
    if (!(options.framesPerSecond > 0) || options.framesPerSecond > 100)
        return job.fail(QStringLiteral("frame rate out of range"));
    QString err;
    ff::Input input = ff::openInput(videoPath, {}, &err);
    if (!input)
        return job.fail(err);
    const int vs = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vs < 0)
        return job.fail(QStringLiteral("no video stream"));
    AVStream* stream = input->streams[vs];
    ff::Codec decoder = ff::openDecoder(stream, &err);
    if (!decoder)
        return job.fail(err);

    int width = decoder->width, height = decoder->height;
    if (options.width > 0) {
        height = int(std::lround(double(height) * options.width / width));
        width = options.width;
    } else if (options.scale > 0 && options.scale != 1.0) {
        width = int(std::lround(width * options.scale));
        height = int(std::lround(height * options.scale));
    }
    width = std::max(1, width);
    height = std::max(1, height);

    // Filters: times from 0, the frame rate, the size, then one palette for the whole clip.
    ff::Graph graph(avfilter_graph_alloc());
    const AVRational tb = stream->time_base;
    const AVRational sar =
        decoder->sample_aspect_ratio.num ? decoder->sample_aspect_ratio : AVRational{1, 1};
    const QByteArray srcArgs = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:"
                                              "pixel_aspect=%6/%7")
                                   .arg(decoder->width)
                                   .arg(decoder->height)
                                   .arg(int(decoder->pix_fmt))
                                   .arg(tb.num)
                                   .arg(tb.den)
                                   .arg(sar.num)
                                   .arg(sar.den)
                                   .toLatin1();
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in",
                                     srcArgs.constData(), nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph.get()) < 0)
        return job.fail(QStringLiteral("cannot build the filters"));
    const enum AVPixelFormat pal8[] = {AV_PIX_FMT_PAL8, AV_PIX_FMT_NONE};
    av_opt_set_int_list(sink, "pix_fmts", pal8, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    const QByteArray description =
        QStringLiteral("fps=fps=%1,scale=%2:%3:flags=lanczos,split[a][b];"
                       "[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=bayer")
            .arg(options.framesPerSecond, 0, 'g', 10)
            .arg(width)
            .arg(height)
            .toLatin1();
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    int rc =
        avfilter_graph_parse_ptr(graph.get(), description.constData(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (rc < 0 || avfilter_graph_config(graph.get(), nullptr) < 0)
        return job.fail(QStringLiteral("cannot configure the filters"));

    // Encoder and muxer, written beside the target and renamed when complete.
    const QString partPath = gifPath + QStringLiteral(".part");
    const QByteArray partBytes = partPath.toUtf8();
    AVFormatContext* rawOut = nullptr;
    if (avformat_alloc_output_context2(&rawOut, nullptr, "gif", partBytes.constData()) < 0)
        return job.fail(QStringLiteral("no GIF muxer"));
    ff::Output output(rawOut);
    const AVCodec* gif = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!gif)
        return job.fail(QStringLiteral("no GIF encoder"));
    ff::Codec encoder(avcodec_alloc_context3(gif));
    encoder->width = av_buffersink_get_w(sink);
    encoder->height = av_buffersink_get_h(sink);
    encoder->pix_fmt = AV_PIX_FMT_PAL8;
    encoder->time_base = {1, 100};
    if (avcodec_open2(encoder.get(), gif, nullptr) < 0)
        return job.fail(QStringLiteral("cannot open the GIF encoder"));
    AVStream* out = avformat_new_stream(output.get(), nullptr);
    avcodec_parameters_from_context(out->codecpar, encoder.get());
    out->time_base = {1, 100};
    if (avio_open(&output->pb, partBytes.constData(), AVIO_FLAG_WRITE) < 0)
        return job.fail(QStringLiteral("cannot write %1").arg(partPath));
    AVDictionary* muxOptions = nullptr;
    av_dict_set(&muxOptions, "loop", "0", 0); // for ever
    rc = avformat_write_header(output.get(), &muxOptions);
    av_dict_free(&muxOptions);
    auto discard = [&](const QString& text) {
        output.reset();
        QFile::remove(partPath);
        return job.fail(text);
    };
    if (rc < 0)
        return discard(QStringLiteral("cannot write the GIF header"));

    ff::Packet packet(av_packet_alloc());
    ff::Frame frame(av_frame_alloc());
    ff::Frame filtered(av_frame_alloc());
    int64_t frames = 0;
    bool writeFailed = false;

    auto drainEncoder = [&] {
        while (avcodec_receive_packet(encoder.get(), packet.get()) >= 0) {
            av_packet_rescale_ts(packet.get(), encoder->time_base, out->time_base);
            packet->stream_index = out->index;
            if (av_interleaved_write_frame(output.get(), packet.get()) < 0)
                writeFailed = true;
        }
    };
    auto drainFilters = [&] {
        while (av_buffersink_get_frame(sink, filtered.get()) >= 0) {
            filtered->pts = hundredths(frames++, options.framesPerSecond);
            filtered->pict_type = AV_PICTURE_TYPE_NONE;
            avcodec_send_frame(encoder.get(), filtered.get());
            av_frame_unref(filtered.get());
            drainEncoder();
        }
    };
    // Times count from the first frame; the end is the last frame's end, so that the frame
    // rate filter fills the whole length.
    int64_t firstPts = AV_NOPTS_VALUE;
    int64_t endPts = 0;
    auto drainDecoder = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) {
                av_frame_unref(frame.get());
                continue;
            }
            if (firstPts == AV_NOPTS_VALUE)
                firstPts = pts;
            frame->pts = pts - firstPts;
            endPts = std::max(endPts, frame->pts + std::max<int64_t>(frame->pkt_duration, 0));
            if (av_buffersrc_add_frame_flags(src, frame.get(), 0) < 0)
                writeFailed = true; // the filters refused the frame: no sound GIF can follow
            av_frame_unref(frame.get());
            drainFilters();
        }
    };

    while (!writeFailed && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == vs)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        drainDecoder();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drainDecoder();
    av_buffersrc_close(src, endPts, 0); // palettegen speaks only at the end
    drainFilters();
    avcodec_send_frame(encoder.get(), nullptr);
    drainEncoder();

    if (writeFailed)
        return discard(QStringLiteral("cannot write a GIF frame"));
    if (frames == 0)
        return discard(QStringLiteral("no frame could be decoded"));
    // The muxer gives the last frame the delay of the one before; make the total exact.
    av_opt_set_int(output->priv_data, "final_delay",
                   hundredths(frames, options.framesPerSecond) -
                       hundredths(frames - 1, options.framesPerSecond),
                   0);
    if (av_write_trailer(output.get()) < 0)
        return discard(QStringLiteral("cannot finish the GIF"));
    output.reset();
    QFile::remove(gifPath);
    if (!QFile::rename(partPath, gifPath)) {
        QFile::remove(partPath);
        return job.fail(QStringLiteral("cannot move the GIF into place"));
    }
    return true;
}

} // namespace kit
