// Button: per-state content, content layout and drawing.
#include "kit/ui/Button.h"

#include "kit/core/DispatchQueue.h"
#include "kit/ui/Fonts.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace kit::ui {

// The label is only a holder for the title's text and style: refreshTitle() fills it and draw()
// paints it by hand. White is stored for Normal so that every state finds a title colour.
Button::Button() : m_titleLabel(std::make_shared<Label>()) {
    m_titleLabel->setFont(Fonts::system(15));
    m_titleLabel->setTextAlignment(Qt::AlignLeft);
    m_titleColors[Normal] = Qt::white;
}

Button::Button(const QRectF& frame) : Button() {
    setFrame(frame);
}

// An exact entry for the state wins, even if its value is a null image or empty text. Otherwise
// the single parts are tried in the order listed. For Selected|Highlighted with entries for Normal
// and Highlighted only, the Highlighted one is returned. The pointer refers into the map and is
// null when not even Normal is set.
template <class T>
const T* Button::lookup(const std::map<unsigned, T>& values, unsigned state) const {
    if (auto it = values.find(state); it != values.end())
        return &it->second;
    // A combined state falls back to its most visible part, then to normal.
    for (unsigned part : {unsigned(Disabled), unsigned(Selected), unsigned(Highlighted)})
        if (state & part)
            if (auto it = values.find(part); it != values.end())
                return &it->second;
    if (auto it = values.find(Normal); it != values.end())
        return &it->second;
    return nullptr;
}

void Button::setTitle(const QString& title, unsigned state) {
    m_titles[state] = title;
    refreshTitle();
}
// Reads exactly the given state with no fallback, as the other per-state getters do;
// currentTitle() and its siblings apply the fallback.
QString Button::title(unsigned state) const {
    auto it = m_titles.find(state);
    return it == m_titles.end() ? QString() : it->second;
}
void Button::setTitleColor(const QColor& color, unsigned state) {
    m_titleColors[state] = color;
    refreshTitle();
}
QColor Button::titleColor(unsigned state) const {
    auto it = m_titleColors.find(state);
    return it == m_titleColors.end() ? QColor() : it->second;
}
void Button::setAttributedTitle(const AttributedText& title, unsigned state) {
    m_attributedTitles[state] = title;
    refreshTitle();
}
// Images are looked up when drawing, so a repaint is enough, whereas titles have to be pushed into
// the label.
void Button::setImage(const QImage& image, unsigned state) {
    m_images[state] = image;
    setNeedsDisplay();
}
QImage Button::image(unsigned state) const {
    auto it = m_images.find(state);
    return it == m_images.end() ? QImage() : it->second;
}
void Button::setBackgroundImage(const QImage& image, unsigned state) {
    m_backgrounds[state] = image;
    setNeedsDisplay();
}
QImage Button::backgroundImage(unsigned state) const {
    auto it = m_backgrounds.find(state);
    return it == m_backgrounds.end() ? QImage() : it->second;
}

void Button::setImageWithURL(const QUrl& url, unsigned state, const QImage& placeholder) {
    loadURL(url, state, false, placeholder);
}

void Button::setBackgroundImageWithURL(const QUrl& url, unsigned state, const QImage& placeholder) {
    loadURL(url, state, true, placeholder);
}

// Drops the slot's earlier load, shows the placeholder, then starts loading or waits for a size.
// The placeholder is stored as the slot's image, so a null one makes this state show no image
// instead of falling back to Normal.
void Button::loadURL(const QUrl& url, unsigned state, bool background, const QImage& placeholder) {
    const Slot slot(background, state);
    if (auto it = m_urlLoads.find(slot); it != m_urlLoads.end()) {
        if (it->second.request)
            it->second.request->cancel();
        m_urlLoads.erase(it);
    }
    background ? setBackgroundImage(placeholder, state) : setImage(placeholder, state);
    m_urlLoads[slot].url = url;
    if (!urlBox(background).isEmpty())
        return startURLLoad(slot);
    // Not sized yet: layout starts the load; still without a size at the next turn, the
    // picture comes at a small box and is asked for again once the button has a size.
    m_urlLoads[slot].pending = true;
    // The number is unique within the button, so a queued block that belongs to a replaced load no
    // longer matches and does nothing.
    const std::uint64_t generation = m_urlLoads[slot].generation = ++m_urlGeneration;
    std::weak_ptr<View> weak = weak_from_this();
    kit::onMain([weak, this, slot, generation] {
        if (!weak.lock())
            return;
        // Layout may give the button its size and start the load itself, which clears `pending`;
        // the check below then avoids a second start.
        layoutIfNeeded();
        if (auto it = m_urlLoads.find(slot);
            it != m_urlLoads.end() && it->second.pending && it->second.generation == generation)
            startURLLoad(slot);
    });
}

// The image is limited to the content box and the background to the full bounds. A button of 100
// by 40 with content insets of 10 left and right passes 80 by 40 for its image and 100 by 40 for
// its background.
QSize Button::urlBox(bool background) const {
    const QRectF b = bounds();
    if (background)
        return ImageCache::screenBox(b.size());
    return ImageCache::screenBox(b.adjusted(m_contentInsets.left, m_contentInsets.top,
                                            -m_contentInsets.right, -m_contentInsets.bottom)
                                     .size());
}

