// The option panel on the virtual clock: the selection it shows for the record and the
// controller, the sleep-timer choices with the running button's countdown (the real timer on its
// global queue), scaling and continuous play written before the report, the favourite and cast
// buttons that only report, and the two ways it closes.
#include "PlayerFixture.h"

#include "kit/ui/Button.h"
#include "player/VerSelectCollectionView.h"

namespace playertest {
namespace {

using Panel = VerSelectCollectionView;

class RecordingOptionDelegate : public VerOptionDelegate {
public:
    void verOptionCollectionBtnClick(kit::ui::Button*, const model::MediaModelPtr& m) override {
        calls << QStringLiteral("favourite %1").arg(m && m->is_collect);
    }
    void verOptionLinkBtnClick() override { calls << "cast"; }
    void verOptionTimeBtnClickWithModel(const model::MediaModelPtr&) override {
        calls << QStringLiteral("time %1 %2")
                     .arg(VazAvaVud::defaultObj().timeOption())
                     .arg(VazAvaVud::defaultObj().hasClosePlayerTime());
    }
    void verOptionScalBtnClickWithModel(const model::MediaModelPtr& m) override {
        calls << QStringLiteral("scale %1").arg(m->scalMode);
    }
    void verOptionSuccessivePlayWithModel(const model::MediaModelPtr&) override {
        calls << QStringLiteral("continue %1").arg(VazAvaVud::defaultObj().autoPlayNextMedia());
    }
    QStringList calls;
};

class OptionPanelTest : public PlayerTest {
protected:
    void TearDown() override {
        VazAvaVud::defaultObj().stopClosePlayTimer();
        panel.reset();
        PlayerTest::TearDown();
    }
    // A panel shown over the root screen for a fresh record.
    Panel& show() {
        if (!panel) {
            panel = std::make_shared<Panel>(QRectF(0, 0, 812, 375));
            panel->setDelegate(&reports);
        }
        panel->setIsShow(true);
        panel->setModel(record);
        root->view()->addSubview(panel);
        return *panel;
    }
    QString caption(int tag) const { return panel->buttonWithTag(tag)->title(); }
    std::vector<int> selected() const {
        std::vector<int> tags;
        for (int tag : {8011, 8012, 8013, 8014, 8021, 8022, 8023, 8031, 8032})
            if (panel->buttonWithTag(tag)->isSelected())
                tags.push_back(tag);
        return tags;
    }
    void tapTag(int tag) {
        panel->buttonWithTag(tag)->sendActions(kit::ui::ControlEvent::TouchUpInside);
    }

