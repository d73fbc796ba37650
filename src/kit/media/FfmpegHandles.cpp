// FFmpeg handle owners and input opening.
#include "kit/media/FfmpegHandles.h"

#include "kit/media/MoviePlayerOptions.h"

#include <QUrl>

#include <mutex>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace kit::ff {

// Opens media inputs and decoders and frees what FFmpeg allocated for them. openInput() chooses
// the target from the URL's scheme, stores a NestedRules in the context's `opaque`, installs
// nestedOpen() as its `io_open`, then opens and probes the input. The rules must be deleted
// exactly once: by openInput() when the open itself fails, otherwise by InputCloser. Failures in
// openInput() and openDecoder() give an empty handle, with a text in `error` when the caller
// passed one.
void OutputCloser::operator()(AVFormatContext* c) const {
    if (c && c->oformat && !(c->oformat->flags & AVFMT_NOFILE))
        avio_closep(&c->pb);
    avformat_free_context(c);
}

namespace {

// What every nested open of an input is given; owned by the format context (its `opaque`).
struct NestedRules {
    // The context's own `io_open`, saved before it is replaced, so that nestedOpen() can hand over
    // to it instead of calling itself.
    int (*defaultOpen)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);
    bool tlsVerify = true;
    QByteArray tlsCaFile;
};

// FFmpeg's HLS reader passes on only a few of the first open's options (headers, user agent,
// time-out), not the TLS ones: without this the keys and segments would go unverified.
int nestedOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
               AVDictionary** options) {
    const auto* rules = static_cast<const NestedRules*>(s->opaque);
    AVDictionary* local = nullptr;
    // FFmpeg may pass no dictionary; the local one then carries the TLS entries and is freed
    // below. Otherwise `local` stays null, and the caller's dictionary remains the caller's to
    // free.
    AVDictionary** dict = options ? options : &local;
    av_dict_set(dict, "tls_verify", rules->tlsVerify ? "1" : "0", 0);
    if (!rules->tlsCaFile.isEmpty())
        av_dict_set(dict, "ca_file", rules->tlsCaFile.constData(), 0);
    const int rc = rules->defaultOpen(s, pb, url, flags, dict);
    av_dict_free(&local);
    return rc;
}

} // namespace

void InputCloser::operator()(AVFormatContext* c) const {
    // Read before closing, which frees the context. A context held by an Input must therefore have
    // either a NestedRules or null in `opaque`.
    auto* rules = c ? static_cast<NestedRules*>(c->opaque) : nullptr;
    avformat_close_input(&c);
    delete rules;
}

QString errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // FFmpeg writes a generic text even for a code it does not know.
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

const char* protocolWhitelist(bool localInput) {
    return localInput ? "file,crypto,http,https,tcp,tls" : "http,https,tcp,tls,crypto";
}

Input openInput(const QString& url, const OpenOptions& options, QString* error) {
    // FFmpeg's informational lines (every segment opened) would flood the console.
    static std::once_flag quiet;
    // The log level is process-wide; one already at errors only, or quieter, is kept.
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    });
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    QByteArray target;
    bool local = true;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        target = url.toUtf8();
        local = false;
    } else if (scheme == QLatin1String("file")) {
        target = parsed.toLocalFile().toUtf8();
    } else if (scheme.isEmpty() && url.startsWith(QLatin1Char('/'))) {
        target = url.toUtf8();
    } else {
        // A relative path such as clip.mp4 ends here too: its scheme is empty, but it has no
        // leading slash.
        if (error)
            *error = QStringLiteral("unsupported input: %1").arg(url);
        return {};
    }

    // Allocated here and not by avformat_open_input(), so that the interrupt callback and
    // nestedOpen() are in place before the first open.
    AVFormatContext* raw = avformat_alloc_context();
    raw->interrupt_callback = options.interrupt;
    auto* rules = new NestedRules{raw->io_open, options.tlsVerify, options.tlsCaFile.toUtf8()};
    raw->opaque = rules;
    raw->io_open = nestedOpen;
    AVDictionary* dict = nullptr;
    av_dict_set(&dict, "protocol_whitelist", protocolWhitelist(local), 0);
    const QByteArray headers = headerBlock(options.headers);
    if (!headers.isEmpty())
        av_dict_set(&dict, "headers", headers.constData(), 0);
    av_dict_set(&dict, "tls_verify", options.tlsVerify ? "1" : "0", 0);
    if (!options.tlsCaFile.isEmpty())
        av_dict_set(&dict, "ca_file", options.tlsCaFile.toUtf8().constData(), 0);
    // 15,000,000 microseconds are 15 seconds.
    av_dict_set(&dict, "rw_timeout", "15000000", 0); // microseconds
    const int rc = avformat_open_input(&raw, target.constData(), nullptr, &dict);
    av_dict_free(&dict);
    if (rc < 0) {
        delete rules; // the context is gone already
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(url, errorText(rc));
        return {};
    }
    // From here the handle owns context and rules, so the failing return below frees both.
    Input input(raw);
    if (const int info = avformat_find_stream_info(raw, nullptr); info < 0) {
        if (error)
            *error = QStringLiteral("no stream information: %1").arg(errorText(info));
        return {};
    }
    return input;
}

double startSeconds(const AVFormatContext* input) {
    // FFmpeg counts this in microseconds: a start_time of 1400000 gives 1.4.
    return input->start_time == AV_NOPTS_VALUE ? 0.0 : double(input->start_time) / AV_TIME_BASE;
}

Codec openDecoder(const AVStream* stream, QString* error) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        if (error)
            *error = QStringLiteral("no decoder");
        return {};
    }
    Codec ctx(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(ctx.get(), stream->codecpar);
    // Packets reach the decoder with timestamps in the stream's units, so it has to know that
    // unit.
    ctx->pkt_timebase = stream->time_base;
    if (const int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0) {
        if (error)
            *error = QStringLiteral("cannot open decoder: %1").arg(errorText(rc));
        return {};
    }
    return ctx;
}

} // namespace kit::ff
