// The activity pop-ups: the filter and the per-day counts on the virtual clock, the stored list
// across restarts, the run of pop-ups with its 0.2 s hand-offs, and the other overlays.
#include "ControllerFixture.h"

#include "RecordingPresenter.h"
#include "kit/ui/ViewController.h"
#include "support/VirtualClock.h"

#include <QJsonArray>

#include <optional>
#include <vector>

namespace {

using apptest::ControllerTest;
using apptest::RecordingPresenter;

// Runs the controller against a recording presenter, so that tests read what would have been
// shown, and against a virtual clock, so that day windows and hand-offs pass without waiting.
class ActivityTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        presenter = std::make_shared<RecordingPresenter>();
        controller().setOverlayPresenter(presenter);
    }

    // Whole seconds, the unit of the records' times; the clock itself counts milliseconds.
    std::int64_t now() const { return vclock.clock.nowMs() / 1000; }
    void advanceSeconds(std::int64_t s) {
        vclock.clock.advance(s * 1000);
        drain();
    }
    void advanceMs(std::int64_t ms) {
        vclock.clock.advance(ms);
        drain();
    }
    // A record relative to now: show_num, today_time and end_time offsets in seconds.
    QJsonObject record(const QString& id, QJsonValue showNum, std::int64_t todayIn,
                       std::int64_t endIn) const {
        // The two times differ in type on purpose of coverage: today_time is a text and end_time a
        // number, so the filter has to read both forms.
        return QJsonObject{{"id", id},
                           {"show_num", showNum},
                           {"today_time", QString::number(now() + todayIn)},
                           {"end_time", static_cast<double>(now() + endIn)},
                           {"activity_type", 1}};
    }
    QString storedCount(const QString& id) {
        return controller().activityShowCountDic().value(id).toString();
    }
    // The window's end sits beside the count in the same dictionary, under the id with "time"
    // appended: activity "7" uses the keys "7" and "7time".
    QString storedWindow(const QString& id) {
        return controller().activityShowCountDic().value(id + "time").toString();
    }
    // Filters one record and, when it is kept, shows it (counting the showing).
    bool filterAndShow(const QJsonObject& r) {
        // Filtering alone leaves the count as it is within a window; the showing adds 1. The
        // showing is given the record the filter returned, not the one passed in.
        const QJsonArray kept = controller().reloadActivityDataWithArray(QJsonArray{r});
        if (kept.isEmpty())
            return false;
        controller().setActivityShowCountDataWithDic(kept.at(0).toObject());
        return true;
    }

    // Constructed with the fixture, before SetUp() runs, so that the set-up already finds virtual
    // time in place.
    testsupport::ScopedVirtualClock vclock;
    std::shared_ptr<RecordingPresenter> presenter;
};

