// A widget embedded at a view's frame: placed over the window while nothing covers the view, cut
// away under the whole frame of a view above it (clicks there reach that view, a translucent one
// is drawn over the widget's fresh picture), hidden behind its picture when covered whole, and
// hidden when its view leaves the window.
#include "kit/ui/EmbeddedWidget.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "support/WindowClick.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace kit::ui;

namespace {

class SolidWidget : public QWidget {
public:
    SolidWidget() { fill(QColor(0, 160, 0)); }
    void fill(const QColor& colour) {
        setAutoFillBackground(true);
        setPalette(QPalette(colour));
        update();
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A floating back button that draws only a thin chevron on nothing.
class ChevronButton : public View {
public:
    using View::View;
    bool hasContent() const override { return true; }
    void draw(QPainter& p, const QRectF& r) override {
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(r.center() + QPointF(4, -10), r.center() + QPointF(-6, 0));
        p.drawLine(r.center() + QPointF(-6, 0), r.center() + QPointF(4, 10));
    }
    void touchesEnded(const Touch&) override { ++taps; }
    int taps = 0;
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

// Lets the window paint and place its embedded widgets until `placed` holds (at most 10 s).
void settle(Window& window, const std::function<bool()>& placed) {
    window.update();
    QElapsedTimer t;
    t.start();
    while (!placed() && t.elapsed() < 10'000)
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
    settle(window, [&] {
        return host->embedded.isLive() && host->widget->geometry() == QRect(10, 20, 180, 200);
    });
    ASSERT_TRUE(host->embedded.isLive());
    EXPECT_EQ(host->widget->geometry(), QRect(10, 20, 180, 200));
    EXPECT_TRUE(host->widget->mask().isEmpty());

    // A round button above the view: cut away over its whole frame, as it takes the touches
    // there; with a badge drawn outside it, there too.
    auto button = std::make_shared<View>(QRectF(20, 30, 40, 40));
    button->setBackgroundColor(Qt::red);
    button->setCornerRadius(20);
    auto badge = std::make_shared<View>(QRectF(36, -4, 8, 8));
    badge->setBackgroundColor(Qt::blue);
    button->addSubview(badge);
    root->addSubview(button);
    settle(window, [&] { return !host->widget->mask().isEmpty(); });
    ASSERT_TRUE(host->embedded.isLive());
    const QRegion mask = host->widget->mask();
    EXPECT_FALSE(mask.contains(QPoint(30, 30))) << "the button's centre, in the widget";
    EXPECT_FALSE(mask.contains(QPoint(11, 11))) << "the button's corner";
    EXPECT_FALSE(mask.contains(QPoint(52, 7))) << "the badge outside the button";
    EXPECT_TRUE(mask.contains(QPoint(150, 150)));

    // An overlay over everything: the widget hides and its picture is drawn under the overlay.
    auto overlay = std::make_shared<View>(QRectF(0, 0, 200, 300));
    overlay->setBackgroundColor(QColor(0, 0, 0, 128));
    window.addOverlay(overlay);
    settle(window, [&] {
        return !host->embedded.isLive() &&
               window.renderImage().pixelColor(150, 150) == QColor(0, 80, 0);
    });
    EXPECT_FALSE(host->embedded.isLive());
    const QColor under = window.renderImage().pixelColor(150, 150);
    EXPECT_EQ(under, QColor(0, 80, 0)) << "the widget's green at half black";

    overlay->removeFromSuperview();
    settle(window, [&] { return host->embedded.isLive(); });
    EXPECT_TRUE(host->embedded.isLive());

    host->removeFromSuperview();
    EXPECT_FALSE(host->embedded.isLive()) << "leaving the window hides it at once";
}

TEST(EmbeddedWidget, ViewsAboveTakeClicksOverTheirFrameAndAreDrawnOverTheCurrentPicture) {
    Window window(QSize(375, 812));
    auto root = std::make_shared<View>(QRectF(0, 0, 375, 812));
    window.setRootView(root);
    window.makeKeyAndVisible();
    auto host = View::make<HostView>();
    host->setFrame(QRectF(0, 0, 375, 812));
    root->addSubview(host);
    auto back = View::make<ChevronButton>(QRectF(15, 59, 48, 48));
    root->addSubview(back);
    // A capsule of black at 0.3 over the page.
    auto capsule = std::make_shared<View>(QRectF(280, 48, 87, 32));
    capsule->setBackgroundColor(QColor(0, 0, 0, 77));
    capsule->setCornerRadius(16);
    capsule->setClipsToBounds(true);
    root->addSubview(capsule);
    const QPoint inCapsule(323, 64);
    auto shownInCapsule = [&] { return window.grab().toImage().pixelColor(inCapsule); };
    settle(window,
           [&] { return host->embedded.isLive() && shownInCapsule() == QColor(0, 112, 0); });
    ASSERT_TRUE(host->embedded.isLive());

    // A click at the button's centre, off its stroke, through the native window.
    testsupport::clickWindow(window, QPointF(39, 83));
    EXPECT_EQ(back->taps, 1) << "the button takes the click";
    EXPECT_EQ(host->widget->presses, 0) << "the page under it does not";
    testsupport::clickWindow(window, QPointF(200, 400));
    EXPECT_EQ(host->widget->presses, 1) << "the page takes clicks elsewhere";

    // What the window shows (the widget over the window's own drawing) has the capsule over
    // the page, and the page as it looks now.
    EXPECT_EQ(shownInCapsule(), QColor(0, 112, 0)) << "the page's green under black at 0.3";
    host->widget->fill(QColor(0, 0, 200));
    settle(window, [&] { return shownInCapsule() == QColor(0, 0, 140); });
    EXPECT_EQ(shownInCapsule(), QColor(0, 0, 140))
        << "the page repainted: its new blue under the capsule";
    EXPECT_EQ(shownInCapsule(), window.renderImage().pixelColor(inCapsule))
        << "the window shows what a screenshot shows";
}
