// CentredContent: keeps the content of a whole-window alert (its card and close button) about the
// middle of its overlay when the overlay's size changes, as a turn of the window does while it
// shows. The content is placed once, for the size of the moment, and recorded; each later layout
// puts it back where it was relative to the new middle, scaled down as a whole where the turned
// window is too short (or narrow) for it, so that every button stays inside the window.
#pragma once

#include <QPointF>
#include <QSizeF>

#include <initializer_list>
#include <vector>

namespace kit::ui {
class View;
} // namespace kit::ui

class CentredContent {
public:
    // Records `views` (subviews of `host`, which keeps them alive) as just placed for the host.
    void placedIn(const kit::ui::View& host, std::initializer_list<kit::ui::View*> views);
    // From the host's layoutSubviews.
    void follow(const kit::ui::View& host);

private:
    struct Item {
        kit::ui::View* view;
        QPointF offset; // of its centre from the middle of the content
    };
    std::vector<Item> m_items;
    QSizeF m_extent; // the content's size as placed
    QPointF m_shift; // of the content's middle from the host's middle, as placed
};
