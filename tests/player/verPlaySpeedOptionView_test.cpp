// The speed panel: the rate it shows selected for a record, the rate written into the record
// before the delegate hears of it, and its close 0.1 s after a choice.
#include "PlayerFixture.h"

#include "kit/ui/Button.h"
#include "player/verPlaySpeedOptionView.h"

namespace playertest {
namespace {

class SpeedPanelTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        panel = std::make_shared<verPlaySpeedOptionView>(QRectF(0, 0, 812, 375));
    }
    void TearDown() override {
        panel.reset();
        PlayerTest::TearDown();
    }
    std::shared_ptr<verPlaySpeedOptionView> panel;
    std::shared_ptr<model::MediaModel> record = std::make_shared<model::MediaModel>();
};

TEST_F(SpeedPanelTest, TheRecordsRateIsSelectedAndAnyOtherRateShowsOnePointZero) {
    struct Case {
        double rate;
        int tag;
    } cases[] = {{1.0, 8001}, {1.25, 8002}, {1.5, 8003}, {1.75, 8004},
                 {2.0, 8005}, {1.1, 8001},  {0.0, 8001}, {3.0, 8001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        record->playBackRate = c.rate;
        panel->setModel(record);
        EXPECT_EQ(panel->curBtnTag(), std::uint64_t(c.tag));
        for (int tag = 8001; tag <= 8005; ++tag)
            EXPECT_EQ(panel->buttonWithTag(tag)->isSelected(), tag == c.tag) << tag;
    }
}

class SpeedRecorder : public VerPlaySpeedDelegate {
public:
    void verSelectPlaySpeed(double speed, const model::MediaModelPtr& m) override {
        heard.push_back({speed, m->playBackRate});
    }
    std::vector<std::pair<double, double>> heard; // (speed, the record's rate at that moment)
};

TEST_F(SpeedPanelTest, TheRateIsOnTheRecordBeforeTheReportAndThePanelClosesATenthLater) {
    SpeedRecorder recorder;
    panel->setDelegate(&recorder);
    record->playBackRate = 1.0;
    panel->setIsShow(true);
    panel->setModel(record);
    root->view()->addSubview(panel);
    panel->buttonWithTag(8004)->sendActions(kit::ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0], (std::pair<double, double>{1.75, 1.75}));
    EXPECT_EQ(panel->curBtnTag(), 8004u);
    EXPECT_FALSE(panel->buttonWithTag(8001)->isSelected());
    advance(99);
    EXPECT_NE(panel->superview(), nullptr);
    advance(1);
    EXPECT_EQ(panel->superview(), nullptr);
    // Choosing the selected rate again keeps it selected.
    panel->buttonWithTag(8004)->sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(panel->buttonWithTag(8004)->isSelected());
    EXPECT_EQ(record->playBackRate, 1.75);
}

} // namespace
} // namespace playertest
