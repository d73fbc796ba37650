// RAII owners for the FFmpeg contexts the media tools use, and opening an input with the
// project's request rules (headers, protocol whitelist, TLS verification, I/O time-out).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
}

namespace kit::ff {

// Also frees the rules openInput() gave the context for its nested opens.
struct InputCloser {
    void operator()(AVFormatContext* c) const;
};
struct OutputCloser {
    void operator()(AVFormatContext* c) const;
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct GraphCloser {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
// Closes the file's I/O context too; the trailer is the owner's business.
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameCloser>;
using Packet = std::unique_ptr<AVPacket, PacketCloser>;
using Graph = std::unique_ptr<AVFilterGraph, GraphCloser>;

QString errorText(int code);

struct OpenOptions {
    QList<QPair<QByteArray, QByteArray>> headers;
    QString tlsCaFile;
    bool tlsVerify = true;
    // Polled during blocking I/O; true aborts it.
    AVIOInterruptCB interrupt{nullptr, nullptr};
};

// The protocols an input and the opens it makes may use: `file` only for a local input.
const char* protocolWhitelist(bool localInput);

// Opens `url` (http, https, a file URL or a local path) and reads its stream information.
// Every open the demuxer makes by itself (variant playlists, keys, segments) gets the same TLS
// rules as the first. Only http(s), tls, tcp and crypto may be used, and `file` only when `url`
// itself is local: a playlist from the network never reads this machine's files.
Input openInput(const QString& url, const OpenOptions& options, QString* error);

// The input's start time in seconds (0 when unknown): positions given by the player count from it.
double startSeconds(const AVFormatContext* input);

// A decoder for `stream`, opened with its parameters.
Codec openDecoder(const AVStream* stream, QString* error);

} // namespace kit::ff
