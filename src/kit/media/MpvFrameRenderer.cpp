// Software rendering of mpv frames into QImage.
#include "kit/media/MpvFrameRenderer.h"

#include <QtEndian>

#include <mpv/render.h>

namespace kit {

MpvFrameRenderer::MpvFrameRenderer(mpv_handle* mpv, std::function<void()> notify)
    : m_notify(std::move(notify)) {
    char api[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&m_context, mpv, params) < 0) {
        m_context = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(
        m_context, [](void* self) { static_cast<MpvFrameRenderer*>(self)->m_notify(); }, this);
}

MpvFrameRenderer::~MpvFrameRenderer() {
    if (m_context)
        mpv_render_context_free(m_context); // waits for mpv's threads to stop calling back
}

bool MpvFrameRenderer::renderIfDue(QSize size) {
    if (!m_context)
        return false;
    if (!(mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) || size.isEmpty())
        return false;
    QImage& image = nextBuffer(size);
    if (image.isNull())
        return false; // no memory for a frame of that size
    int swSize[2] = {size.width(), size.height()};
    char format[] = "rgb0";
    size_t stride = size_t(image.bytesPerLine());
    uchar* pixels = image.bits(); // held by nobody else: no copy
    int block = 0; // the frame is wanted now; waiting for its display time stalls the thread
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, swSize},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(m_context, params) < 0)
        return false;
    // mpv writes 0 into the padding byte, while QImage's RGBX format requires 0xff there:
    // painted with scaling, a 0 reads as transparent and the video comes out washed white.
    const qsizetype words = image.sizeInBytes() / 4;
    auto* pixel = reinterpret_cast<quint32*>(pixels);
    const quint32 opaque = qToLittleEndian(quint32(0xff000000u));
    for (qsizetype i = 0; i < words; ++i)
        pixel[i] |= opaque;
    m_current = int(&image - m_buffers.data());
    return true;
}

const QImage& MpvFrameRenderer::frame() const {
    static const QImage none;
    return m_current < 0 ? none : m_buffers[size_t(m_current)];
}

QImage& MpvFrameRenderer::nextBuffer(QSize size) {
    QImage* unused = nullptr; // empty, or of another size
    QImage* held = nullptr;   // of this size, but a copy of it is held elsewhere
    for (int i = 0; i < int(m_buffers.size()); ++i) {
        QImage& buffer = m_buffers[size_t(i)];
        if (i == m_current)
            continue; // the frame on show until this one is drawn
        if (buffer.isNull() || buffer.size() != size)
            unused = unused ? unused : &buffer;
        else if (buffer.isDetached())
            return buffer;
        else
            held = held ? held : &buffer;
    }
    // A holder keeps the buffer it has; this place gets a new one.
    QImage& place = unused ? *unused : *held;
    place = QImage(size, QImage::Format_RGBX8888);
    return place;
}

} // namespace kit
