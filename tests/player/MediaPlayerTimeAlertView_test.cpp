// The sleep-timer end alert on the virtual clock, its countdown ticking on a global queue: left
// alone it reports one exit at 15 s after showing 15 down to 1; continue stops it; showing it
// again starts at 15; the first decision of a showing wins over what the countdown had queued.
#include "PlayerFixture.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "player/MediaPlayerTimeAlertView.h"
#include "util/UIColor.h"

namespace playertest {
namespace {

class AlertRecorder : public MediaPlayerTimeAlertDelegate {
public:
    void mediaPlayerTimeAlertClickExit() override { calls << "exit"; }
    void mediaPlayerTimeAlertClickContinue() override { calls << "continue"; }
    QStringList calls;
};

class TimeAlertTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        alert = std::make_shared<MediaPlayerTimeAlertView>(QRectF(0, 0, 375, 812));
        alert->setDelegate(&recorder);
    }
    void TearDown() override {
        alert.reset();
        PlayerTest::TearDown();
    }
    void show() {
        window->view()->addSubview(alert);
        alert->setIsShow(true);
    }
    QString exitTitle() const { return alert->exitBtn().currentTitle(); }

    AlertRecorder recorder;
    std::shared_ptr<MediaPlayerTimeAlertView> alert;
};

TEST_F(TimeAlertTest, LeftAloneItCountsFifteenDownToOneAndExitsOnceAtFifteenSeconds) {
    show();
    QStringList seen;
    advance(0);
    seen << exitTitle();
    for (int s = 1; s < 15; ++s) {
        advance(1000);
        seen << exitTitle();
    }
    QStringList expected;
    for (int n = 15; n >= 1; --n)
        expected << QStringLiteral("退出播放(%1s)").arg(n);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_NE(alert->superview(), nullptr);
    advance(1000);
    EXPECT_EQ(recorder.calls, QStringList{"exit"});
    EXPECT_EQ(alert->superview(), nullptr);
    EXPECT_FALSE(alert->isCounting());
    advance(60'000);
    EXPECT_EQ(recorder.calls, QStringList{"exit"});
}

TEST_F(TimeAlertTest, ContinueAtThreeSecondsLeftSendsNoExitAndShowingAgainStartsAtFifteen) {
    show();
    advance(12'000);
    ASSERT_EQ(exitTitle(), "退出播放(3s)");
    alert->continueBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(recorder.calls, QStringList{"continue"});
    EXPECT_EQ(alert->superview(), nullptr);
    advance(60'000);
    EXPECT_EQ(recorder.calls, QStringList{"continue"});

    alert->setIsShow(false);
    show();
    advance(0);
    EXPECT_EQ(exitTitle(), "退出播放(15s)");
    advance(14'000);
    EXPECT_EQ(exitTitle(), "退出播放(1s)");
    alert->exitBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    advance(60'000);
    EXPECT_EQ(recorder.calls, (QStringList{"continue", "exit"}));
}

TEST_F(TimeAlertTest, TheFirstDecisionWinsOverWhatTheCountdownQueued) {
    // The countdown's end has been handed to the main queue (the clock ran, the queue has
    // not), then the user taps continue before the queue gets to it: the user's choice stands.
    show();
    QCoreApplication::processEvents();
    clock.clock.advance(15'000);
    alert->continueBtnClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.calls, QStringList{"continue"});

    // The other way round: the end ran first, a late tap finds the decision taken.
    recorder.calls.clear();
    alert->setIsShow(false);
    show();
    advance(15'000);
    alert->continueBtnClick();
    alert->exitBtnClick();
    EXPECT_EQ(recorder.calls, QStringList{"exit"});

    // What a countdown queued before a new showing (its steps and its end) touches nothing of
    // the new one.
    recorder.calls.clear();
    alert->setIsShow(false);
    show();
    QCoreApplication::processEvents();
    clock.clock.advance(15'000);
    alert->setIsShow(false);
    show();
    QCoreApplication::processEvents();
    EXPECT_EQ(exitTitle(), "退出播放(15s)");
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_NE(alert->superview(), nullptr);
}

TEST_F(TimeAlertTest, Look) {
    show();
    advance(0);
    EXPECT_EQ(alert->subView().cornerRadius(), 6);
    EXPECT_EQ(alert->showTitleLabel().textColor(), UIColor::hexString("666666"));
    const QColor accent = UIColor::hexString("ffad43");
    EXPECT_EQ(alert->continueBtn().currentTitleColor(), accent);
    const kit::ui::AttributedText title = alert->exitBtn().titleLabel().attributedText();
    EXPECT_EQ(title.text, "退出播放(15s)");
    // Every run in the accent colour; the digits (and only they) in PingFangSC-Medium 15.
    const QFont digits = kit::ui::Fonts::named("PingFangSC-Medium", 15);
    int digitRuns = 0;
    for (const auto& run : title.runs) {
        EXPECT_EQ(run.color, accent);
        if (run.font) {
            EXPECT_EQ(title.text.mid(run.start, run.length), "15");
            EXPECT_EQ(*run.font, digits);
            ++digitRuns;
        }
    }
    EXPECT_EQ(digitRuns, 1);
}

} // namespace
} // namespace playertest