    std::shared_ptr<model::MediaModel> record = std::make_shared<model::MediaModel>();
    RecordingOptionDelegate reports;
    std::shared_ptr<Panel> panel;
};

TEST_F(OptionPanelTest, InitOptionSelectsFromTheRecordAndTheController) {
    struct Case {
        const char* name;
        qint64 scalMode;
        std::int64_t timeOption;
        bool autoPlay;
        std::vector<int> expect;
    } cases[] = {
        {"defaults", 0, 0, false, {8014, 8021, 8032}},
        {"scaling 1 shows the first", 1, 0, true, {8014, 8021, 8031}},
        {"scaling 2, end of episode", 2, 1, false, {8011, 8022, 8032}},
        {"scaling 3, 60 minutes", 3, 2, false, {8012, 8023, 8032}},
        {"30 minutes", 0, 3, false, {8013, 8021, 8032}},
        {"an unknown option shows end of episode", 0, 9, false, {8011, 8021, 8032}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record->scalMode = c.scalMode;
        VazAvaVud::defaultObj().setTimeOption(c.timeOption);
        VazAvaVud::defaultObj().setAutoPlayNextMedia(c.autoPlay);
        show();
        EXPECT_EQ(selected(), c.expect);
        EXPECT_EQ(panel->curCloseBtnTag(), std::uint64_t(c.expect[0]));
        EXPECT_EQ(panel->curSaceBtnTag(), std::uint64_t(c.expect[1]));
        EXPECT_EQ(panel->curContiuneBtnTag(), std::uint64_t(c.expect[2]));
    }
    // The favourite button shows the record's state.
    record->is_collect = true;
    show();
    EXPECT_TRUE(panel->collectionBtn().isSelected());
}

TEST_F(OptionPanelTest, SixtyMinutesCountsDownOnItsButton) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    show();
    tapTag(Panel::kSixtyMinutesTag);
    EXPECT_EQ(reports.calls, QStringList{"time 2 3600"});
    advance(0); // the timer's first tick comes at once, on its own queue
    EXPECT_EQ(app.timeOption(), 2);
    EXPECT_EQ(selected(), (std::vector<int>{8012, 8021, 8032}));
    EXPECT_EQ(caption(8012), "59:59");
    show(); // opened again before the choice closed it
    advance(1000);
    EXPECT_EQ(caption(8012), "59:58");
    EXPECT_EQ(caption(8013), "30分钟");

    // Closed for a second and opened again: still 8012, counting on.
    panel->dissmissFromSubview();
    advance(1000);
    show();
    advance(1000);
    EXPECT_EQ(selected()[0], 8012);
    EXPECT_EQ(caption(8012), "59:56");

    // 30 minutes restarts with 1,800 s and gives 60 minutes its caption back.
    reports.calls.clear();
    tapTag(Panel::kThirtyMinutesTag);
    EXPECT_EQ(reports.calls, QStringList{"time 3 1800"});
    EXPECT_EQ(caption(8012), "60分钟");
    advance(0);
    EXPECT_EQ(caption(8013), "29:59");
    show();
    advance(1000);
    EXPECT_EQ(caption(8013), "29:58");
    EXPECT_EQ(caption(8012), "60分钟");
    EXPECT_EQ(selected()[0], 8013);
}

TEST_F(OptionPanelTest, OffAndEndOfEpisodeStopTheTimerAndRestoreTheCaptions) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    for (int tag : {Panel::kTimerOffTag, Panel::kEndOfEpisodeTag}) {
        SCOPED_TRACE(tag);
        show();
        tapTag(Panel::kSixtyMinutesTag);
        show();
        advance(2000);
        ASSERT_EQ(caption(8012), "59:57");
        tapTag(tag);
        advance(0);
        EXPECT_EQ(app.timeOption(), tag == Panel::kTimerOffTag ? 0 : 1);
        EXPECT_EQ(app.hasClosePlayerTime(), 0);
        EXPECT_EQ(caption(8012), "60分钟");
        EXPECT_EQ(caption(8013), "30分钟");
        EXPECT_EQ(selected()[0], tag);
        // Nothing counts any more, and the chosen button keeps its caption.
        const QString chosen = caption(tag);
        show();
        advance(5000);
        EXPECT_EQ(caption(8012), "60分钟");
        EXPECT_EQ(caption(tag), chosen);
    }
}

TEST_F(OptionPanelTest, AChangeArrivingAfterTheObservationEndedIsDropped) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    show();
    tapTag(Panel::kSixtyMinutesTag);
    show();
    advance(1000);
    ASSERT_EQ(caption(8012), "59:58");
    // A change handed to the main queue, then the panel closes before the queue runs it.
    app.setHasClosePlayerTime(1234);
    panel->dissmissFromSubview();
    advance(0);
    EXPECT_EQ(caption(8012), "59:58");
    // A panel that goes with a change still queued: the change finds nothing to touch.
    auto other = std::make_shared<Panel>(QRectF(0, 0, 812, 375));
    app.setHasClosePlayerTime(1000);
    other.reset();
    advance(0);
}

TEST_F(OptionPanelTest, ScalingAndContinuousPlayAreWrittenBeforeTheReport) {
    show();
    tapTag(Panel::kScaleFillTag);
    EXPECT_EQ(record->scalMode, 3);
    tapTag(Panel::kScaleFillAspectTag);
    tapTag(Panel::kScaleNoneTag);
    tapTag(Panel::kContinueOnTag);
    tapTag(Panel::kContinueOffTag);
    EXPECT_EQ(reports.calls,
              (QStringList{"scale 3", "scale 2", "scale 0", "continue 1", "continue 0"}));
    EXPECT_FALSE(VazAvaVud::defaultObj().autoPlayNextMedia());
}

TEST_F(OptionPanelTest, FavouriteAndCastOnlyReport) {
    record->is_collect = false;
    show();
    panel->collectionBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(reports.calls, QStringList{"favourite 0"});
    EXPECT_FALSE(panel->collectionBtn().isSelected());
    EXPECT_FALSE(record->is_collect);
    advance(100);
    EXPECT_EQ(panel->superview(), nullptr);
    // The cast button leaves the panel up.
    show();
    panel->linkBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    advance(1000);
    EXPECT_EQ(reports.calls, (QStringList{"favourite 0", "cast"}));
    EXPECT_NE(panel->superview(), nullptr);
}

TEST_F(OptionPanelTest, AChoiceClosesAfterATenthOfASecondATapOutsideAtOnce) {
    show();
    tapTag(Panel::kContinueOnTag);
    advance(99);
    EXPECT_NE(panel->superview(), nullptr);
    advance(1);
    EXPECT_EQ(panel->superview(), nullptr);
    // A close still pending when the panel is shown again does not take the new showing away.
    tapTag(Panel::kContinueOffTag);
    show();
    advance(500);
    EXPECT_NE(panel->superview(), nullptr);
    // A tap on the dimmed part, through the window.
    window->view()->layoutIfNeeded();
    window->tap(QPointF(100, 200));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->superview(), nullptr);
}

} // namespace
} // namespace playertest
