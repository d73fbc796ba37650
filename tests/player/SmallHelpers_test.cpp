// The orientation observer (descriptions, callback order, removal and its notice generation) and
// the seek-time tip.
#include "PlayViewsFixture.h"

#include "app/OrientationControl.h"
#include "kit/ui/ProgressView.h"
#include "player/OMDeviceOrientationObserver.h"
#include "player/curProgressView.h"

namespace {

using namespace kit::ui;

// Checks two small player helpers: the observer that passes device orientation changes to
// callbacks, and the tip that shows the seek position as text and a bar. The observer tests drive
// OrientationControl directly, whose orientation and count of notification requests are shared by
// the whole process, so each part compares the count with a baseline and the teardown puts the
// orientation back to portrait. The tip test sets the current time and then the total, because
// only the total redraws it.
class HelpersTest : public playviews::PlayViewsTest {
protected:
    void TearDown() override {
        // Reset before the base teardown, so that a later test does not start in the orientation
        // this one ended with.
        OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
        PlayViewsTest::TearDown();
    }
};

TEST_F(HelpersTest, ObserverDescribesEachOrientationAfterItsNumber) {
    const int base = OrientationControl::deviceOrientationNotificationRequests();
    QStringList heard;
    auto observer = std::make_unique<OMDeviceOrientationObserver>();
    observer->startOrientationObserverChangeWithBlock(
        [&heard](int orientation) { heard << QString::number(orientation); });
    observer->startOrientationObserverChangeWithDescriptionBlock(
        [&heard](const QString& text) { heard << text; });
    // The two starts together add three requests, and the removal further down has to give back
    // all three to return to the baseline.
    EXPECT_EQ(OrientationControl::deviceOrientationNotificationRequests(), base + 3);
    EXPECT_TRUE(OrientationControl::isGeneratingDeviceOrientationNotifications());

    // Indexed by the orientation number. Entry 7 lies past the described states and is empty, yet
    // both callbacks still run for it, so the list heard is "7" and then an empty string.
    const char* descriptions[] = {
        "设备处于未知状态",
        "设备处于竖的状态",
        "设备处于倒竖的状态",
        "设备处于横屏状态，且home键在右侧",
        "设备处于横屏状态，且home键做左侧",
        "设备处于屏幕朝上的状态",
        "设备处于屏幕朝下的状态",
        "",
    };
    for (int orientation = 0; orientation <= 7; ++orientation) {
        heard.clear();
        OrientationControl::setDeviceOrientation(orientation);
        // Comparing whole lists also fixes the order: the number callback runs before the
        // description callback, and each runs once per change.
        EXPECT_EQ(heard, (QStringList{QString::number(orientation),
                                      QString::fromUtf8(descriptions[orientation])}))
            << orientation;
    }
    EXPECT_EQ(OMDeviceOrientationObserver::descriptionOf(-1), "");

    // Removed: no more callbacks, and its generation requests are ended.
    observer->removeOrientationObserver();
    EXPECT_EQ(OrientationControl::deviceOrientationNotificationRequests(), base);
    heard.clear();
    OrientationControl::setDeviceOrientation(OrientationControl::LandscapeRight);
    EXPECT_TRUE(heard.isEmpty());

    // Dropped without removal (as the play screen drops them): the same.
    {
        OMDeviceOrientationObserver dropped;
        dropped.startOrientationObserverChangeWithBlock(
            [&heard](int orientation) { heard << QString::number(orientation); });
        OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
        EXPECT_EQ(heard, QStringList{"1"});
    }
    EXPECT_EQ(OrientationControl::deviceOrientationNotificationRequests(), base);
    heard.clear();
    OrientationControl::setDeviceOrientation(OrientationControl::LandscapeLeft);
    EXPECT_TRUE(heard.isEmpty());

    // A callback may drop its own observer.
    auto self = std::make_unique<OMDeviceOrientationObserver>();
    // The first callback destroys the observer while the change is still being delivered. The
    // second callback must then stay silent, and the delivery may not use the observer's members
    // after the first one returns.
    self->startOrientationObserverChangeWithBlock([&self](int) { self.reset(); });
    self->startOrientationObserverChangeWithDescriptionBlock(
        [&heard](const QString& t) { heard << t; });
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
    EXPECT_EQ(self, nullptr);
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(OrientationControl::deviceOrientationNotificationRequests(), base);
}

TEST_F(HelpersTest, TipRefreshesOnItsTotalOnly) {
    // Over the player, as the player view shows it.
    auto player = std::make_shared<View>(QRectF(0, 44, 375, 211));
    player->setBackgroundColor(Qt::black);
    root().addSubview(player);
    auto tip = std::make_shared<curProgressView>(QRectF(87.5, 69.5, 200, 72));
    // Centred on the player: (375 - 200) / 2 = 87.5 across and (211 - 72) / 2 = 69.5 down.
    player->addSubview(tip);
    EXPECT_EQ(tip->progressView().progress(), 0);
    // Setting the current time alone leaves the text empty and the bar at 0, so callers must set
    // the total after it.
    tip->setCurTime(754);
    EXPECT_EQ(tip->progressTitleLabel().text(), "");
    EXPECT_EQ(tip->progressView().progress(), 0);
    tip->setTotalTime(5400);
    // 754 s is 12 min 34 s and is shown without hours, while 5400 s is an hour and a half and gets
    // them. The bar stands at 754 / 5400, about 0.1396.
    EXPECT_EQ(tip->progressTitleLabel().text(), "12:34 / 01:30:00");
    EXPECT_NEAR(tip->progressView().progress(), 0.1396, 0.0001);
    const QImage image = shot(QStringLiteral("seek-tip"));
    const QRect title = pixels::frameOf(tip->progressTitleLabel(), image);
    EXPECT_GT(pixels::lightIn(image, title, 180), title.width() * title.height() / 100)
        << "the times are drawn";
    EXPECT_NEAR(pixels::filledShare(image, tip->progressView(), QColor("#ffad43"), 12),
                754.0 / 5400, 0.02)
        << "the bar is filled orange to the position";

    // A total of 0 must not be divided by: the bar falls back from 0.1396 to 0, and the text still
    // follows the new times.
    tip->setCurTime(30);
    tip->setTotalTime(0);
    EXPECT_EQ(tip->progressView().progress(), 0);
    EXPECT_EQ(tip->progressTitleLabel().text(), "00:30 / 00:00");
}

} // namespace
