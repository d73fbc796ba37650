// TabBar: the bar of tab items along the bottom of the tab bar shell: each item's image (or its
// selected image) drawn as it is, its title in the item's font and colour for its state (else
// the bar's tint colours), a red badge when the item has one, a background image stretched over
// the bar and a hairline along its top. A tap on an item reports its index.
#pragma once

#include "kit/ui/View.h"

#include <QImage>

#include <functional>
#include <vector>

namespace kit::ui {

class Label;
class TabBarItem;

class TabBar : public View {
public:
    TabBar();
    ~TabBar() override;

    // Items are not owned (they belong to their screens).
    void setItems(std::vector<TabBarItem*> items);
    const std::vector<TabBarItem*>& items() const { return m_items; }
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);

    QImage backgroundImage() const { return m_background; }
    void setBackgroundImage(const QImage& image);
    void setShadowImage(const QImage& image); // a null image keeps the hairline
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& color);
    QColor unselectedItemTintColor() const { return m_unselectedTint; }
    void setUnselectedItemTintColor(const QColor& color);

    void setSelectionHandler(std::function<void(int)> handler) { m_onSelect = std::move(handler); }
    // The badge view of an item (created with the item), for tests and screens.
    Label* badgeView(int index) const;
    QRectF itemRect(int index) const;

    static constexpr double kBarHeight = 49; // plus the home indicator band

    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }
    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesMoved(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}
    void refresh();

private:
    int itemAt(const QPointF& point) const;

    std::vector<TabBarItem*> m_items;
    std::vector<std::shared_ptr<Label>> m_badges;
    int m_selected = 0;
    int m_touchIndex = -1;
    QImage m_background;
    QImage m_shadowImage;
    QColor m_tint{0x00, 0x7a, 0xff};
    QColor m_unselectedTint{0x99, 0x99, 0x99};
    std::function<void(int)> m_onSelect;
};

} // namespace kit::ui
