// TabBarItem: see TabBarItem.h.
#include "kit/ui/TabBarItem.h"

namespace kit::ui {

// Holds what one tab shows, with fonts and colours in separate maps keyed by state, and reports
// through the change handler after a title, image, badge or style is set, even to an equal value.
void TabBarItem::setTitle(const QString& title) {
    m_title = title;
    changed();
}
void TabBarItem::setImage(const QImage& image) {
    m_image = image;
    changed();
}
void TabBarItem::setSelectedImage(const QImage& image) {
    m_selectedImage = image;
    changed();
}
void TabBarItem::setBadgeValue(const QString& badge) {
    m_badge = badge;
    changed();
}

void TabBarItem::setTitleTextAttributes(const QFont& font, const QColor& color, unsigned state) {
    m_fonts[state] = font;
    m_colors[state] = color;
    changed();
}
void TabBarItem::setTitleFont(const QFont& font, unsigned state) {
    m_fonts[state] = font;
    changed();
}
void TabBarItem::setTitleColor(const QColor& color, unsigned state) {
    m_colors[state] = color;
    changed();
}

// An unset state borrows the normal font; an empty result leaves the choice to the bar.
std::optional<QFont> TabBarItem::titleFont(unsigned state) const {
    auto it = m_fonts.find(state);
    if (it == m_fonts.end())
        it = m_fonts.find(ControlState::Normal);
    return it == m_fonts.end() ? std::nullopt : std::optional<QFont>(it->second);
}

// Has no such step to the normal colour, so the bar can use its own tint for the selected state.
std::optional<QColor> TabBarItem::titleColor(unsigned state) const {
    auto it = m_colors.find(state);
    return it == m_colors.end() ? std::nullopt : std::optional<QColor>(it->second);
}

} // namespace kit::ui
