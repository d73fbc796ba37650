// The daily download pause on the virtual clock: the rule at the edges of the window, the notice
// view once per day and the toasts after it, holding tasks added during the pause and starting
// them by themselves at one minute past the end hour.
#include "DownloadTestSupport.h"

#include "download/DownloadStore.h"
#include "download/MediaHttpClient.h"
#include "download/SysViewTools.h"
#include "kit/core/Settings.h"
#include "support/TestMediaServer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonObject>

namespace {

using testsupport::TestMediaServer;

// Local time 2026-03-10 at h:m.
qint64 at(int h, int m = 0, int dayOffset = 0) {
    // dayOffset is added to the day of the month, so at(0, 30, 1) is 00:30 on 11 March.
    return QDateTime(QDate(2026, 3, 10 + dayOffset), QTime(h, m)).toMSecsSinceEpoch();
}

class DailyPause : public ::testing::Test {
protected:
    void SetUp() override {
        kit::Clock::setCurrent(&clock);
        // The tests share one virtual date, so a day kept here from an earlier test would make
        // this test's first notice come out as a toast.
        kit::Settings::standard().remove(QStringLiteral("showLimitCacheAlertViewTimeStr"));
        // A held playlist gets no answer, so a started task stays in downlodingArray() while a
        // test looks at it.
        server.failPath("/held/a.m3u8", {TestMediaServer::FaultKind::Hold});
        env().referer = QStringLiteral("r");
    }
    void TearDown() override {
        // Downloads go while the server and the clock still exist; the clock is let go last,
        // before the member it points to is destroyed.
        clearDownloads();
        server.stop();
        kit::Clock::setCurrent(nullptr);
    }
    FakeDownloadEnvironment& env() { return scoped.env; }
    MediaCacheManager& m() { return MediaCacheManager::manager(); }
    // The step is the difference from the current time and may be negative: from the noon start,
    // setNow(at(2)) passes minus ten hours.
    void setNow(qint64 ms) { clock.advance(ms - clock.nowMs()); }

