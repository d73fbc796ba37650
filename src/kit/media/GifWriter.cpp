// Animated GIF from a video with FFmpeg's filters and GIF encoder, in two passes over the file:
// the first makes one palette for the whole clip, the second maps every frame to it and encodes
// it at once, so memory stays the same whatever the clip's length.
#include "kit/media/GifWriter.h"

#include "kit/media/FfmpegHandles.h"

#include <QFile>

#include <cmath>
#include <functional>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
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

// The video stream of a file with its decoder.
struct Source {
    ff::Input input;
    int stream = -1;
    ff::Codec decoder;

    bool open(const QString& path, QString* error) {
        input = ff::openInput(path, {}, error);
        if (!input)
            return false;
        stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0) {
            *error = QStringLiteral("no video stream");
            return false;
        }
        decoder = ff::openDecoder(input->streams[stream], error);
        return decoder != nullptr;
    }
    const AVStream* videoStream() const { return input->streams[stream]; }

    // Clockwise quarter turns (0 to 3) that stand the picture upright, read from the display
    // matrix as FFmpeg's own tool and the player read it.
    int quarterTurns() const {
        const auto* matrix = reinterpret_cast<const int32_t*>(
            av_stream_get_side_data(videoStream(), AV_PKT_DATA_DISPLAYMATRIX, nullptr));
        if (!matrix)
            return 0;
        const double degrees = -av_display_rotation_get(matrix);
        if (std::isnan(degrees))
            return 0;
        return int(((std::lround(degrees / 90.0) % 4) + 4) % 4);
    }

    // Sends every frame, its time counted from the first frame, to `src` and calls `drain` after
    // each; then closes `src` at the end of the last frame, so that the frame rate filter fills
    // the whole length. With `limitSeconds` above 0, frames from there on are left out and the
    // source closes there. False when the filters refuse a frame.
    bool feed(AVFilterContext* src, const std::function<bool()>& drain, double limitSeconds = 0) {
        ff::Packet packet(av_packet_alloc());
        ff::Frame frame(av_frame_alloc());
        const AVRational tb = videoStream()->time_base;
        const int64_t limitPts = limitSeconds > 0 && tb.num > 0
                                     ? int64_t(std::ceil(limitSeconds * tb.den / tb.num))
                                     : INT64_MAX;
        int64_t firstPts = AV_NOPTS_VALUE;
        int64_t endPts = 0;
        bool ok = true;
        bool past = false;
        auto receive = [&] {
            while (ok && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
                const int64_t pts = frame->best_effort_timestamp;
                if (pts != AV_NOPTS_VALUE) {
                    if (firstPts == AV_NOPTS_VALUE)
                        firstPts = pts;
                    frame->pts = pts - firstPts;
                    if (frame->pts >= limitPts) {
                        past = true;
                    } else {
                        endPts = std::max(endPts,
                                          frame->pts + std::max<int64_t>(frame->pkt_duration, 0));
                        ok = av_buffersrc_add_frame_flags(src, frame.get(), 0) >= 0 && drain();
                    }
                }
                av_frame_unref(frame.get());
            }
        };
        while (ok && !past && av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index == stream)
                avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            receive();
        }
        if (!past) {
            avcodec_send_packet(decoder.get(), nullptr);
            receive();
        }
        if (!ok)
            return false;
        av_buffersrc_close(src, past ? limitPts : std::min(endPts, limitPts), 0);
        return drain();
    }
};

// A filter graph from the video's decoder (label "in") to a sink (label "out"); `palette`, when
// given, is a second source (label "pal") for one frame in `paletteFormat`.
struct Filters {
    ff::Graph graph{avfilter_graph_alloc()};
    AVFilterContext* src = nullptr;
    AVFilterContext* pal = nullptr;
    AVFilterContext* sink = nullptr;

    bool build(const Source& source, const QByteArray& description, bool pal8Out,
               const AVFrame* palette) {
        const AVCodecContext* d = source.decoder.get();
        const AVRational tb = source.videoStream()->time_base;
        const AVRational sar =
            d->sample_aspect_ratio.num ? d->sample_aspect_ratio : AVRational{1, 1};
        const QByteArray srcArgs = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:"
                                                  "pixel_aspect=%6/%7")
                                       .arg(d->width)
                                       .arg(d->height)
                                       .arg(int(d->pix_fmt))
                                       .arg(tb.num)
                                       .arg(tb.den)
                                       .arg(sar.num)
                                       .arg(sar.den)
                                       .toLatin1();
        if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in",
                                         srcArgs.constData(), nullptr, graph.get()) < 0 ||
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                         nullptr, graph.get()) < 0)
            return false;
        if (palette) {
            const QByteArray palArgs =
                QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=1/1")
                    .arg(palette->width)
                    .arg(palette->height)
                    .arg(palette->format)
                    .arg(tb.num)
                    .arg(tb.den)
                    .toLatin1();
            if (avfilter_graph_create_filter(&pal, avfilter_get_by_name("buffer"), "pal",
                                             palArgs.constData(), nullptr, graph.get()) < 0)
                return false;
        }
        if (pal8Out) {
            const enum AVPixelFormat pal8[] = {AV_PIX_FMT_PAL8, AV_PIX_FMT_NONE};
            av_opt_set_int_list(sink, "pix_fmts", pal8, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
        }
        AVFilterInOut* outputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src;
        if (pal) {
            outputs->next = avfilter_inout_alloc();
            outputs->next->name = av_strdup("pal");
            outputs->next->filter_ctx = pal;
        }
        AVFilterInOut* inputs = avfilter_inout_alloc();
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        const int rc = avfilter_graph_parse_ptr(graph.get(), description.constData(), &inputs,
                                                &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return rc >= 0 && avfilter_graph_config(graph.get(), nullptr) >= 0;
    }
};

} // namespace

