// ImageView: content-mode placement, rounded drawing without a layer, GIF playback, URL loads.
#include "kit/ui/ImageView.h"

#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Window.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace kit::ui {

namespace {

bool scalesImage(ContentMode mode) {
    return mode == ContentMode::ScaleToFill || mode == ContentMode::ScaleAspectFit ||
           mode == ContentMode::ScaleAspectFill;
}

BoxFit fitFor(ContentMode mode) {
    switch (mode) {
    case ContentMode::ScaleAspectFill:
        return BoxFit::Fill;
    case ContentMode::ScaleAspectFit:
        return BoxFit::Fit;
    case ContentMode::ScaleToFill:
        return BoxFit::Stretch;
    default:
        return BoxFit::Cover;
    }
}

// When a frame of `delayMs` shown from `now` ends: at the clock's next multiple of its delay (at
// least half of it away), so that pictures playing the same delays change frames at the same
// instants and the window draws them in one paint, not one each.
std::int64_t frameEndFrom(std::int64_t now, int delayMs) {
    const std::int64_t d = std::max(1, delayMs);
    const std::int64_t end = (now / d + 1) * d;
    return end - now < (d + 1) / 2 ? end + d : end;
}

} // namespace

ImageView::ImageView() {
    setUserInteractionEnabled(false);
}
ImageView::ImageView(const QRectF& frame) : ImageView() {
    setFrame(frame);
}
ImageView::ImageView(const QImage& image) : ImageView() {
    setImage(image);
    setFrame(QRectF(QPointF(), sizeThatFits({})));
}

ImageView::~ImageView() {
    stopAnimating();
    if (m_request)
        m_request->cancel();
}

void ImageView::cancelImageLoad() {
    if (m_request)
        m_request->cancel();
    m_request.reset();
    m_loadPending = false;
    m_loadDone = nullptr;
    m_requestDone = nullptr;
}

void ImageView::setImage(const QImage& image) {
    cancelImageLoad();
    m_url = QUrl();
    m_fromFile = false;
    m_loadedBox = QSize();
    m_hold.reset();
    m_placeholder = QImage();
    m_released = false;
    stopAnimating();
    m_animated = AnimatedImage();
    m_image = image;
    setNeedsDisplay();
}

void ImageView::setAnimatedImage(const AnimatedImage& image) {
    cancelImageLoad();
    stopAnimating();
    m_hold.reset();
    m_released = false;
    m_animated = image;
    m_image = image.first();
    m_frame = 0;
    setNeedsDisplay();
    if (image.isAnimated())
        startAnimating();
}

void ImageView::setAnimatesImages(bool animates) {
    m_animates = animates;
    if (!animates) {
        stopAnimating();
        if (!m_animated.isNull() && m_frame != 0)
            showFrame(0);
    } else if (m_animated.isAnimated()) {
        startAnimating();
    }
}

void ImageView::setImageNamed(const QString& name) {
    setImage(Resources::image(name));
}

void ImageView::setImageWithURL(const QUrl& url, const QString& placeholderName) {
    setImageWithURL(url, placeholderName.isEmpty() ? QImage() : Resources::image(placeholderName));
}

void ImageView::setImageWithURL(const QUrl& url, const QImage& placeholder,
                                std::function<void(bool)> done) {
    beginLoad(url, placeholder, std::move(done), false);
}

void ImageView::setImageWithFile(const QString& path, std::function<void(bool)> done) {
    beginLoad(QUrl::fromLocalFile(path), QImage(), std::move(done), true);
}

void ImageView::beginLoad(const QUrl& url, const QImage& placeholder,
                          std::function<void(bool)> done, bool fromFile) {
    setImage(placeholder);
    m_placeholder = placeholder;
    m_url = url;
    m_fromFile = fromFile;
    m_loadDone = std::move(done);
    if (!scalesImage(m_mode) || !bounds().isEmpty())
        return startLoad();
    // The size the picture is drawn at is not known yet: a cell is configured before layout
    // sizes it. Layout starts the load; a view that layout has not sized by the next turn loads
    // at a small box, and asks again once it has a size.
    m_loadPending = true;
    const std::uint64_t generation = ++m_loadGeneration;
    std::weak_ptr<View> weak = weak_from_this();
    kit::onMain([weak, this, generation] {
        auto self = weak.lock();
        if (!self || !m_loadPending || generation != m_loadGeneration)
            return;
        layoutIfNeeded();
        if (m_loadPending && generation == m_loadGeneration)
            startLoad();
    });
}

