// TabBar: see TabBar.h.
#include "kit/ui/TabBar.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/TabBarItem.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace kit::ui {

namespace {
// Paints a row of equally wide tab items and turns taps on them into item indexes. setItems takes
// the items, points their change handlers at refresh and builds one badge label per item, so
// m_items and m_badges keep the same length and order. Images and titles are painted in draw,
// while badges are subviews placed by layoutSubviews; both take their columns from itemRect. Image
// sizes are divided by the device pixel ratio, so a 50 pixel image at ratio 2 takes 25 units.
QSizeF pointSize(const QImage& image) {
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    return QSizeF(image.width() / ratio, image.height() / ratio);
}
} // namespace

TabBar::TabBar() { setBackgroundColor(QColor(0xf8, 0xf8, 0xf8)); }

// The items belong to the screens, which may go before the bar (the tab shell frees its
// children first): the bar never touches them here. Their change handlers hold the bar weakly.
TabBar::~TabBar() = default;

void TabBar::setItems(std::vector<TabBarItem*> items) {
    for (auto* item : m_items)
        item->setChangeHandler({});
    for (auto& badge : m_badges)
        badge->removeFromSuperview();
    m_badges.clear();
    m_items = std::move(items);
    for (auto* item : m_items) {
        // The bar must already be held by a shared_ptr here: otherwise weak_from_this gives an
        // empty pointer, which counts as expired, and item changes would not refresh the bar.
        item->setChangeHandler([bar = std::weak_ptr<View>(weak_from_this()), this] {
            if (!bar.expired())
                refresh();
        });
        auto badge = std::make_shared<Label>();
        badge->setBackgroundColor(QColor(0xff, 0x3b, 0x30));
        badge->setTextColor(Qt::white);
        badge->setFont(Fonts::system(13));
        badge->setTextAlignment(Qt::AlignHCenter);
        badge->setClipsToBounds(true);
        badge->setUserInteractionEnabled(false);
        addSubview(badge);
        m_badges.push_back(badge);
    }
    // With selection 4 and three new items this gives 2. The inner max keeps the upper bound at 0
    // for an empty list, since clamp needs low <= high.
    m_selected = std::clamp(m_selected, 0, std::max(0, int(m_items.size()) - 1));
    refresh();
}

// Takes the index unchecked and does not call m_onSelect; an index outside the items draws none of
// them as selected.
void TabBar::setSelectedIndex(int index) {
    m_selected = index;
    setNeedsDisplay();
}

void TabBar::setBackgroundImage(const QImage& image) {
    m_background = image;
    setNeedsDisplay();
}
void TabBar::setShadowImage(const QImage& image) {
    m_shadowImage = image;
    setNeedsDisplay();
}
void TabBar::setTintColor(const QColor& color) {
    m_tint = color;
    setNeedsDisplay();
}
void TabBar::setUnselectedItemTintColor(const QColor& color) {
    m_unselectedTint = color;
    setNeedsDisplay();
}

Label* TabBar::badgeView(int index) const {
    return index >= 0 && index < int(m_badges.size()) ? m_badges[index].get() : nullptr;
}

// Five items on a bar 400 wide get 80 each, so item 2 spans 160 to 240. The height is kBarHeight,
// not that of the bounds, which leaves the band below free.
QRectF TabBar::itemRect(int index) const {
    if (m_items.empty())
        return {};
    const double w = bounds().width() / double(m_items.size());
    return QRectF(index * w, 0, w, kBarHeight);
}

// Both requests are needed: layout updates the badges, drawing the images and titles.
void TabBar::refresh() {
    setNeedsLayout();
    setNeedsDisplay();
}

void TabBar::layoutSubviews() {
    View::layoutSubviews();
    for (int i = 0; i < int(m_items.size()); ++i) {
        Label& badge = *m_badges[i];
        const QString text = m_items[i]->badgeValue();
        badge.setHidden(text.isEmpty());
        if (text.isEmpty())
            continue;
        badge.setText(text);
        // The minimum width equals the height of 18, so with radius 9 a short text gets a circle
        // and a longer one a pill: a text 20 wide gives 30.
        const double width = std::max(18.0, QFontMetricsF(badge.font()).horizontalAdvance(text) + 10);
        // Beside the top right of the item's image, as on the phone.
        const QRectF item = itemRect(i);
        badge.setFrame(QRectF(item.center().x() + 6, 2, width, 18));
        badge.setCornerRadius(9);
    }
}

void TabBar::draw(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    if (!m_background.isNull())
        painter.drawImage(b, m_background);
    if (m_shadowImage.isNull())
        painter.fillRect(QRectF(b.left(), b.top(), b.width(), 0.5), QColor(0, 0, 0, 77));
    else
        painter.drawImage(QRectF(b.left(), b.top(), b.width(), pointSize(m_shadowImage).height()),
                          m_shadowImage);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (int i = 0; i < int(m_items.size()); ++i) {
        const TabBarItem& item = *m_items[i];
        const bool selected = i == m_selected;
        const unsigned state = selected ? ControlState::Selected : ControlState::Normal;
        const QRectF r = itemRect(i);
        // An item without a selected image keeps its normal one when selected.
        QImage image = selected && !item.selectedImage().isNull() ? item.selectedImage() : item.image();
        if (!image.isNull()) {
            const QSizeF size = pointSize(image);
            // Centres the image in a band 25 high that starts at 7: an image 25 high sits at 7,
            // one 31 high at 4.
            painter.drawImage(QRectF(r.center().x() - size.width() / 2, 7 + (25 - size.height()) / 2,
                                     size.width(), size.height()),
                              image);
        }
        if (!item.title().isEmpty()) {
            // titleFont already falls back to the item's normal font, while titleColor does not,
            // so an unset selected colour takes the bar's tint.
            const QFont font = item.titleFont(state).value_or(Fonts::systemWithWeight(10, QFont::Medium));
            const QColor color = item.titleColor(state).value_or(selected ? m_tint : m_unselectedTint);
            painter.setFont(font);
            painter.setPen(color);
            const double textHeight = QFontMetricsF(font).height();
            painter.drawText(QRectF(r.left(), kBarHeight - 4 - textHeight, r.width(), textHeight),
                             Qt::AlignHCenter | Qt::AlignVCenter, item.title());
        }
    }
}

// Compares x alone, so a point in the band under the items still hits one. The right edge is
// excluded, which gives a shared border to a single item.
int TabBar::itemAt(const QPointF& point) const {
    for (int i = 0; i < int(m_items.size()); ++i) {
        const QRectF r = itemRect(i);
        if (point.x() >= r.left() && point.x() < r.right())
            return i;
    }
    return -1;
}

void TabBar::touchesBegan(const Touch& touch) { m_touchIndex = itemAt(touch.locationIn(this)); }

void TabBar::touchesEnded(const Touch& touch) {
    const int index = itemAt(touch.locationIn(this));
    // A touch that slid to another item, or began outside them, selects nothing.
    if (index >= 0 && index == m_touchIndex && m_onSelect)
        m_onSelect(index);
    m_touchIndex = -1;
}

} // namespace kit::ui