bool GifWriter::write(const QString& videoPath, const QString& gifPath, const GifOptions& options,
                      QString* error) {
    Job job{error};
    if (!(options.framesPerSecond > 0) || options.framesPerSecond > 100)
        return job.fail(QStringLiteral("frame rate out of range"));
    QString err;
    Source first;
    if (!first.open(videoPath, &err))
        return job.fail(err);

    // The picture as shown: turned upright, then sized.
    const int turns = first.quarterTurns();
    int width = first.decoder->width, height = first.decoder->height;
    if (turns % 2)
        std::swap(width, height);
    if (options.width > 0) {
        height = int(std::lround(double(height) * options.width / width));
        width = options.width;
    } else if (options.scale > 0 && options.scale != 1.0) {
        width = int(std::lround(width * options.scale));
        height = int(std::lround(height * options.scale));
    }
    width = std::max(1, width);
    height = std::max(1, height);
    static const char* const kTurn[] = {"", "transpose=clock,", "hflip,vflip,",
                                        "transpose=cclock,"};
    const QString frames = QStringLiteral("[in]%1fps=fps=%2,scale=%3:%4:flags=lanczos")
                               .arg(QLatin1String(kTurn[turns]))
                               .arg(options.framesPerSecond, 0, 'g', 10)
                               .arg(width)
                               .arg(height);

    // A limit closes the sources half a frame past its last frame, so that rounding in the frame
    // rate filter cannot lose that frame; the encoder side drops anything beyond it.
    const double limitSeconds =
        options.maxFrames > 0 ? (options.maxFrames + 0.5) / options.framesPerSecond : 0;

    Source second;
    Filters mapFilters;
    if (options.maxFrames > 0) {
        // A bounded clip in one pass, as FFmpeg's own tool does it: the scaled frames wait in
        // the graph until the palette of them all is made (no second decode).
        second = std::move(first);
        if (!mapFilters.build(second,
                              (frames + QStringLiteral(",split[a][b];[a]palettegen=stats_mode=full"
                                                       "[p];[b][p]paletteuse=dither=bayer[out]"))
                                  .toLatin1(),
                              true, nullptr))
            return job.fail(QStringLiteral("cannot configure the filters"));
    } else {
        // Pass 1: one palette from every frame (palettegen keeps colour counts, not frames).
        Filters paletteFilters;
        if (!paletteFilters.build(
                first, (frames + QStringLiteral(",palettegen=stats_mode=full[out]")).toLatin1(),
                false, nullptr))
            return job.fail(QStringLiteral("cannot configure the filters"));
        ff::Frame palette(av_frame_alloc());
        bool havePalette = false;
        auto takePalette = [&] {
            ff::Frame out(av_frame_alloc());
            while (av_buffersink_get_frame(paletteFilters.sink, out.get()) >= 0) {
                av_frame_unref(palette.get());
                av_frame_move_ref(palette.get(), out.get());
                havePalette = true;
            }
            return true;
        };
        if (!first.feed(paletteFilters.src, takePalette))
            return job.fail(QStringLiteral("cannot write a GIF frame"));
        if (!havePalette)
            return job.fail(QStringLiteral("no frame could be decoded"));
        palette->pts = 0;
        first = Source();

        // Pass 2: the frames again, each mapped to the palette and encoded as it comes.
        if (!second.open(videoPath, &err))
            return job.fail(err);
        if (!mapFilters.build(
                second,
                (frames + QStringLiteral("[x];[x][pal]paletteuse=dither=bayer[out]")).toLatin1(),
                true, palette.get()) ||
            av_buffersrc_add_frame(mapFilters.pal, palette.get()) < 0 ||
            av_buffersrc_add_frame(mapFilters.pal, nullptr) < 0) // one palette for every frame
            return job.fail(QStringLiteral("cannot configure the filters"));
    }
    AVFilterContext* sink = mapFilters.sink;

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
    int rc = avformat_write_header(output.get(), &muxOptions);
    av_dict_free(&muxOptions);
    auto discard = [&](const QString& text) {
        output.reset();
        QFile::remove(partPath);
        return job.fail(text);
    };
    if (rc < 0)
        return discard(QStringLiteral("cannot write the GIF header"));

    ff::Packet packet(av_packet_alloc());
    ff::Frame filtered(av_frame_alloc());
    int64_t count = 0;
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
            if (options.maxFrames > 0 && count >= options.maxFrames) {
                av_frame_unref(filtered.get());
                continue;
            }
            filtered->pts = hundredths(count++, options.framesPerSecond);
            filtered->pict_type = AV_PICTURE_TYPE_NONE;
            avcodec_send_frame(encoder.get(), filtered.get());
            av_frame_unref(filtered.get());
            drainEncoder();
        }
        return !writeFailed;
    };
    const bool fed = second.feed(mapFilters.src, drainFilters, limitSeconds);
    avcodec_send_frame(encoder.get(), nullptr);
    drainEncoder();

    if (!fed || writeFailed)
        return discard(QStringLiteral("cannot write a GIF frame"));
    if (count == 0)
        return discard(QStringLiteral("no frame could be decoded"));
    // The muxer gives the last frame the delay of the one before; make the total exact.
    av_opt_set_int(output->priv_data, "final_delay",
                   hundredths(count, options.framesPerSecond) -
                       hundredths(count - 1, options.framesPerSecond),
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
