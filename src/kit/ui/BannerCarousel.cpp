// The banner carousel: wrapping pages, automatic turns, taps and drawn dots.
#include "kit/ui/BannerCarousel.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <QPainter>
#include <QUrl>

#include <cmath>

namespace kit::ui {

// The page dots, drawn from the right edge leftwards.
class BannerDots : public View {
public:
    // The page count and current page are copies that BannerCarousel::updateDots() pushes in; this
    // view never asks the carousel for them.
    int pages = 0;
    int current = 0;
    QImage currentImage, otherImage;
    QColor currentColor = Qt::white, otherColor{255, 255, 255, 120};
    QSizeF size{6, 5};
    double rightInset = 15;
    double spacing = 4;

    // Size in points. A 24 by 12 pixel image with a device pixel ratio of 2 gives 12 by 6; without
    // an image the plain dot size applies.
    QSizeF dotSize(bool isCurrent) const {
        const QImage& image = isCurrent ? currentImage : otherImage;
        if (image.isNull())
            return size;
        const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
        return image.size() / ratio;
    }
    // Each dot's rectangle, left to right.
    std::vector<QRectF> dotRects() const {
        // The total width is summed first, because the current dot may be wider than the others,
        // and the row then starts that far left of the inset. With 3 plain dots 6 wide, spacing 4,
        // inset 15 and a view 320 wide, the row is 26 wide and the dots start at 279, 289 and 299,
        // the last one ending at 305.
        std::vector<QRectF> rects;
        double width = 0;
        for (int i = 0; i < pages; ++i)
            width += dotSize(i == current).width() + (i ? spacing : 0);
        double x = bounds().width() - rightInset - width;
        for (int i = 0; i < pages; ++i) {
            const QSizeF s = dotSize(i == current);
            rects.emplace_back(x, (bounds().height() - s.height()) / 2, s.width(), s.height());
            x += s.width() + spacing;
        }
        return rects;
    }
    bool hasContent() const override { return pages > 1; }
    void draw(QPainter& painter, const QRectF&) override {
        if (pages < 2)
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        const auto rects = dotRects();
        for (int i = 0; i < pages; ++i) {
            const bool cur = i == current;
            const QImage& image = cur ? currentImage : otherImage;
            // Image or ellipse is chosen for each dot, so a picture for the current page can be
            // combined with plain circles for the rest.
            if (!image.isNull()) {
                painter.drawImage(rects[std::size_t(i)], image);
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(cur ? currentColor : otherColor);
                painter.drawEllipse(rects[std::size_t(i)]);
            }
        }
    }
};

BannerCarousel::BannerCarousel(const QRectF& frame) : View(frame) {
    setClipsToBounds(true);
    m_scroll = std::make_shared<ScrollView>(bounds());
    m_scroll->setPagingEnabled(true);
    m_scroll->setShowsHorizontalScrollIndicator(false);
    m_scroll->setShowsVerticalScrollIndicator(false);
    m_scroll->setBounces(false);
    // The scroll view reports the ends of drags, decelerations and animations here, and settle()
    // depends on those reports to update the current page.
    m_scroll->setDelegate(this);
    addSubview(m_scroll);
    m_dots = std::make_shared<BannerDots>();
    // The dots lie above the scroll view, so they must not take touches meant for the pictures.
    m_dots->setUserInteractionEnabled(false);
    addSubview(m_dots);
    m_titleFont.setPixelSize(18);
}

BannerCarousel::~BannerCarousel() {
    // The scroll view is held by a shared pointer and may outlive the carousel, so its plain
    // pointer back to this object has to be cleared.
    m_scroll->setDelegate(nullptr);
    if (m_timer)
        m_timer->cancel();
}

void BannerCarousel::setImageURLs(const QStringList& urls) {
    m_urls = urls;
    rebuild();
}

void BannerCarousel::setTitles(const QStringList& titles) {
    m_titles = titles;
    rebuild();
}

// The placeholder is handed over when a page's image load starts, so a new one needs the pages
// built again.
void BannerCarousel::setPlaceholderImage(const QImage& image) {
    m_placeholder = image;
    rebuild();
}

// Existing labels are changed in place, with no rebuild and no new image loads. The stored font
// serves the pages that rebuild() creates later.
void BannerCarousel::setTitleFont(const QFont& font) {
    m_titleFont = font;
    for (const Page& p : m_pages)
        p.title->setFont(font);
}

void BannerCarousel::setTitleColor(const QColor& color) {
    m_titleColor = color;
    for (const Page& p : m_pages)
        p.title->setTextColor(color);
}

void BannerCarousel::setCurrentDotImage(const QImage& image) {
    m_dots->currentImage = image;
    updateDots();
}
void BannerCarousel::setDotImage(const QImage& image) {
    m_dots->otherImage = image;
    updateDots();
}
void BannerCarousel::setCurrentDotColor(const QColor& color) {
    m_dots->currentColor = color;
    updateDots();
}
void BannerCarousel::setDotColor(const QColor& color) {
    m_dots->otherColor = color;
    updateDots();
}
void BannerCarousel::setDotSize(const QSizeF& size) {
    m_dots->size = size;
    updateDots();
}
void BannerCarousel::setDotsRightInset(double inset) {
    m_dots->rightInset = inset;
    updateDots();
}

View& BannerCarousel::dotsView() {
    return *m_dots;
}

// The wait under way is dropped and a full new interval begins. Zero or a negative value leaves no
// timer.
void BannerCarousel::setAutoScrollInterval(std::int64_t ms) {
    m_interval = ms;
    restartTimer();
}

// Slots are positions in the scroll view, pages are indices into the URLs. Three pages take 5
// slots, while a single page takes 1 because it has no copies.
int BannerCarousel::slotCount() const {
    return int(m_urls.size()) + (wraps() ? 2 : 0);
}

// Throws away all page views and creates them anew from the stored lists, so every image is
// requested again. Fonts, colours and the placeholder must already be in their members when this
// runs.
void BannerCarousel::rebuild() {
    for (const Page& p : m_pages)
        p.view->removeFromSuperview();
    m_pages.clear();
    const int n = int(m_urls.size());
    for (int slot = 0; slot < slotCount(); ++slot) {
        // With wrapping, slot 0 repeats the last page and the last slot the first.
        const int index = wraps() ? (slot + n - 1) % n : slot;
        Page p;
        p.view = std::make_shared<View>();
        p.image = std::make_shared<ImageView>();
        p.image->setContentMode(ContentMode::ScaleAspectFill);
        p.image->setClipsToBounds(true);
        p.image->setImageWithURL(QUrl(m_urls.at(index)), m_placeholder);
        p.title = std::make_shared<Label>();
        p.title->setFont(m_titleFont);
        p.title->setTextColor(m_titleColor);
        // Titles may be fewer than pages; the remaining labels stay empty.
        p.title->setText(index < m_titles.size() ? m_titles.at(index) : QString());
        p.view->addSubview(p.image);
        p.view->addSubview(p.title);
        m_scroll->addSubview(p.view);
        m_pages.push_back(std::move(p));
    }
    // The page shown is kept if it still exists, otherwise the first one is shown. An empty list
    // also ends at 0. onPageChange is not called for this.
    if (m_current >= n)
        m_current = 0;
    setNeedsLayout();
    // Laid out at once, so that the content size and offset match the new slots before anything
    // reads them.
    layoutSubviews();
    updateDots();
    // The number of pages may have crossed the limit at which wrapping, and with it the automatic
    // turn, applies.
    restartTimer();
}

void BannerCarousel::layoutSubviews() {
    View::layoutSubviews();
    const QSizeF size = bounds().size();
    m_scroll->setFrame(QRectF(QPointF(0, 0), size));
    for (std::size_t slot = 0; slot < m_pages.size(); ++slot) {
        const Page& p = m_pages[slot];
        p.view->setFrame(QRectF(double(slot) * size.width(), 0, size.width(), size.height()));
        p.image->setFrame(QRectF(QPointF(0, 0), size));
        p.title->setFrame(QRectF(15, size.height() - 36, size.width() * 0.7, 30));
    }
    m_scroll->setContentSize(QSizeF(size.width() * slotCount(), size.height()));
    // With wrapping, page 0 sits in slot 1, behind the copy of the last page.
    const int slot = m_current + (wraps() ? 1 : 0);
    // The offset is realigned to the current page after a resize, but not while the user's own
    // scroll is moving it.
    if (!m_scroll->isDragging() && !m_scroll->isDecelerating())
        m_scroll->setContentOffset(QPointF(slot * size.width(), 0));
    // The strip is as tall as the larger of the current dot and the plain dot size, with its lower
    // edge 12 above the bottom. For a height of 200 and plain dots 5 high it starts at 183.
    const double dotHeight = std::max(m_dots->dotSize(true).height(), m_dots->size.height());
    m_dots->setFrame(QRectF(0, size.height() - 12 - dotHeight, size.width(), dotHeight));
}

void BannerCarousel::updateDots() {
    m_dots->pages = int(m_urls.size());
    m_dots->current = m_current;
    m_dots->setHidden(m_urls.size() < 2);
    m_dots->setNeedsDisplay();
}

ImageView* BannerCarousel::imageViewAt(int index) const {
    // Skips the leading copy when there is one; a single page is found at its own index.
    const std::size_t slot = std::size_t(index + (wraps() ? 1 : 0));
    return slot < m_pages.size() ? m_pages[slot].image.get() : nullptr;
}

Label* BannerCarousel::titleLabelAt(int index) const {
    const std::size_t slot = std::size_t(index + (wraps() ? 1 : 0));
    return slot < m_pages.size() ? m_pages[slot].title.get() : nullptr;
}

// With 3 pages, index 3 or above goes to slot 4, the copy of page 0, and a negative index goes to
// slot 0, the copy of page 2. An animated scroll leaves m_current alone until the scroll view
// reports its end and settle() runs; an immediate one settles here.
void BannerCarousel::scrollToIndex(int index, bool animated) {
    if (!wraps())
        return;
    const int n = int(m_urls.size());
    // One step past either end lands on a wrapping copy; settle() turns it into the real page.
    const int slot = std::clamp(index, -1, n) + 1;
    m_scroll->setContentOffset(QPointF(slot * bounds().width(), 0), animated);
    if (!animated)
        settle();
}

void BannerCarousel::settle() {
    // A width of zero would make the division below meaningless.
    if (!wraps() || bounds().width() <= 0)
        return;
    const int n = int(m_urls.size());
    const double w = bounds().width();
    // Rounds to the nearest slot. With 3 pages 320 wide, an offset of 1280 is slot 4, which
    // becomes slot 1 at offset 320 and page 0. The copy shows the same picture, so the jump is not
    // seen.
    int slot = int(std::lround(m_scroll->contentOffset().x() / w));
    if (slot <= 0)
        slot = n;
    else if (slot >= n + 1)
        slot = 1;
    m_scroll->setContentOffset(QPointF(slot * w, 0));
    const int index = slot - 1;
    if (index != m_current) {
        m_current = index;
        updateDots();
        // Called last, when the offset, index and dots already agree, so the handler sees the new
        // page.
        if (onPageChange)
            onPageChange(index);
    }
}

void BannerCarousel::restartTimer() {
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    if (m_interval <= 0 || !wraps())
        return;
    // The timer must not keep the carousel alive, so it holds a weak pointer. This needs the
    // carousel to be owned by a shared_ptr before the timer is made; otherwise the pointer is
    // empty and the ticks do nothing.
    std::weak_ptr<View> weak = weak_from_this();
    m_timer = std::make_unique<kit::RepeatingTimer>(
        m_interval, kit::mainQueue(),
        [weak] {
            if (auto self = std::static_pointer_cast<BannerCarousel>(weak.lock()))
                self->tick();
        },
        false);
    m_timer->start();
}

// A held turn is skipped, not queued; the repeating timer simply tries again after the next
// interval.
void BannerCarousel::tick() {
    // A finger on the pictures holds the turn.
    if (m_fingerDown || m_scroll->isTracking() || m_scroll->isDragging() ||
        m_scroll->isDecelerating())
        return;
    // From the last page this asks for index n, the copy of the first page, so the movement
    // continues in the same direction.
    scrollToIndex(m_current + 1, true);
}

void BannerCarousel::didMoveToWindow() {
    View::didMoveToWindow();
    // Brings an offset that was left between two pages back onto one.
    settle();
}

void BannerCarousel::scrollViewWillBeginDragging(ScrollView&) {
    // Set here as well as in touchesBegan(), so a drag holds the automatic turn whichever call
    // arrives.
    m_fingerDown = true;
}

void BannerCarousel::scrollViewDidEndDragging(ScrollView&, bool decelerate) {
    m_fingerDown = false;
    // A new full interval from the release, so a page is never turned right after a swipe.
    restartTimer();
    // When the scroll goes on decelerating, settling waits for scrollViewDidEndDecelerating().
    if (!decelerate)
        settle();
}

void BannerCarousel::touchesBegan(const Touch&) {
    m_fingerDown = true;
}

// A tap counts only if the finger lifts inside the carousel. It reports the current page, not the
// slot that was touched.
void BannerCarousel::touchesEnded(const Touch& touch) {
    m_fingerDown = false;
    if (!m_urls.isEmpty() && pointInside(touch.locationIn(this)) && onSelect)
        onSelect(m_current);
}

void BannerCarousel::touchesCancelled(const Touch&) {
    // Clears the hold without selecting; if it stayed set, tick() would never turn the page.
    m_fingerDown = false;
}

} // namespace kit::ui