void ImageView::startLoad() {
    m_loadPending = false;
    QSize box = pictureBox();
    if (box.isEmpty() && scalesImage(m_mode))
        box = ImageCache::unsizedBox();
    // A request for a larger box replaces the one on its way (and takes over its completion);
    // made before that one is cancelled, it keeps the download.
    auto replaced = std::exchange(m_request, nullptr);
    std::function<void(bool)> done = std::exchange(m_loadDone, nullptr);
    if (replaced && !done)
        done = std::exchange(m_requestDone, nullptr);
    std::weak_ptr<View> weak = weak_from_this();
    ImageCache& cache = m_cache ? *m_cache : ImageCache::shared();
    const BoxFit fit = fitFor(m_mode);
    auto completion = [weak, this, box, fit, done, &cache](const AnimatedImage& img,
                                                           const QString&) {
        auto self = weak.lock();
        if (!self) // not owned by a shared_ptr, or gone: nothing to show it in
            return;
        if (!img.isNull()) {
            const QUrl keep = m_url;
            const bool fromFile = m_fromFile;
            const QImage placeholder = m_placeholder;
            m_request.reset();
            // The new picture is held before the old one is let go, so that letting go (which
            // may trim what the cache keeps) never takes the new one out of the budget.
            auto hold = cache.hold(
                m_url, box, fit, img, [weak, this] { return weak.lock() && isOnScreen(); },
                [weak, this] {
                    if (weak.lock())
                        releasePicture();
                });
            setAnimatedImage(img);
            m_url = keep;
            m_fromFile = fromFile;
            m_placeholder = placeholder;
            m_loadedBox = box;
            m_hold = std::move(hold);
        }
        if (done)
            done(!img.isNull());
    };
    auto request = m_fromFile ? cache.loadFile(m_url.toLocalFile(), box, fit, completion)
                              : cache.load(m_url, box, fit, completion);
    if (!request->isFinished()) {
        m_request = std::move(request);
        m_requestBox = box;
        m_requestDone = done;
    }
    if (replaced)
        replaced->cancel();
}

QSize ImageView::pictureBox() const {
    if (m_mode == ContentMode::ScaleAspectFill)
        return ImageCache::screenFillBox(bounds().size());
    return scalesImage(m_mode) ? ImageCache::screenBox(bounds().size()) : QSize();
}

bool ImageView::isOnScreen() const {
    if (!window())
        return false;
    QRectF shown = convertRectTo(bounds(), nullptr);
    for (const View* v = this; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() <= 0)
            return false;
        if (v != this && (v->clipsToBounds() || !v->superview()))
            shown &= v->convertRectTo(v->bounds(), nullptr);
    }
    return !shown.isEmpty();
}

void ImageView::releasePicture() {
    stopAnimating();
    m_hold.reset();
    m_animated = AnimatedImage();
    m_image = m_placeholder;
    m_frame = 0;
    m_texture = QImage();
    m_scaled = QImage();
    m_loadedBox = QSize();
    m_released = true;
    setNeedsDisplay();
}

void ImageView::layoutSubviews() {
    View::layoutSubviews();
    if (m_loadPending) {
        if (!bounds().isEmpty())
            startLoad();
        return;
    }
    // A view that grew past the picture it holds, or past the one on its way, asks for it again
    // at the new size, showing the smaller one meanwhile.
    const QSize have = m_request ? m_requestBox : m_loadedBox;
    if (m_url.isEmpty() || have.isEmpty())
        return;
    const QSize want = pictureBox();
    if (want.isEmpty() || (want.width() <= have.width() && want.height() <= have.height()))
        return;
    startLoad();
}