    testsupport::VirtualClock clock{at(12)};
    ScopedDownloadEnvironment scoped;
    TestMediaServer server{mediaRoot().toStdString()};
};

TEST_F(DailyPause, RuleAtTheEdgesOfTheWindow) {
    // The begin hour is inside the window and the end hour outside. With begin after end it runs
    // over midnight: 23-6 holds at 23:00 and 00:30 but not at 22:59 or 6:00. Equal hours, 0-0 or
    // 5-5, mean no pause.
    struct Case {
        qint64 s, e;
        int h, min;
        bool on;
    } cases[] = {
        {0, 0, 3, 0, false},  {1, 6, 0, 59, false},   {1, 6, 1, 0, true},   {1, 6, 5, 59, true},
        {1, 6, 6, 0, false},  {23, 6, 22, 59, false}, {23, 6, 23, 0, true}, {23, 6, 0, 30, true},
        {23, 6, 5, 59, true}, {23, 6, 6, 0, false},   {5, 5, 5, 0, false},  {5, 5, 12, 0, false},
    };
    for (const auto& c : cases) {
        testsupport::VirtualClock local(at(c.h, c.min));
        kit::Clock::setCurrent(&local);
        m().setLimitCacheTime(c.s, c.e);
        EXPECT_EQ(m().isLimitCache(), c.on) << c.s << "-" << c.e << " at " << c.h << ":" << c.min;
        // local dies with this pass of the loop, so the fixture's clock has to be current again
        // before that.
        kit::Clock::setCurrent(&clock);
    }
}

TEST_F(DailyPause, WindowRequest) {
    env().windowBegin = 1;
    env().windowEnd = 6;
    m().getLimitCacheMediaTime();
    EXPECT_TRUE(waitFor([&] { return m().hasGetLimit(); }, 15000));
    EXPECT_EQ(m().limitCacheStartTime(), 1);
    EXPECT_EQ(m().limitCacheEndTime(), 6);
    // A failure keeps the window and still counts as answered.
    m().reset();
    // 2-4 differs from the 1-6 the environment still holds, so the checks below tell a kept window
    // from a newly read one.
    m().setLimitCacheTime(2, 4);
    env().windowFails = true;
    m().getLimitCacheMediaTime();
    EXPECT_TRUE(waitFor([&] { return m().hasGetLimit(); }, 15000));
    EXPECT_EQ(m().limitCacheStartTime(), 2);
    EXPECT_EQ(m().limitCacheEndTime(), 4);
}

// The reply is read the way every reply is: a numeric text counts; an hour the clock never shows
// leaves the window as it was.
TEST_F(DailyPause, WindowReplyReadings) {
    // s and e are the hours expected after the reply, with 2-4 set beforehand. One bad hour
    // rejects the pair: 1 and 24 leave 2-4. Null hours read as 0 and give 0-0, which means no
    // pause.
    struct Case {
        const char* name;
        QJsonValue code, begin, end;
        qint64 s, e;
    } cases[] = {
        {"numbers", 200, 1, 6, 1, 6},
        {"numeric texts", QStringLiteral("200"), QStringLiteral("23"), QStringLiteral("5"), 23, 5},
        {"another code", 500, 1, 6, 2, 4},
        {"hour 24", 200, 1, 24, 2, 4},
        {"negative hour", 200, -1, 6, 2, 4},
        {"no hours", 200, QJsonValue(), QJsonValue(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, hasGetLimit() would still be true from the previous case and the wait
        // would end before this reply.
        m().reset();
        m().setLimitCacheTime(2, 4);
        env().windowReply = QJsonObject{
            {QStringLiteral("code"), c.code},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("begin_time"), c.begin},
                                                 {QStringLiteral("end_time"), c.end}}}};
        m().getLimitCacheMediaTime();
        EXPECT_TRUE(waitFor([&] { return m().hasGetLimit(); }, 15000));
        EXPECT_EQ(m().limitCacheStartTime(), c.s);
        EXPECT_EQ(m().limitCacheEndTime(), c.e);
    }
}

TEST_F(DailyPause, NoticeViewOncePerDayThenToasts) {
    m().setLimitCacheTime(1, 6);
    setNow(at(2));
    SysViewTools::showLimitCacheAlertView();
    ASSERT_EQ(env().notices.size(), 1);
    EXPECT_EQ(
        env().notices[0],
        QStringLiteral("每日1点到6点暂停视频缓存功能，已加入缓存队列的视频将在6：01自动开始缓存"));
    EXPECT_TRUE(env().toasts().isEmpty());

    // The day's notice is used up, so these calls give toasts. The second line about the network
    // appears just for cellular without permission.
    struct Case {
        const char* name;
        int net;
        bool allow;
        const char* toast;
    } cases[] = {
        {"Wi-Fi", DownloadEnvironment::WiFi, true, "已加入缓存队列，6:01将开始缓存"},
        {"cellular with permission", DownloadEnvironment::Cellular, true,
         "已加入缓存队列，6:01将开始缓存"},
        {"cellular without permission", DownloadEnvironment::Cellular, false,
         "已加入缓存队列，6:01将开始缓存\n（请连接WIFI网络或允许移动网络缓存视频）"},
    };
    for (const auto& c : cases) {
        env().clearToasts();
        env().net = c.net;
        env().allowCellular = c.allow;
        SysViewTools::showLimitCacheAlertView();
        EXPECT_EQ(env().toasts(), QStringList{QString::fromUtf8(c.toast)}) << c.name;
    }
    EXPECT_EQ(env().notices.size(), 1);

    // After midnight the notice view comes again.
    setNow(at(0, 30, 1));
    // 00:30 lies outside 1-6, yet a notice is expected: the call goes by the day of the last
    // notice, not by whether the pause is on.
    SysViewTools::showLimitCacheAlertView();
    EXPECT_EQ(env().notices.size(), 2);
}

