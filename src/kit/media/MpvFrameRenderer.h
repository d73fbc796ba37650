// The software renderer of one mpv core: turns each new video frame into a QImage at the
// video's own size. Main thread only, except the update notifier it is given.
#pragma once

#include <QImage>
#include <QSize>

#include <functional>

struct mpv_handle;
struct mpv_render_context;

namespace kit {

class MpvFrameRenderer {
public:
    // `notify` is called on mpv's threads whenever a frame may be due; it must only post to the
    // main thread, which then calls renderIfDue(). Null renderer (isValid() false) on failure.
    MpvFrameRenderer(mpv_handle* mpv, std::function<void()> notify);
    // Must run before the mpv core is destroyed.
    ~MpvFrameRenderer();
    MpvFrameRenderer(const MpvFrameRenderer&) = delete;
    MpvFrameRenderer& operator=(const MpvFrameRenderer&) = delete;

    bool isValid() const { return m_context != nullptr; }
    // Renders only when mpv reports a new frame, without waiting for its display time.
    // `size` is the video's display size. True when `frame()` changed.
    bool renderIfDue(QSize size);
    const QImage& frame() const { return m_frame; }

private:
    mpv_render_context* m_context = nullptr;
    std::function<void()> m_notify;
    QImage m_frame;
};

} // namespace kit