void ImageView::setContentMode(ContentMode mode) {
    m_mode = mode;
    setNeedsDisplay();
}

void ImageView::startAnimating() {
    if (m_animating || !m_animates || !m_animated.isAnimated())
        return;
    m_animating = true;
    m_loopsDone = 0;
    m_frameEnd = frameEndFrom(kit::nowMs(), m_animated.delaysMs[std::size_t(m_frame)]);
    scheduleNextFrame();
}

void ImageView::stopAnimating() {
    m_animating = false;
    // Safe even when the timer's clock has since been replaced or destroyed.
    if (m_frameTimer)
        m_frameTimer->cancel();
    m_frameTimer.reset();
}

void ImageView::showFrame(int index) {
    const QSize before = m_image.size();
    m_frame = index;
    m_image = m_animated.frames[static_cast<std::size_t>(index)];
    if (m_image.size() != before)
        return setNeedsDisplay();
    // Only this picture's pixels change: the window repaints its rect alone, and nothing at all
    // while it is off screen. A whole window drawn again for every frame of every poster cost
    // more than the frames themselves.
    if (Window* w = window()) {
        if (const QRectF shown = shownRect(); !shown.isEmpty())
            w->scheduleRepaint(shown);
    }
}

QRectF ImageView::shownRect() const {
    const Window* w = window();
    if (!w)
        return {};
    const QRectF b = presentationBounds();
    QRectF r = clipsToBounds() ? b : b | imageRectForBounds(b);
    // Up to the window as the renderer draws: each superview's placement, and its bounds where
    // it clips.
    for (const View* v = this; v; v = v->superview()) {
        if (v->isHidden() || v->presentationAlpha() <= 0)
            return {};
        if (v != this && v->clipsToBounds())
            r &= v->presentationBounds();
        r = v->presentationToSuperviewTransform().mapRect(r);
        if (r.isEmpty())
            return {};
    }
    return r & QRectF(QPointF(), QSizeF(w->size()));
}

void ImageView::scheduleNextFrame() {
    std::weak_ptr<View> weak = weak_from_this();
    m_frameTimer = kit::OneShot::after(
        std::max<std::int64_t>(0, m_frameEnd - kit::nowMs()), kit::mainQueue(), [weak, this] {
            if (!weak.lock() || !m_animating)
                return;
            int next = m_frame + 1;
            if (next >= static_cast<int>(m_animated.frames.size())) {
                ++m_loopsDone;
                if (m_animated.loopCount > 0 && m_loopsDone >= m_animated.loopCount) {
                    m_animating = false;
                    return;
                }
                next = 0;
            }
            showFrame(next);
            // Each frame lasts its own delay from when the last one was due, not from when its
            // timer ran; after a stall the frames go on from now instead of catching up.
            const std::int64_t now = kit::nowMs();
            const int delay = m_animated.delaysMs[std::size_t(next)];
            m_frameEnd += delay;
            if (m_frameEnd <= now)
                m_frameEnd = frameEndFrom(now, delay);
            scheduleNextFrame();
        });
}

QRectF ImageView::imageRectForBounds(const QRectF& b) const {
    if (m_image.isNull())
        return {};
    const QSizeF s = QSizeF(m_image.size()) / m_image.devicePixelRatio();
    auto placed = [&](double x, double y) { return QRectF(x, y, s.width(), s.height()); };
    const double cx = b.left() + (b.width() - s.width()) / 2;
    const double cy = b.top() + (b.height() - s.height()) / 2;
    switch (m_mode) {
    case ContentMode::ScaleToFill:
        return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        if (s.isEmpty())
            return b;
        const double fx = b.width() / s.width(), fy = b.height() / s.height();
        const double f =
            m_mode == ContentMode::ScaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
        const QSizeF t = s * f;
        return QRectF(b.left() + (b.width() - t.width()) / 2,
                      b.top() + (b.height() - t.height()) / 2, t.width(), t.height());
    }
    case ContentMode::Center:
        return placed(cx, cy);
    case ContentMode::Top:
        return placed(cx, b.top());
    case ContentMode::Bottom:
        return placed(cx, b.bottom() - s.height());
    case ContentMode::Left:
        return placed(b.left(), cy);
    case ContentMode::Right:
        return placed(b.right() - s.width(), cy);
    case ContentMode::TopLeft:
        return placed(b.left(), b.top());
    case ContentMode::TopRight:
        return placed(b.right() - s.width(), b.top());
    case ContentMode::BottomLeft:
        return placed(b.left(), b.bottom() - s.height());
    case ContentMode::BottomRight:
        return placed(b.right() - s.width(), b.bottom() - s.height());
    }
    return b;
}

