// TabBarItem: what a screen shows in the tab bar: title, image and selected image (drawn in
// their own colours, never tinted), a badge text, and title fonts and colours per state
// (Normal or Selected; an unset state falls back to the tab bar's colours).
#pragma once

#include "kit/ui/Control.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace kit::ui {

class TabBarItem {
public:
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    QImage selectedImage() const { return m_selectedImage; }
    void setSelectedImage(const QImage& image);
    QString badgeValue() const { return m_badge; }
    void setBadgeValue(const QString& badge); // empty: no badge

    // state: ControlState::Normal or ControlState::Selected.
    void setTitleTextAttributes(const QFont& font, const QColor& color, unsigned state);
    void setTitleFont(const QFont& font, unsigned state);
    void setTitleColor(const QColor& color, unsigned state);
    std::optional<QFont> titleFont(unsigned state) const;
    std::optional<QColor> titleColor(unsigned state) const;

    // The tab bar listens to redraw when the item changes.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

private:
    void changed() {
        if (m_changed)
            m_changed();
    }
    QString m_title;
    QImage m_image;
    QImage m_selectedImage;
    QString m_badge;
    std::map<unsigned, QFont> m_fonts;
    std::map<unsigned, QColor> m_colors;
    std::function<void()> m_changed;
};

} // namespace kit::ui