TEST_F(DailyPause, HeldTasksStartByThemselvesWhenThePauseEnds) {
    m().setLimitCacheTime(1, 6);
    setNow(at(2));
    m().addCacheTaskWithDownUrl(QString::fromStdString(server.url("/held/a.m3u8")),
                                QStringLiteral("1"), QStringLiteral("Night"), QStringLiteral("3"));
    ASSERT_EQ(m().taskListArray().size(), 1u);
    const auto task = m().taskListArray()[0];
    EXPECT_EQ(task->taskStatus(), CacheModel::WaitingForPauseEnd);
    EXPECT_TRUE(m().downlodingArray().empty());
    EXPECT_EQ(env().notices.size(), 1);
    EXPECT_FALSE(env().toasts().contains(QStringLiteral("已添加至缓存列表")));

    // The continue button does nothing during the pause; the queue's next-task rule neither.
    m().continueDownloadWithModel(task);
    m().checkDownList();
    EXPECT_TRUE(m().downlodingArray().empty());

    // At 6:00 isLimitCache() is already false, but the task waits one minute more; the next step
    // of 60000 ms reaches 6:01 and starts it with no call from the test.
    clock.advance(at(6, 0) - clock.nowMs());
    EXPECT_TRUE(m().downlodingArray().empty()) << "the notices promise 6:01";
    clock.advance(60 * 1000);
    ASSERT_EQ(m().downlodingArray().size(), 1u);
    EXPECT_EQ(m().downlodingArray()[0], task);
    EXPECT_TRUE(waitFor([&] { return server.countOf("/held/a.m3u8") == 1; }, 15000));
}

TEST_F(DailyPause, WithoutNetworkAtTheEndTheTaskStaysQueued) {
    m().setLimitCacheTime(1, 6);
    setNow(at(5, 30));
    m().addCacheTaskWithDownUrl(QString::fromStdString(server.url("/held/a.m3u8")),
                                QStringLiteral("1"), QStringLiteral("Night"), QStringLiteral("3"));
    ASSERT_EQ(m().taskListArray().size(), 1u);
    // The network goes after the task is queued and before the pause ends, so the start due at
    // 6:01 finds none. 6:02 is past that moment.
    env().net = DownloadEnvironment::NotReachable;
    clock.advance(at(6, 2) - clock.nowMs());
    EXPECT_TRUE(m().downlodingArray().empty());
    ASSERT_EQ(m().taskListArray().size(), 1u);
    EXPECT_EQ(m().taskListArray()[0]->taskStatus(), CacheModel::WaitingForPauseEnd);
    // The next queue event with a network starts it.
    env().net = DownloadEnvironment::WiFi;
    m().checkDownList();
    EXPECT_EQ(m().downlodingArray().size(), 1u);
}

TEST_F(DailyPause, StartUpDuringThePauseHoldsTheInterruptedTask) {
    // The hours come from the environment's reply here, not from setLimitCacheTime(), so the
    // resume has to learn them before it decides on the task.
    env().windowBegin = 1;
    env().windowEnd = 6;
    setNow(at(3));
    auto t =
        CacheModel::initWithDownUrl(QString::fromStdString(server.url("/held/a.m3u8")),
                                    QStringLiteral("1"), QStringLiteral("S"), QStringLiteral("1"));
    // The row goes in as Downloading, as a run that ended mid-download leaves it, and before
    // getCacheData() reads the rows.
    t->setTaskStatus(CacheModel::Downloading);
    DownloadStore::dao().insertCacheModelWithModel(t->record());
    m().getCacheData();
    ASSERT_TRUE(resumeAtLaunch());
    ASSERT_EQ(m().taskListArray().size(), 1u);
    EXPECT_EQ(m().taskListArray()[0]->taskStatus(), CacheModel::WaitingForPauseEnd);
    EXPECT_TRUE(m().downlodingArray().empty());
    clock.advance(at(6, 1) - clock.nowMs());
    EXPECT_EQ(m().downlodingArray().size(), 1u);
}

} // namespace
