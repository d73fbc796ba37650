// The software renderer of one mpv core: turns each new video frame into a QImage at the
// video's own size. Main thread only, except the update notifier it is given.
#pragma once

#include <QImage>
#include <QSize>

#include <array>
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
    //
    // Frames are drawn into a few buffers the renderer keeps, not a new image each: a frame is
    // as large as a mapping of its own, and mapping one per frame costs page faults all through
    // playback. A buffer is drawn into again only when no copy of it is held elsewhere (a view
    // drawing it, a snapshot), so a frame handed out never changes under its holder.
    bool renderIfDue(QSize size);
    const QImage& frame() const;

private:
    // The buffer the next frame is drawn into: one at `size` held by nobody else, or a new one.
    QImage& nextBuffer(QSize size);

    mpv_render_context* m_context = nullptr;
    std::function<void()> m_notify;
    // The frame shown and the previous one, while a view still draws it; a third for a frame
    // someone keeps (a snapshot). Past that, a held buffer is given up to its holder.
    std::array<QImage, 3> m_buffers;
    int m_current = -1; // index of the latest frame in m_buffers
};

} // namespace kit