TEST_F(ActivityTest, FilterKeepsWhatMayBeShownNowAndResetsPassedWindows) {
    struct Case {
        const char* name;
        // An offset of 100 means the stored window is still open, -1 that it ended a second ago;
        // nullopt leaves the activity without any stored entry.
        std::optional<std::pair<int, std::int64_t>> stored; // count, window end offset
        QJsonValue showNum;
        std::int64_t todayIn;
        std::int64_t endIn;
        bool kept;
        QString countAfter; // stored count after filtering
    };
    // The cap cases differ only in the stored window: a count of 2 against show_num 2 is refused
    // while the window is open, but reads 0 and passes once it has ended. A dropped record still
    // gets its count stored, as "0" for the new ones.
    const Case cases[] = {
        {"never shown, window ahead", std::nullopt, 2, 3600, 7200, true, "0"},
        {"show_num 0 never shows", std::nullopt, 0, 3600, 7200, false, "0"},
        {"cap reached in the current window", std::pair{2, 100}, 2, 3600, 7200, false, "2"},
        {"below the cap in the current window", std::pair{1, 100}, "2", 3600, 7200, true, "1"},
        {"cap reached, window passed", std::pair{2, -1}, 2, 3600, 7200, true, "0"},
        {"ended a second ago", std::nullopt, 2, 3600, -1, false, "0"},
        {"ends this second", std::nullopt, 2, 3600, 0, true, "0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own id, from 100 upwards, so that counts left by one cannot affect the
        // next.
        const QString id = QString::number(100 + n++);
        if (c.stored) {
            // Read, extended and written back, which keeps the entries of the earlier cases.
            QJsonObject counts = controller().activityShowCountDic();
            counts.insert(id, QString::number(c.stored->first));
            counts.insert(id + "time", QString::number(now() + c.stored->second));
            controller().setActivityShowCountDic(counts);
        }
        const QJsonArray kept = controller().reloadActivityDataWithArray(
            QJsonArray{record(id, c.showNum, c.todayIn, c.endIn)});
        EXPECT_EQ(kept.size(), c.kept ? 1 : 0);
        EXPECT_EQ(storedCount(id), c.countAfter);
    }
}

TEST_F(ActivityTest, ShowNumCapsShowingsPerDayWindowAndANewWindowStartsAgain) {
    // The record itself ends three days out, so only the cap can drop it here.
    const QJsonObject r = record("7", 2, 3600, 3 * 86400);
    const QString windowEnd = QString::number(now() + 3600);
    EXPECT_TRUE(filterAndShow(r));
    EXPECT_TRUE(filterAndShow(r));
    EXPECT_FALSE(filterAndShow(r)) << "the third filtering within the window drops it";
    EXPECT_EQ(storedCount("7"), "2");
    EXPECT_EQ(storedWindow("7"), windowEnd);

    // The window ends; the backend now reports the next one.
    advanceSeconds(3601);
    // Built after the clock has moved, so its offsets count from the new now, one second past the
    // old window's end.
    const QJsonObject tomorrow = record("7", 2, 86400, 2 * 86400);
    EXPECT_TRUE(filterAndShow(tomorrow));
    EXPECT_EQ(storedCount("7"), "1");
    EXPECT_EQ(storedWindow("7"), QString::number(now() + 86400));

    // Counts survive a restart.
    restart().setOverlayPresenter(presenter);
    // The count was 1 before the restart, so one more showing reaches the cap of 2 and the next is
    // refused. Had the count been lost, both would pass.
    EXPECT_TRUE(filterAndShow(tomorrow));
    EXPECT_FALSE(filterAndShow(tomorrow));
}

TEST_F(ActivityTest, ABackendWindowAlreadyInThePastStillCapsShowings) {
    // The backend's day window ended an hour ago: the cap still holds within the day that
    // follows it, and the showing stores count 1.
    const QJsonObject r = record("9", 1, -3600, 3 * 86400);
    // One day after the reported end: -3600 + 86400 puts the carried end 82800 s (23 hours) ahead.
    const std::int64_t carried = now() - 3600 + 86400;
    EXPECT_TRUE(filterAndShow(r));
    EXPECT_EQ(storedCount("9"), "1");
    EXPECT_EQ(storedWindow("9"), QString::number(carried));
    EXPECT_FALSE(filterAndShow(r));
    // Moves 82799 s, to one second before the carried end; the two seconds added below land one
    // second after it.
    advanceSeconds(86400 - 3600 - 1);
    EXPECT_FALSE(filterAndShow(r)) << "still inside the carried window";
    advanceSeconds(2);
    EXPECT_TRUE(filterAndShow(r)) << "the next day";
}

TEST_F(ActivityTest, StoredListSurvivesRestartAndIsIgnoredWholeOnceARecordHasEnded) {
    EXPECT_TRUE(controller().activityCacheArray().isEmpty()) << "nothing stored";
    // The first record ends after 100 s and the second after 1000 s, so there is a time when only
    // one has ended.
    const QJsonArray list{record("1", 1, 3600, 100), record("2", 1, 3600, 1000)};
    controller().setActivityCacheArray(list);

    VazAvaVud& c = restart();
    // The restarted controller was never given the list, so it can only come from the store.
    EXPECT_EQ(c.activityCacheArray(), list);
    advanceSeconds(100);
    EXPECT_EQ(c.activityCacheArray(), list) << "a record ending this second still counts";

    advanceSeconds(1);
    EXPECT_TRUE(c.activityCacheArray().isEmpty()) << "one ended record: none of the list";
    EXPECT_EQ(settings().array("activityCacheData").size(), 2) << "the store is left as it was";
}

TEST_F(ActivityTest, CountsAreKeptOnlyForTheActivitiesOfTheCurrentList) {
    // Gives both activities a stored count of 1 before the list changes.
    for (const char* id : {"old", "kept"})
        ASSERT_TRUE(filterAndShow(record(id, 3, 3600, 7200)));
    // Storing a list also prunes the counts. "new" has not been filtered yet, so it has no entry
    // and the keys below are those of "kept" alone.
    controller().setActivityCacheArray(
        QJsonArray{record("kept", 3, 3600, 7200), record("new", 3, 3600, 7200)});
    const QStringList keys = controller().activityShowCountDic().keys();
    EXPECT_EQ(keys, (QStringList{"kept", "kepttime"})) << "the ended campaign's count goes";
    EXPECT_EQ(storedCount("kept"), "1");
    // An empty list names no activity, so every remaining count goes.
    controller().setActivityCacheArray(QJsonArray{});
    EXPECT_TRUE(controller().activityShowCountDic().isEmpty());
}

TEST_F(ActivityTest, RunShowsPopUpsOneAfterAnotherWithHandOffs) {
    auto home = std::make_shared<kit::ui::ViewController>();
    const QJsonArray list{record("a", 3, 3600, 7200), record("b", 3, 3600, 7200),
                          record("c", 3, 3600, 7200)};
    VazAvaVud& c = controller();
    c.startIndexActivityAlertWithCurVc(home.get(), list);
    EXPECT_EQ(presenter->shownIds, QStringList{"a"});
    // The index points at the next record to show: 1 once "a" is up, and 3, the list's size, once
    // "c" is.
    EXPECT_EQ(c.curActivityIndex(), 1);
    EXPECT_EQ(storedCount("a"), "1") << "the showing is counted";

    presenter->close();
    advanceMs(199);
    EXPECT_EQ(presenter->shownIds.size(), 1) << "not before 0.2 s";
    // 199 + 1 makes exactly 200 ms, the moment the next pop-up is due.
    advanceMs(1);
    EXPECT_EQ(presenter->shownIds, (QStringList{"a", "b"}));

    presenter->close();
    advanceMs(200);
    EXPECT_EQ(presenter->shownIds, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(c.curActivityIndex(), 3);

    presenter->close();
    // Five times the hand-off, long enough for an unwanted fourth pop-up to appear.
    advanceMs(1000);
    EXPECT_EQ(presenter->shownIds.size(), 3) << "closing the last shows nothing more";
    for (auto* screen : presenter->screens)
        EXPECT_EQ(screen, home.get());
}

TEST_F(ActivityTest, EmptyRunShowsNothingAndAGoneScreenEndsTheRun) {
    VazAvaVud& c = controller();
    auto home = std::make_shared<kit::ui::ViewController>();
    c.startIndexActivityAlertWithCurVc(home.get(), QJsonArray{});
    EXPECT_TRUE(presenter->shownIds.isEmpty());
    EXPECT_EQ(c.curActivityIndex(), 0);

    c.startIndexActivityAlertWithCurVc(
        home.get(), QJsonArray{record("a", 3, 3600, 7200), record("b", 3, 3600, 7200)});
    // Drops the test's only owning pointer to the screen. "b" is still waiting, and it must not be
    // shown on a screen that has gone.
    home.reset();
    presenter->close();
    // The full hand-off passes, so "b" would have appeared by now had the run continued.
    advanceMs(200);
    EXPECT_EQ(presenter->shownIds, QStringList{"a"});
}

TEST_F(ActivityTest, OtherOverlaysGoToThePresenter) {
    VazAvaVud& c = controller();
    c.alertWithUrl("http://img/p.png", "http://img/b.png", "30天", nullptr);
    EXPECT_EQ(presenter->privilege, (QStringList{"http://img/p.png", "http://img/b.png", "30天"}));
    // The dictionary goes straight to the presenter; no version comparison takes place on this
    // path.
    c.alertVersionAlertViewWithDataDic(QJsonObject{{"versions_name", "1.3.9"}});
    // An ASSERT, since the next line indexes the first element.
    ASSERT_EQ(presenter->versions.size(), 1u);
    EXPECT_EQ(presenter->versions[0].value("versions_name").toString(), "1.3.9");
    // A null screen is accepted here, and the request is still recorded.
    c.alertVipExpireViewWithCurVc(nullptr);
    EXPECT_EQ(presenter->expiry.size(), 1u);
}

} // namespace
