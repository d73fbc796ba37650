// The recording countdown on the virtual clock: its look, the count shown from the first firing,
// the short-recording refusal at stop, the 10-second limit telling the delegate once, and a new
// count on the same overlay.
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "player/CustRecordTimerView.h"
#include "support/VirtualClock.h"
#include "util/UIColor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class EndCounter : public CustRecordTimerDelegate {
public:
    void custTimerViewEnd() override { ++ends; }
    int ends = 0;
};

class CountdownTest : public ::testing::Test {
protected:
    void SetUp() override { view->setDelegate(delegate); }

    void run(std::int64_t ms) {
        QCoreApplication::processEvents();
        clock.clock.advance(ms);
        QCoreApplication::processEvents();
    }
    // start(), then `firings` steps of the count (the first comes at once).
    void startAndFire(int firings) {
        view->start();
        run(0);
        if (firings > 1)
            run(100 * std::int64_t(firings - 1));
    }
    QString title() const { return view->titleLabel().text(); }
    QString count() const { return view->timerLabel().text(); }

    testsupport::ScopedVirtualClock clock;
    std::shared_ptr<CustRecordTimerView> view =
        kit::ui::View::make<CustRecordTimerView>(QRectF(87.5, 43, 200, 150));
    std::shared_ptr<EndCounter> delegate = std::make_shared<EndCounter>();
};

TEST_F(CountdownTest, LooksAsBuilt) {
    EXPECT_EQ(view->backgroundColor(), UIColor::hexString(QStringLiteral("000000"), 0.7));
    EXPECT_EQ(view->cornerRadius(), 6);
    EXPECT_EQ(title(), QStringLiteral("正在录屏..."));
    EXPECT_EQ(view->titleLabel().frame(), QRectF(0, 24, 200, 20));
    EXPECT_EQ(view->titleLabel().font(),
              kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 16));
    EXPECT_EQ(view->timerLabel().frame().center(), QPointF(100, 75));
    EXPECT_EQ(view->timerLabel().frame().width(), 100);
    EXPECT_EQ(view->timerLabel().font(),
              kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 20));
    EXPECT_TRUE(count().isEmpty());
}

TEST_F(CountdownTest, StopRefusesUnderThreeSeconds) {
    struct Case {
        const char* name;
        int firings;
        bool refused;
        const char* shown;
    };
    const Case cases[] = {
        {"first firing comes at once", 1, true, "0.1S"},
        {"29 firings: just under 3", 29, true, "2.9S"},
        {"30 firings: 3.0000000447", 30, false, "3.0S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAndFire(c.firings);
        EXPECT_EQ(count(), QString::fromLatin1(c.shown));
        view->stop();
        EXPECT_EQ(title(), c.refused ? QStringLiteral("录制时间不能小于3秒")
                                     : QStringLiteral("正在录屏..."));
        EXPECT_EQ(view->time() < 3, c.refused) << view->time();
        run(1000);
        EXPECT_EQ(count(), QString::fromLatin1(c.shown)) << "the count stopped";
    }
    startAndFire(30);
    EXPECT_NEAR(view->time(), 3.0000000447, 1e-9);
    EXPECT_EQ(delegate->ends, 0);
}

TEST_F(CountdownTest, TheLimitEndsTheCountAndTellsTheDelegateOnce) {
    startAndFire(100);
    EXPECT_EQ(count(), QStringLiteral("10.0S"));
    EXPECT_EQ(title(), QStringLiteral("正在录屏..."));
    EXPECT_EQ(delegate->ends, 0);
    run(100); // the 101st
    EXPECT_EQ(title(), QStringLiteral("超过10秒自动结束"));
    EXPECT_EQ(count(), QStringLiteral("10.0S"));
    EXPECT_EQ(delegate->ends, 1);
    run(5000);
    EXPECT_EQ(delegate->ends, 1);
    EXPECT_EQ(clock.clock.pendingCount(), 0u) << "the timer was cancelled";

    view->stop(); // a release after the limit: harmless
    EXPECT_EQ(title(), QStringLiteral("超过10秒自动结束"));
    view->gifTransfor();
    EXPECT_EQ(title(), QStringLiteral("正在生成gif..."));
    EXPECT_EQ(count(), QStringLiteral(" "));

    // The same overlay counts again from 0.
    startAndFire(1);
    EXPECT_EQ(title(), QStringLiteral("正在录屏..."));
    EXPECT_EQ(count(), QStringLiteral("0.1S"));
    EXPECT_NEAR(view->time(), 0.1, 1e-6);
}

TEST_F(CountdownTest, AnOverlayThatGoesCancelsItsCount) {
    startAndFire(5);
    view.reset();
    run(20'000);
    EXPECT_EQ(delegate->ends, 0);
    EXPECT_EQ(clock.clock.pendingCount(), 0u);
}

} // namespace
