// ImageView: shows an image (or an animated image, played on the kit clock) in one of the content
// modes; loads an image by resource name, or from a URL through the ImageCache with a placeholder
// shown while it loads. Setting a new image or URL cancels the previous URL request, so a reused
// cell never shows a late image meant for its earlier content. In the scaling modes a picture
// from a URL is held at no more than the size the view draws it (its size times the screen's
// scale, at least 2, rounded up to the cache's steps), never at the size its file has; in aspect
// fill only the part the view shows is kept. A picture from a URL is held through the cache's
// budget: when the cache needs room while the view is off screen, the view lets the picture go
// (showing its placeholder) and asks for it again when it is drawn on screen.
#pragma once

#include "kit/ui/AnimatedImage.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/View.h"

#include <QImage>
#include <QSize>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

namespace kit {
class OneShot;
} // namespace kit

namespace kit::ui {

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const QRectF& frame);
    explicit ImageView(const QImage& image);
    ~ImageView() override;

    QImage image() const { return m_image; }
    void setImage(const QImage& image); // cancels a pending URL load and any animation
    // Plays the frames (a one-frame image is shown still). Starts at once when in a window or not.
    void setAnimatedImage(const AnimatedImage& image);
    const AnimatedImage& animatedImage() const { return m_animated; }
    // Still mode (false): an animated image, set or loaded, shows its first frame and never plays.
    // For pictures whose address says they are stills even when their data is a GIF.
    bool animatesImages() const { return m_animates; }
    void setAnimatesImages(bool animates);
    // The image of the resources folder called `name` (reported when missing).
    void setImageNamed(const QString& name);

    // Shows `placeholder` then the image at `url`; `done` (optional) runs on success or failure.
    // A view without a size yet asks for the picture once layout gives it one (or, failing
    // that, at the next turn of the main queue, at ImageCache::unsizedBox(), and again at its
    // size once it has one).
    void setImageWithURL(const QUrl& url, const QImage& placeholder = QImage(),
                         std::function<void(bool ok)> done = {});
    void setImageWithURL(const QUrl& url, const QString& placeholderName);
    // The same for a file the program wrote itself (ImageCache::loadFile): held in the budget as
    // a picture from a URL is.
    void setImageWithFile(const QString& path, std::function<void(bool ok)> done = {});
    void cancelImageLoad();
    QUrl imageURL() const { return m_url; }
    // Which cache URL loads use (the shared one unless a test sets another).
    void setImageCache(ImageCache* cache) { m_cache = cache; }

    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode mode);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    int currentFrame() const { return m_frame; }

    // Where the image is drawn in `bounds` for the current content mode.
    QRectF imageRectForBounds(const QRectF& bounds) const;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return !m_image.isNull() || m_released; }
    bool clipsOwnContent() const override { return true; }

    // The pixel box pictures from URLs are asked for at: empty for the whole picture (the modes
    // that draw it at its own size) or while the view has no size.
    QSize pictureBox() const;
    // Whether any of the view is on its window's screen: in a window, shown, and inside every
    // clipping view above it.
    bool isOnScreen() const;
    // Whether the picture from the URL was let go for room and is asked for again when drawn.
    bool releasedPicture() const { return m_released; }

private:
    void beginLoad(const QUrl& url, const QImage& placeholder, std::function<void(bool ok)> done,
                   bool fromFile);
    void startLoad();
    void releasePicture();
    void showFrame(int index);
    void scheduleNextFrame();
    // Where the picture is on screen now, in window coordinates (as drawn, animations included);
    // empty when it is not.
    QRectF shownRect() const;

    QImage m_image;
    QImage sourceFor(const QPainter& painter, const QRectF& target, bool asBrush) const;
    mutable QImage m_texture; // m_image at device pixel ratio 1
    mutable qint64 m_textureKey = 0;
    mutable QImage m_scaled; // m_image at the size it is drawn, in pixels
    mutable qint64 m_scaledKey = 0;
    AnimatedImage m_animated;
    ContentMode m_mode = ContentMode::ScaleToFill;
    bool m_animating = false;
    bool m_animates = true;
    int m_frame = 0;
    int m_loopsDone = 0;
    std::int64_t m_frameEnd = 0; // when the frame shown ends, on the kit clock
    std::shared_ptr<kit::OneShot> m_frameTimer;
    QUrl m_url;
    bool m_fromFile = false; // m_url names a file of the program's own
    std::shared_ptr<ImageCache::Request> m_request;
    // A URL load waiting for the view's size, with its completion.
    bool m_loadPending = false;
    std::uint64_t m_loadGeneration = 0;
    std::function<void(bool ok)> m_loadDone;
    QSize m_loadedBox;                          // the box the shown picture was asked for
    QSize m_requestBox;                         // the box of the request on its way
    std::function<void(bool ok)> m_requestDone; // and its completion

    ImageCache* m_cache = nullptr;
    // The shown picture's claim in the cache's budget, and what is shown once it is let go.
    std::shared_ptr<ImageCache::Hold> m_hold;
    QImage m_placeholder;
    bool m_released = false;
    bool m_reloadQueued = false;
};

} // namespace kit::ui
