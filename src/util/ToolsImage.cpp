// Tools: plain-colour, circular and rescaled images, a video's still frame and the QR code.
#include "util/Tools.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTransform>

#include <qrencode.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>

namespace {

QImage canvas(const QSizeF& points, double scale) {
    const QSize pixels(std::max(0, int(std::ceil(points.width() * scale - 1e-6))),
                       std::max(0, int(std::ceil(points.height() * scale - 1e-6))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

QSizeF pointSize(const QImage& image) {
    return image.deviceIndependentSize();
}

// --- FFmpeg handles ---
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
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
struct SwsCloser {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// The first frame decoded at or after the key frame before `seconds`.
std::unique_ptr<AVFrame, FrameCloser> decodeFrameNear(AVFormatContext* input, int streamIndex,
                                                      AVCodecContext* codec, double seconds) {
    AVStream* stream = input->streams[streamIndex];
    const int64_t target = av_rescale_q(static_cast<int64_t>(seconds * AV_TIME_BASE),
                                        AV_TIME_BASE_Q, stream->time_base);
    if (av_seek_frame(input, streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(input, streamIndex, 0, AVSEEK_FLAG_BACKWARD);
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    bool draining = false;
    while (true) {
        const int got = avcodec_receive_frame(codec, frame.get());
        if (got == 0)
            return frame;
        if (got != AVERROR(EAGAIN) || draining)
            return nullptr;
        if (av_read_frame(input, packet.get()) < 0) {
            draining = true;
            avcodec_send_packet(codec, nullptr); // flush what the decoder holds
            continue;
        }
        if (packet->stream_index == streamIndex)
            avcodec_send_packet(codec, packet.get());
        av_packet_unref(packet.get());
    }
}

} // namespace

double Tools::mainScreenScale() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QScreen* screen = app ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->devicePixelRatio() : 1.0;
}

QImage Tools::createImageWithColor(const QColor& color) {
    return createImageWithColor(color, QSizeF(15, 15));
}

QImage Tools::createImageWithColor(const QColor& color, const QSizeF& size) {
    QImage image = canvas(size, 1);
    image.fill(color.isValid() ? color : QColor(Qt::transparent));
    return image;
}

QImage Tools::circleImageWithImage(const QImage& image, double borderWidth,
                                   const QColor& borderColor) {
    const QSizeF size = pointSize(image);
    const double b = borderWidth;
    QImage out = canvas(QSizeF(size.width() + 2 * b, size.height() + 2 * b), mainScreenScale());
    if (out.isNull())
        return out;
    const double r = (size.width() + 2 * b) / 2;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (borderColor.isValid() && borderColor.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(borderColor);
        painter.drawEllipse(QPointF(r, r), r, r);
    }
    QPainterPath clip;
    clip.addEllipse(QPointF(r, r), r - b, r - b);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(QPointF(b, b), size), image);
    return out;
}

QImage Tools::scaleToSize(const QImage& image, const QSizeF& size) {
    QImage out = canvas(size, mainScreenScale());
    if (out.isNull() || image.isNull())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    return out;
}

QImage Tools::scaleImage(const QImage& image, float scale) {
    const QSizeF size = pointSize(image) * static_cast<double>(scale);
    QImage out = canvas(size, 1);
    if (out.isNull() || image.isNull())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    return out;
}

QImage Tools::firstFrameWithVideoURL(const QUrl& url, const QSizeF& size) {
    const QString location = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (location.isEmpty())
        return {};
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, location.toUtf8().constData(), nullptr, nullptr) < 0)
        return {};
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return {};
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return {};
    AVStream* stream = input->streams[index];
    std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return {};
    // 3000 at a timescale of 600: five seconds in.
    auto frame = decodeFrameNear(input.get(), index, codec.get(), 5.0);
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return {};
    std::unique_ptr<SwsContext, SwsCloser> sws(sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws)
        return {};
    QImage picture(frame->width, frame->height, QImage::Format_RGB32);
    uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    // The display matrix turns the stored picture upright (counter-clockwise degrees).
    if (const auto* matrix = reinterpret_cast<const int32_t*>(
            av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
        const double rotation = -av_display_rotation_get(matrix);
        if (!std::isnan(rotation) && std::fmod(std::abs(rotation), 360.0) > 0.5)
            picture = picture.transformed(QTransform().rotate(rotation), Qt::SmoothTransformation);
    }
    if (size.width() > 0 && size.height() > 0 &&
        (picture.width() > size.width() || picture.height() > size.height()))
        picture = picture.scaled(QSize(int(size.width()), int(size.height())), Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    return picture;
}

QImage Tools::createQRCodeImageWithUrl(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(bytes.size(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                          0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};
    const int margin = 1;
    const int side = code->width + 2 * margin;
    QImage modules(side, side, QImage::Format_Grayscale8);
    modules.fill(255);
    for (int y = 0; y < code->width; ++y) {
        uchar* row = modules.scanLine(y + margin);
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                row[x + margin] = 0;
    }
    return createNonInterpolatedUIImageFormCIImage(modules, 200);
}

QImage Tools::createNonInterpolatedUIImageFormCIImage(const QImage& image, double size) {
    if (image.isNull() || size <= 0)
        return {};
    const QSize extent = image.size();
    const double s = std::min(size / extent.width(), size / extent.height());
    // The small epsilon keeps 23 * (200 / 23) at 200 rather than 199.999.
    const QSize pixels(int(extent.width() * s + 1e-6), int(extent.height() * s + 1e-6));
    if (pixels.isEmpty())
        return {};
    // Nearest-neighbour scaling: every source pixel (a QR module) stays a sharp square.
    return image.convertToFormat(QImage::Format_Grayscale8)
        .scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
