// EmbeddedWidget: shows a Qt widget of its own (a browser page) over the window at a view's
// frame. The kit draws every other view itself, so where views drawn above this one overlap it
// (a floating button, a translucent capsule, a toast) the widget is cut away by a mask over
// their whole frames, and the kit's drawing shows through: touches there reach the window, and
// the view paints the widget's picture under them, refreshed after the widget repaints. When the
// view is covered whole (an alert's backdrop, a screen sliding over it), fades or is transformed,
// the widget is hidden and only its picture is drawn. The window places every embedded widget
// after each of its paints.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <memory>

class QPainter;

namespace kit::ui {

class View;
class Window;

class EmbeddedWidget {
public:
    // `owner` is the view whose frame the widget takes; it outlives this object.
    explicit EmbeddedWidget(View& owner);
    ~EmbeddedWidget();
    EmbeddedWidget(const EmbeddedWidget&) = delete;
    EmbeddedWidget& operator=(const EmbeddedWidget&) = delete;

    // The widget is not owned; it is hidden until the first placement.
    void setWidget(QWidget* widget);
    QWidget* widget() const { return m_widget.data(); }
    // True while the widget itself is on the window (not its picture).
    bool isLive() const;

    // For the owner's draw(): the last picture of the widget, over `rect`.
    void paintPicture(QPainter& painter, const QRectF& rect) const;
    // For the owner's didMoveToWindow(): a view that leaves its window hides the widget at once.
    void ownerMovedToWindow();

    // Called by the window after it painted, and before it renders a picture of itself.
    static void placeAll(Window& window);
    static void refreshPictures(Window& window);

    // What of `view` the views drawn after it (later siblings of it or of an ancestor) cover,
    // in its own coordinates: the frames of those views and of what they draw outside them,
    // whatever their colours, as they take the touches there.
    static QRegion coveredRegion(const View& view);

private:
    class PaintWatcher;
    void place(Window& window);
    void takePicture();
    void refreshCoveredPicture();
    void hide();

    View& m_owner;
    QPointer<QWidget> m_widget;
    std::unique_ptr<PaintWatcher> m_watcher;
    QImage m_picture;
    QImage m_coveredPart; // the widget's last look under the covering views
    QRegion m_covered;
};

} // namespace kit::ui
