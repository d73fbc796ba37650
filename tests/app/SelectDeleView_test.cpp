// The selection toolbar: titles and colours as the selection changes (one main-queue turn
// late), the select-all state and the taps its delegate hears.
#include "app/SelectDeleView.h"
#include "kit/ui/Button.h"
#include "util/UIColor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps both flags of each call in order, so a test can tell the taps apart: select-all arrives as
// {true, false} and delete as {false, true}.
class RecordingSelectDelegate : public SelectALlDelegate {
public:
    void initSelectViewClickSelectAll(bool selectAll, bool cancel) override {
        calls.push_back({selectAll, cancel});
    }
    std::vector<std::pair<bool, bool>> calls;
};

TEST(SelectDeleView, TitlesFollowTheSelectionOneTurnLate) {
    auto bar = kit::ui::View::make<SelectDeleView>(QRectF(0, 615, 375, 52));
    EXPECT_EQ(bar->selectAllBtn().currentTitle(), "全选");
    EXPECT_EQ(bar->deleAllBtn().currentTitle(), "删除");
    EXPECT_EQ(bar->deleAllBtn().currentTitleColor(), UIColor::hexString("666666"));
    EXPECT_EQ(bar->selectAllBtn().currentTitleColor(), UIColor::hexString("666666"));
    // In a bar 375 wide the left button spans 0 to 187 and the right one starts at 188, leaving a
    // one-point gap; both sit one point below the top edge.
    EXPECT_EQ(bar->selectAllBtn().frame(), QRectF(0, 1, 187, 52));
    EXPECT_EQ(bar->deleAllBtn().frame(), QRectF(188, 1, 187.5, 52));

    bar->setSelectdArray(QJsonArray{1, 2, 3});
    EXPECT_EQ(bar->deleAllBtn().currentTitle(), "删除") << "not before the main queue turns";
    // Runs the queued update; until then the old title and colour stay.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->deleAllBtn().currentTitle(), "删除(3)");
    EXPECT_EQ(bar->deleAllBtn().currentTitleColor(), UIColor::hexString("e47a7a"));

    bar->setSelectdArray(QJsonArray{});
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->deleAllBtn().currentTitle(), "删除");
    EXPECT_EQ(bar->deleAllBtn().currentTitleColor(), UIColor::hexString("666666"));

    // Unlike the selection count, this title changes at once, so no event turn is needed.
    bar->setSelectedAll(true);
    EXPECT_EQ(bar->selectAllBtn().currentTitle(), "取消全选");
    bar->setSelectedAll(false);
    EXPECT_EQ(bar->selectAllBtn().currentTitle(), "全选");

    // A toolbar dropped before the turn is not touched.
    bar->setSelectdArray(QJsonArray{1});
    // Destroyed with an update still queued. There is nothing to assert: the test passes if
    // running the queue does not reach the dead view.
    bar.reset();
    QCoreApplication::processEvents();
}

TEST(SelectDeleView, TapsReachTheDelegateOnlyWhenTheyMeanSomething) {
    auto bar = kit::ui::View::make<SelectDeleView>(QRectF(0, 0, 375, 52));
    bar->selectAllBtnClick();
    bar->deltBtnClick(); // no delegate: nothing

    auto delegate = std::make_shared<RecordingSelectDelegate>();
    bar->setDelegate(delegate);
    bar->deltBtnClick();
    EXPECT_TRUE(delegate->calls.empty()) << "nothing selected";
    // Select-all is reported even with an empty selection; only delete needs one.
    bar->selectAllBtnClick();
    bar->setSelectdArray(QJsonArray{"a"});
    // No event turn comes before this tap, so delete must go by the array itself and not by the
    // delayed title.
    bar->deltBtnClick();
    EXPECT_EQ(delegate->calls,
              (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    // The owner has to answer the tap by calling setSelectedAll; until it does, the flag stays
    // false.
    EXPECT_FALSE(bar->selectedAll()) << "the toolbar does not change its own state";
}

} // namespace
