// A widget embedded at a view's frame: placed over the window while nothing covers the view, cut
// away under a small view drawn above it, hidden behind its picture when covered whole, and
// hidden when its view leaves the window.
#include "kit/ui/EmbeddedWidget.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

class SolidWidget : public QWidget {
public:
    SolidWidget() { setAutoFillBackground(true); setPalette(QPalette(QColor(0, 160, 0))); }
};

class HostView : public View {
public:
    HostView() : embedded(*this) { embedded.setWidget(widget); }
    ~HostView() override { embedded.setWidget(nullptr); delete widget; }
    bool hasContent() const override { return true; }
    void draw(QPainter& p, const QRectF& r) override { embedded.paintPicture(p, r); }
    void didMoveToWindow() override { embedded.ownerMovedToWindow(); }

    SolidWidget* widget = new SolidWidget;
    EmbeddedWidget embedded;
};

// Lets the window paint and place its embedded widgets.
void settle(Window& window) {
    window.update();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(EmbeddedWidget, FollowsItsViewAndGivesWayToViewsAboveIt) {
    Window window(QSize(200, 300));
    auto root = std::make_shared<View>(QRectF(0, 0, 200, 300));
    window.setRootView(root);
    window.makeKeyAndVisible();
    auto host = View::make<HostView>();
    host->setFrame(QRectF(10, 20, 180, 200));
    root->addSubview(host);
    settle(window);
    ASSERT_TRUE(host->embedded.isLive());
    EXPECT_EQ(host->widget->geometry(), QRect(10, 20, 180, 200));
    EXPECT_TRUE(host->widget->mask().isEmpty());

    // A round button above the view: cut away where it draws, not at its square corners.
    auto button = std::make_shared<View>(QRectF(20, 30, 40, 40));
    button->setBackgroundColor(Qt::red);
    button->setCornerRadius(20);
    button->setClipsToBounds(true);
    root->addSubview(button);
    settle(window);
    ASSERT_TRUE(host->embedded.isLive());
    const QRegion mask = host->widget->mask();
    EXPECT_FALSE(mask.contains(QPoint(30, 30))) << "the button's centre, in the widget";
    EXPECT_TRUE(mask.contains(QPoint(11, 11))) << "the button's corner shows the page";
    EXPECT_TRUE(mask.contains(QPoint(150, 150)));

    // An overlay over everything: the widget hides and its picture is drawn under the overlay.
    auto overlay = std::make_shared<View>(QRectF(0, 0, 200, 300));
    overlay->setBackgroundColor(QColor(0, 0, 0, 128));
    window.addOverlay(overlay);
    settle(window);
    EXPECT_FALSE(host->embedded.isLive());
    const QColor under = window.renderImage().pixelColor(150, 150);
    EXPECT_EQ(under, QColor(0, 80, 0)) << "the widget's green at half black";

    overlay->removeFromSuperview();
    settle(window);
    EXPECT_TRUE(host->embedded.isLive());

    host->removeFromSuperview();
    EXPECT_FALSE(host->embedded.isLive()) << "leaving the window hides it at once";
}