// Starts or restarts the load of an existing slot at the current size, or at the unsized box when
// there is none. The finished picture goes through setImage() or setBackgroundImage(), as if set
// by hand.
void Button::startURLLoad(Slot slot) {
    URLLoad& load = m_urlLoads[slot];
    load.pending = false;
    QSize box = urlBox(slot.first);
    if (box.isEmpty())
        box = ImageCache::unsizedBox();
    // The request for a larger box is made before the one on its way is cancelled, so that it
    // keeps the download.
    auto replaced = std::exchange(load.request, nullptr);
    // Recorded before the answer arrives, so that layoutSubviews() does not ask for the same size
    // again.
    load.box = box;
    std::weak_ptr<View> weak = weak_from_this();
    ImageCache& cache = m_cache ? *m_cache : ImageCache::shared();
    auto request = cache.load(
        load.url, box, [weak, this, slot, box, &cache](const AnimatedImage& img, const QString&) {
            if (!weak.lock())
                return;
            // The slot is looked up again because its entry may have been erased since the request
            // was made.
            auto it = m_urlLoads.find(slot);
            if (it != m_urlLoads.end())
                it->second.request.reset();
            // A failed load leaves whatever is shown, such as the placeholder, in place.
            if (img.isNull())
                return;
            // Counted in the budget while shown; a button is small and never asked to let go.
            if (it != m_urlLoads.end())
                it->second.hold = cache.hold(it->second.url, box, BoxFit::Cover, img, {}, {});
            slot.first ? setBackgroundImage(img.first(), slot.second)
                       : setImage(img.first(), slot.second);
        });
    // A request that is already finished is not kept, since there is nothing left to cancel.
    if (!request->isFinished())
        m_urlLoads[slot].request = std::move(request);
    if (replaced)
        replaced->cancel();
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    // Restarting a load changes an entry but neither adds nor removes one, so the loop over the
    // map stays valid.
    for (auto& [slot, load] : m_urlLoads) {
        const QSize want = urlBox(slot.first);
        if (want.isEmpty())
            continue;
        // Only growth in either direction asks again. After a box of 100 by 40, a wanted 120 by 30
        // reloads, while 90 by 40 keeps the larger picture.
        if (load.pending || want.width() > load.box.width() || want.height() > load.box.height())
            startURLLoad(slot);
    }
}

// An attributed title goes before a plain one. If the one found for this state is empty, the plain
// titles are used; attributed titles of other states are not tried further.
QString Button::currentTitle() const {
    if (const auto* a = lookup(m_attributedTitles, state()); a && !a->isEmpty())
        return a->text;
    const QString* t = lookup(m_titles, state());
    return t ? *t : QString();
}
QColor Button::currentTitleColor() const {
    const QColor* c = lookup(m_titleColors, state());
    return c ? *c : QColor(Qt::white);
}
QImage Button::currentImage() const {
    const QImage* i = lookup(m_images, state());
    return i ? *i : QImage();
}
QImage Button::currentBackgroundImage() const {
    const QImage* i = lookup(m_backgrounds, state());
    return i ? *i : QImage();
}

void Button::setFont(const QFont& font) {
    m_titleLabel->setFont(font);
    // The label is outside the view tree, so the button itself has to be repainted.
    setNeedsDisplay();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    m_contentInsets = insets;
    setNeedsDisplay();
}
void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    m_imageInsets = insets;
    setNeedsDisplay();
}
void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    m_titleInsets = insets;
    setNeedsDisplay();
}
void Button::setContentHorizontalAlignment(HorizontalAlignment a) {
    m_hAlign = a;
    setNeedsDisplay();
}
void Button::setAdjustsImageWhenHighlighted(bool adjust) {
    m_adjustImage = adjust;
    setNeedsDisplay();
}

// Images are chosen while drawing, but the label keeps its text and colour, so these must be
// replaced whenever the state changes.
void Button::stateChanged() {
    refreshTitle();
    Control::stateChanged();
}

void Button::refreshTitle() {
    const auto* attributed = lookup(m_attributedTitles, state());
    if (attributed && !attributed->isEmpty()) {
        m_titleLabel->setAttributedText(*attributed);
    } else {
        const QString* t = lookup(m_titles, state());
        m_titleLabel->setText(t ? *t : QString());
    }
    // Set for attributed titles too, because runs without a colour of their own use the label's.
    m_titleLabel->setTextColor(currentTitleColor());
    setNeedsDisplay();
}

namespace {
// Converts pixels to points: 300 by 200 pixels at a ratio of 2 is 150 by 100.
QSizeF pointSize(const QImage& img) {
    return img.isNull() ? QSizeF() : QSizeF(img.size()) / img.devicePixelRatio();
}
} // namespace