QSizeF ImageView::sizeThatFits(const QSizeF&) const {
    return m_image.isNull() ? QSizeF() : QSizeF(m_image.size()) / m_image.devicePixelRatio();
}

QImage ImageView::sourceFor(const QPainter& painter, const QRectF& target, bool asBrush) const {
    // Scaling a poster on every frame is most of a screen's drawing cost: keep a copy at the size
    // it lands on the target in pixels, and draw that 1:1. Rotated or sheared targets sample the
    // original. Either way the copy has ratio 1, as brush transforms work in pixels. The frames
    // of an animation change at every draw, so a copy would be made for one draw each: one held
    // no more than twice the size drawn (as pictures are held at the window's ratio) is drawn
    // as it is, filtered as the painter draws it.
    const QTransform& dt = painter.transform();
    if (dt.type() <= QTransform::TxScale) {
        const QSize px(static_cast<int>(std::lround(target.width() * std::abs(dt.m11()))),
                       static_cast<int>(std::lround(target.height() * std::abs(dt.m22()))));
        const bool playing = m_animated.isAnimated() && px.width() * 2 >= m_image.width() &&
                             px.height() * 2 >= m_image.height();
        if (playing && !asBrush)
            return m_image;
        if (!playing && !px.isEmpty() && px.width() <= 4096 && px.height() <= 4096 &&
            px != m_image.size()) {
            if (m_scaledKey != m_image.cacheKey() || m_scaled.size() != px) {
                m_scaled = m_image.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                m_scaled.setDevicePixelRatio(1);
                m_scaledKey = m_image.cacheKey();
            }
            return m_scaled;
        }
    }
    if (m_textureKey != m_image.cacheKey()) {
        m_texture = m_image.copy();
        m_texture.setDevicePixelRatio(1);
        m_textureKey = m_image.cacheKey();
    }
    return m_texture;
}

void ImageView::draw(QPainter& painter, const QRectF& rect) {
    // Every view of the tree is drawn, on screen or not: a picture let go comes back only when
    // the view is on screen.
    if (m_released && !m_reloadQueued && !m_request && !m_url.isEmpty() && isOnScreen()) {
        m_reloadQueued = true;
        std::weak_ptr<View> weak = weak_from_this();
        kit::onMain([weak, this] {
            if (!weak.lock())
                return;
            m_reloadQueued = false;
            if (m_released && !m_request && !m_url.isEmpty())
                startLoad();
        });
    }
    if (m_image.isNull())
        return;
    const QRectF target = imageRectForBounds(rect);
    if (target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double r = std::min(cornerRadius(), std::min(rect.width(), rect.height()) / 2);
    const bool rounded = clipsToBounds() && r > 0;
    const QImage source = sourceFor(painter, target, rounded);
    if (rounded) {
        // Rounded clipping without a layer: fill the rounded shape with the image as a brush,
        // which is antialiased (a clip path would not be).
        QPainterPath shape;
        shape.addRoundedRect(rect, r, r);
        QTransform bt = QTransform::fromScale(target.width() / source.width(),
                                              target.height() / source.height());
        bt *= QTransform::fromTranslate(target.left(), target.top());
        QBrush brush(source);
        brush.setTransform(bt);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawPath(target.contains(rect) ? shape : shape.intersected([&] {
            QPainterPath p;
            p.addRect(target);
            return p;
        }()));
        return;
    }
    painter.drawImage(target, source);
}

} // namespace kit::ui
