// The plain all-episodes panel: cell width by the title's flag, the playing mark, and a tap in
// download mode marking the episodes that are in the task list.
#include "EpisodePanelFixture.h"

#include "player/AllMediasView.h"
#include "player/SelectionsCollectionViewCell.h"

using namespace episodetest;

namespace {

struct Picked : AllMediasDelegate {
    std::vector<qint64> indexes;
    void allMediasSelectedPlayDic(const model::CollectionModelPtr&, qint64 i) override {
        indexes.push_back(i);
    }
};

class EpisodeList : public EpisodePanelTest {
protected:
    void TearDown() override {
        if (view)
            view->setDelegate(nullptr);
        view.reset();
        EpisodePanelTest::TearDown();
    }
    AllMediasView& open(model::MediaModelPtr title, bool isDown, const QString& playing) {
        view = std::make_shared<AllMediasView>(QRectF(0, 255, 375, 523));
        view->setDelegate(&picked);
        view->setModel(std::move(title));
        view->setIsDown(isDown);
        view->setCurPlayTitle(playing);
        root->addSubview(view);
        settle();
        return *view;
    }
    SelectionsCollectionViewCell& cell(int row) {
        settle();
        auto c = view->collectionView().cellForItemAtIndexPath({0, row});
        EXPECT_TRUE(c);
        return static_cast<SelectionsCollectionViewCell&>(*c);
    }

    Picked picked;
    std::shared_ptr<AllMediasView> view;
};

TEST_F(EpisodeList, CellWidthFollowsTheTitleFlag) {
    for (bool lengthMax : {true, false}) {
        auto title = numberedTitle(12, QStringLiteral("第"));
        title->is_lengthMax = lengthMax;
        auto& v = open(title, false, QStringLiteral("第1集"));
        auto& grid = v.collectionView();
        EXPECT_EQ(grid.frame(), QRectF(10, 0, 355, 523 - 54));
        const double width = lengthMax ? (375 - 30) / 3.0 : 96;
        EXPECT_EQ(grid.frameForItemAtIndexPath({0, 0}).size(), QSizeF(width, 54));
        // Rows of three when the flag is set; 96-point cells fit three as well in 355 points,
        // so the difference shows in the width alone.
        EXPECT_EQ(grid.frameForItemAtIndexPath({0, 3}).top(), 54 + 9);
        v.removeFromSuperview();
    }
}

TEST_F(EpisodeList, MarksThePlayingEpisode) {
    auto title = numberedTitle(60, QStringLiteral("第"));
    title->play_urls[1]->title = QStringLiteral("第2\n集");
    open(title, false, QStringLiteral("第5集"));
    advance(500);
    EXPECT_EQ(cell(4).cellType(), 3);
    EXPECT_EQ(cell(3).cellType(), 0);
    EXPECT_EQ(cell(1).mediaIndex(), QStringLiteral("第2集"));

    // A far episode is scrolled into view (its mark runs 0.1 s into the 0.3 s scroll, while
    // the cell is not on screen yet, and waits for the user's scrolling to rest).
    open(title, false, QStringLiteral("第40集"));
    advance(500);
    EXPECT_TRUE(view->collectionView().cellForItemAtIndexPath({0, 39}));

    // "(null)" does nothing.
    open(numberedTitle(3), false, QString());
    advance(500);
    EXPECT_EQ(view->curPlayTitle(), QStringLiteral("(null)"));
    EXPECT_EQ(cell(0).cellType(), 0);
}

TEST_F(EpisodeList, ATapInDownloadModeMarksTheEpisodesInTheTaskList) {
    auto title = numberedTitle(9, QStringLiteral("第"));
    addDownloadRow(title->play_urls[2]->downUrl, false, "3");
    addDownloadRow(title->play_urls[6]->downUrl, true, "7");
    reloadDownloads();
    open(title, true, QStringLiteral("第1集"));
    advance(500);
    EXPECT_EQ(cell(2).playUrl(), title->play_urls[2]->downUrl);
    window->tap(centreOf(view->collectionView(), 4));
    EXPECT_EQ(picked.indexes, std::vector<qint64>{4});
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(cell(row).cellType(), row == 2 || row == 6 ? 3 : 0) << row;

    // In play mode a tap only unmarks.
    open(numberedTitle(9, QStringLiteral("第")), false, QStringLiteral("第1集"));
    advance(500);
    window->tap(centreOf(view->collectionView(), 4));
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(cell(row).cellType(), 0) << row;
}

} // namespace