// Places image and title side by side as one group, then moves each by its own insets. With
// content 180 wide starting at 10, an image 20 wide and a title 60 wide, the centred group starts
// at 60 and the title at 80. A left title inset of 8 moves the title to 84, or from 30 to 38 when
// aligned left.
void Button::layoutContent(QRectF* imageOut, QRectF* titleOut) const {
    const QRectF b = bounds();
    const QRectF content = b.adjusted(m_contentInsets.left, m_contentInsets.top,
                                      -m_contentInsets.right, -m_contentInsets.bottom);
    const QSizeF imgSize = pointSize(currentImage());
    // The image keeps its full size and the title gets what is left, never less than zero.
    const double roomForTitle =
        std::max(0.0, content.width() - imgSize.width() - m_titleInsets.left - m_titleInsets.right);
    // The huge limit yields the title's natural size, which is then cut to the room available.
    QSizeF titleSize =
        m_titleLabel->text().isEmpty() ? QSizeF() : m_titleLabel->sizeThatFits(QSizeF(1e6, 1e6));
    titleSize.setWidth(std::min(titleSize.width(), roomForTitle));
    titleSize.setHeight(std::min(titleSize.height(), content.height()));
    const double groupWidth = imgSize.width() + titleSize.width();
    double x = content.left();
    switch (m_hAlign) {
    case HorizontalAlignment::Center:
    // Fill does not stretch anything; it places the group as Center does.
    case HorizontalAlignment::Fill:
        x = content.left() + (content.width() - groupWidth) / 2;
        break;
    case HorizontalAlignment::Left:
        x = content.left();
        break;
    case HorizontalAlignment::Right:
        x = content.right() - groupWidth;
        break;
    }
    auto shift = [this](const EdgeInsets& in) {
        // When centred, an inset takes room from one side and the middle moves by half of it.
        // Aligned to an edge, the full difference applies. Vertically the group is always centred,
        // hence the half there.
        const double dx = m_hAlign == HorizontalAlignment::Left    ? in.left - in.right
                          : m_hAlign == HorizontalAlignment::Right ? in.left - in.right
                                                                   : (in.left - in.right) / 2;
        return QPointF(dx, (in.top - in.bottom) / 2);
    };
    const double cy = content.center().y();
    *imageOut = QRectF(x, cy - imgSize.height() / 2, imgSize.width(), imgSize.height())
                    .translated(shift(m_imageInsets));
    *titleOut = QRectF(x + imgSize.width(), cy - titleSize.height() / 2, titleSize.width(),
                       titleSize.height())
                    .translated(shift(m_titleInsets));
}

QRectF Button::imageRect() const {
    QRectF i, t;
    layoutContent(&i, &t);
    return i;
}

QRectF Button::titleRect() const {
    QRectF i, t;
    layoutContent(&i, &t);
    return t;
}

// The natural size, whatever limit is passed in. An image of 20 by 20 and a title of 60 by 18 with
// content insets of 10 at the sides and 5 above and below give 100 by 30. Image and title insets
// are not counted.
QSizeF Button::sizeThatFits(const QSizeF&) const {
    const QSizeF img = pointSize(currentImage());
    const QSizeF title =
        m_titleLabel->text().isEmpty() ? QSizeF() : m_titleLabel->sizeThatFits(QSizeF(1e6, 1e6));
    return QSizeF(img.width() + title.width() + m_contentInsets.left + m_contentInsets.right,
                  std::max(img.height(), title.height()) + m_contentInsets.top +
                      m_contentInsets.bottom);
}

void Button::draw(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage bg = currentBackgroundImage();
    // The background is scaled to fill the given rectangle, without keeping its proportions.
    if (!bg.isNull())
        painter.drawImage(rect, bg);
    QRectF imageRect, titleRect;
    layoutContent(&imageRect, &titleRect);
    QImage img = currentImage();
    if (!img.isNull()) {
        // An image set for this exact state or for Highlighted already shows the press, so it is
        // not darkened as well.
        const bool ownHighlight = m_images.count(state()) || m_images.count(Highlighted);
        if (isHighlighted() && m_adjustImage && !ownHighlight) {
            // The darkened copy is kept between repaints and made again only when the cache key
            // shows a different source image.
            if (m_darkenedKey != img.cacheKey()) {
                m_darkenedKey = img.cacheKey();
                m_darkened = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QPainter dp(&m_darkened);
                // SourceAtop keeps the image's own alpha, so transparent areas stay transparent.
                // Black at alpha 100 turns an opaque white pixel from 255 into 155.
                dp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                dp.fillRect(m_darkened.rect(), QColor(0, 0, 0, 100));
            }
            img = m_darkened;
        }
        painter.drawImage(imageRect, img);
    }
    if (!titleRect.isEmpty()) {
        // The label is given the title's size at the origin and the painter is moved instead,
        // because no parent view positions or draws it.
        m_titleLabel->setFrame(QRectF(QPointF(), titleRect.size()));
        painter.save();
        painter.translate(titleRect.topLeft());
        m_titleLabel->draw(painter, QRectF(QPointF(), titleRect.size()));
        painter.restore();
    }
}

} // namespace kit::ui
