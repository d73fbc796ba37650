// The favourites pager against the local backend: one request split into five tabs by reply key,
// the edit button that follows the tab on show, tab changes by tap and swipe, deletions, and the
// placeholder under the segmented bar with its retry.
#include "UserCentreFixture.h"
#include "support/Pixels.h"

#include "BackendApi.h"
#include "app/ScreenFactory.h"
#include "app/SelectDeleView.h"
#include "browse/BottomSpecialRecommendCells.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageContentView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/SegmentTitleBar.h"
#include "user/CollectListViewController.h"
#include "user/MediaListViewController.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kit::ui;

namespace {

// The accent colour that the pixel counts look for in the chosen tab's title and in a ticked
// selection mark.
const QColor kOrange("#ffad43");

// Drives the pager as a user would, by touches sent through the window. Taps on tabs and swipes
// end by advancing the clock a full second, so the page change is over before a test looks at the
// result.
class CollectListTest : public usertest::UserCentreTest {
protected:
    // Makes the screen by its class name and returns once the favourites reply has been handled.
    // The request goes out when the screen is shown, so favourites and faults must be set before
    // this call. The wait counts logged requests, so a test that opens the screen twice has to
    // clear the log in between.
    std::shared_ptr<CollectListViewController> open() {
        auto screen = std::dynamic_pointer_cast<CollectListViewController>(
            ScreenFactory::make(QStringLiteral("CollectListViewController")));
        EXPECT_TRUE(screen) << "registered with the factory";
        showScreen(screen);
        EXPECT_TRUE(waitForRequests("/App/UserCollect/newIndex", 1));
        drainRequests();
        advance(1000);
        return screen;
    }
    // Tabs are numbered from 0 in the order of the titles, one less than their reply key: tab 4
    // shows the topics under "5". An index outside the list throws.
    MediaListViewController& tab(CollectListViewController& screen, int i) {
        return *screen.childAr().at(std::size_t(i));
    }
    void tapTab(CollectListViewController& screen, int i) {
        tapView(*screen.segmentView()->titleLabelAt(i));
        advance(1000);
    }
    // A finger swiping the pages sideways by `dx`.
    void swipe(double dx) {
        // The start depends on the direction so that the finger stays inside a window 375 wide:
        // swipe(300) runs from 45 to 345. The height of 500 lies on the pages, below the segmented
        // bar.
        const QPointF from(dx < 0 ? 330 : 45, 500);
        const QPointF to = from + QPointF(dx, 0);
        window->sendTouch(TouchPhase::Began, from);
        // Eight moves 16 ms apart make a drag of 128 ms; for swipe(300) each move covers 37.5
        // points. The clock advances before each move, so the touches arrive spread over time as a
        // real drag would.
        for (int i = 1; i <= 8; ++i) {
            clock.clock.advance(16);
            window->sendTouch(TouchPhase::Moved, from + (to - from) * (i / 8.0));
        }
        window->sendTouch(TouchPhase::Ended, to);
        advance(1000);
    }
    // Lays the grid out first, because cells exist only after layout. Returns nullptr when there
    // is no cell at the index or it is of another class.
    HomeChildCollectionViewCell* poster(MediaListViewController& list, int index) {
        list.collectionView().layoutIfNeeded();
        return dynamic_cast<HomeChildCollectionViewCell*>(
            list.collectionView().cellForItemAtIndexPath({0, index}).get());
    }
};

TEST_F(CollectListTest, TheReplySplitsByKeyAndAMissingKindShowsItsEmptyPicture) {
    // A reply without "3" and with a key no tab shows.
    server->api().setFavourites(userId(), QJsonObject{{"1", QJsonArray{"1001", "1002"}},
                                                      {"2", QJsonArray{"1011"}},
                                                      {"4", QJsonArray{"1026"}},
                                                      {"5", QJsonArray{"300", "301"}}});
    // The backend is called directly to get a genuine reply, which is then altered and served in
    // place of the normal one. The entries thus keep the fields that the screen parses.
    const backend::ApiReply real =
        server->api().handle({"/App/UserCollect/newIndex",
                              {},
                              VazAvaVud::defaultObj().userModel()->token(),
                              userId(),
                              {}},
                             server->baseUrl());
    QJsonObject data = real.data.toObject();
    // The test needs the key to be absent, not present with an empty list, so it stops here if the
    // backend ever sends "3".
    ASSERT_FALSE(data.contains("3"));
    data.insert("9", QJsonArray{QJsonObject{{"id", "1"}, {"vod_id", "1003"}, {"vod_name", "x"}}});
    backend::Fault body = once(backend::Fault::Kind::Body);
    // The altered data is encrypted like an ordinary reply, so it passes through the app's usual
    // decoding.
    body.body = server->encryptedReply(QString::fromUtf8(QJsonDocument(data).toJson()));
    server->setFault("/App/UserCollect/newIndex", body);

    auto screen = open();
    EXPECT_EQ(screen->titleLable().text(), "我的收藏");
    EXPECT_EQ(screen->segmentView()->titles(),
              (QStringList{"电影", "电视剧", "综艺", "动漫", "专题"}));
    // The bar starts under the 88 points of the navigation bar and is 39 high, so the pages begin
    // at 127. Later frame checks build on that number.
    EXPECT_EQ(screen->segmentView()->frame(), QRectF(0, 88, 375, 39));
    // The item margin of 40 lies between the titles and, halved, at the row's ends: the five
    // titles fit the screen.
    SegmentTitleBar& bar = *screen->segmentView();
    EXPECT_EQ(bar.titleLabelAt(0)->frame().left(), 20);
    EXPECT_EQ(bar.titleLabelAt(1)->frame().left() - bar.titleLabelAt(0)->frame().right(), 40);
    EXPECT_LE(bar.titleLabelAt(4)->frame().right() + 20, 375);
    // One count per tab, for keys "1" to "5"; the 0 is the missing "3". Media and topics are added
    // together because the last tab keeps its entries as topics and the others as media.
    const int expected[] = {2, 1, 0, 1, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tab(*screen, i).state().medias().size() + tab(*screen, i).state().topics().size(),
                  std::size_t(expected[i]))
            << i;
        EXPECT_EQ(tab(*screen, i).vcType(), 1u);
        EXPECT_EQ(tab(*screen, i).cltType(), unsigned(i));
    }
    EXPECT_EQ(screen->dataDic().count("9"), 1u) << "kept";
    EXPECT_EQ(screen->dataDic().at("9").medias.size(), 1u);
    EXPECT_EQ(screen->rightBtn().title(), "编辑");
    EXPECT_FALSE(screen->rightBtn().isHidden());
    EXPECT_FALSE(isShown(tab(*screen, 0).tipImageView()));
    ASSERT_NE(poster(tab(*screen, 0), 1), nullptr);
    const QImage image = userShot("favourites_films");
    // The chosen tab's title is orange, the others are not; the posters show their covers.
    EXPECT_GT(pixels::colourIn(image, pixels::frameOf(*bar.titleLabelAt(0), image), kOrange), 50);
    EXPECT_EQ(pixels::colourIn(image, pixels::frameOf(*bar.titleLabelAt(1), image), kOrange), 0);
    const QRect cover = pixels::frameOf(poster(tab(*screen, 0), 1)->mediaImageView(), image);
    EXPECT_GT(pixels::inkIn(image, cover, Qt::white), cover.width() * cover.height() * 3 / 4);

    tapTab(*screen, 2);
    // A tap on a title has to move both the screen's own index and the page view, since the edit
    // button is chosen by the tab on show.
    EXPECT_EQ(screen->curSelectIndex(), 2u);
    EXPECT_EQ(screen->pageContentView()->currentIndex(), 2);
    MediaListViewController& variety = tab(*screen, 2);
    EXPECT_TRUE(isShown(variety.tipImageView()));
    EXPECT_EQ(variety.tipImageView().image(), Resources::image("pic_none_collect"));
    // The picture is placed within the page but centred with the screen's height in mind: (812 -
    // 168) / 2 = 322, less 176 and 39, gives a top of 107.
    EXPECT_EQ(variety.tipImageView().frame().top(), (812 - 168) / 2.0 - 2 * 88 - 39);
    EXPECT_TRUE(screen->rightBtn().isHidden()) << "nothing to edit";
    tapTab(*screen, 1);
    EXPECT_FALSE(screen->rightBtn().isHidden());
}

TEST_F(CollectListTest, TabChangesLeaveEditModeAndDeletionsReachTheBackend) {
    // Only the first two tabs get entries, two each, so both can enter edit mode.
    server->api().setFavourites(userId(), QJsonObject{{"1", QJsonArray{"1001", "1002"}},
                                                      {"2", QJsonArray{"1011", "1012"}}});
    auto screen = open();
    MediaListViewController& films = tab(*screen, 0);
    tapView(screen->rightBtn());
    EXPECT_TRUE(films.isEdit());
    EXPECT_EQ(screen->rightBtn().title(Selected), "取消");
    EXPECT_TRUE(screen->rightBtn().isSelected());
    EXPECT_TRUE(isShown(films.selectView()));
    EXPECT_TRUE(isShown(poster(films, 0)->selectView()));
    // The grid fills the page below the segmented bar (not the screen's height, which would
    // leave its last rows out of reach), and the bar sits at the page's bottom.
    EXPECT_EQ(films.collectionView().frame(), QRectF(0, 0, 375, 812 - 127));
    // The page is 812 - 127 = 685 high, so the bar of 86 starts at 599 and lies over the lower end
    // of the grid, which keeps its full height.
    EXPECT_EQ(films.selectView().frame(), QRectF(0, 812 - 127 - 86, 375, 86));

    // By tap: the tab arrived at reads "编辑"; by swipe back: the edited tab left edit mode.
    tapTab(*screen, 1);
    EXPECT_FALSE(screen->rightBtn().isSelected());
    EXPECT_FALSE(tab(*screen, 1).isEdit());
    // The second tab is put into edit mode first, so that the swipe leaves a tab that is being
    // edited.
    tapView(screen->rightBtn());
    EXPECT_TRUE(tab(*screen, 1).isEdit());
    // A swipe to the right brings back the page before, from tab 1 to tab 0. The segmented bar was
    // not touched, so its selection must follow the pages.
    swipe(300);
    EXPECT_EQ(screen->curSelectIndex(), 0u);
    EXPECT_EQ(screen->segmentView()->selectedIndex(), 0);
    EXPECT_FALSE(films.isEdit());
    EXPECT_FALSE(screen->rightBtn().isSelected());
    EXPECT_FALSE(isShown(films.selectView()));
    EXPECT_FALSE(isShown(poster(films, 0)->selectView()));

    // Deleting every film: the empty picture, the button hidden, the backend without them.
    tapView(screen->rightBtn());
    tapView(films.selectView().selectAllBtn());
    advance(0);
    expectDeleteTitle(films.selectView(), "删除(2)");
    tapView(films.selectView().deleAllBtn());
    ASSERT_TRUE(waitForRequests("/App/UserCollect/delete", 1));
    drainRequests();
    advance(0);
    EXPECT_EQ(toastText(), "删除收藏记录成功");
    // The ids travel as one string parameter holding a JSON array, so it is parsed before being
    // counted.
    const QString ids = paramsOf("/App/UserCollect/delete").at(0).value("ids").toString();
    EXPECT_EQ(QJsonDocument::fromJson(ids.toUtf8()).array().size(), 2);
    EXPECT_TRUE(films.state().isEmpty());
    EXPECT_TRUE(isShown(films.tipImageView()));
    EXPECT_TRUE(screen->rightBtn().isHidden());
    EXPECT_FALSE(isShown(films.selectView()));
    // The screen keeps its own record of the reply beside the tab's state; the deletion must empty
    // both, or the two would disagree.
    EXPECT_TRUE(screen->dataDic().at("1").isEmpty());
    // Media and topics are deleted through different paths, and deleting films must not touch the
    // one for topics.
    EXPECT_TRUE(paramsOf("/App/UserCollect/deleteZt").empty());
}

TEST_F(CollectListTest, TopicsTabEditsWithMarksAndItsLastDeletionHidesTheButton) {
    auto screen = open(); // the demo favourites: three topics
    tapTab(*screen, 4);
    MediaListViewController& topics = tab(*screen, 4);
    ASSERT_EQ(topics.state().topics().size(), 3u);
    // The same controller class serves both kinds: topics are listed in the table and the grid is
    // hidden.
    EXPECT_TRUE(topics.collectionView().isHidden());
    EXPECT_FALSE(topics.tableview().isHidden());
    tapView(screen->rightBtn());
    EXPECT_TRUE(topics.tableview().isEditing());
    // Looks the cell up afresh on each call, so a check made after a reload does not use a cell
    // that has been replaced.
    auto row = [&](int i) {
        return dynamic_cast<BottomSpecialRecommendTableViewCell*>(
            topics.tableview().cellForRowAtIndexPath({0, i}).get());
    };
    // In edit mode a tap on a row marks it and does not open its detail.
    tapView(*row(1));
    expectDeleteTitle(topics.selectView(), "删除(1)");
    EXPECT_EQ(row(1)->editingSelectionMark()->image(), Resources::image("ic_checkbox"));
    EXPECT_EQ(row(0)->editingSelectionMark()->image(), Resources::image("ic_checkbox_none"));
    const QImage image = userShot("favourites_topics_edit_mode");
    // Only the chosen row's mark is the orange tick.
    EXPECT_GT(
        pixels::colourIn(image, pixels::frameOf(*row(1)->editingSelectionMark(), image), kOrange),
        50);
    EXPECT_EQ(
        pixels::colourIn(image, pixels::frameOf(*row(0)->editingSelectionMark(), image), kOrange),
        0);

    // Select all, one off: the select-all state stays on until no row is selected.
    tapView(topics.selectView().selectAllBtn());
    EXPECT_TRUE(topics.selectView().selectedAll());
    tapView(*row(0));
    EXPECT_TRUE(topics.selectView().selectedAll());
    // Two of three rows are selected at this point and the select-all state is still on. The tap
    // adds the missing row and brings the count back to 3; it does not clear the selection.
    tapView(topics.selectView().selectAllBtn());
    EXPECT_EQ(topics.state().selectedCount(), 3);

    // Taken before the tap, because the deletion empties the selection. The comparison below
    // covers the order of the ids as well as their values.
    const QJsonArray sentIds = topics.state().selectionIds();
    tapView(topics.selectView().deleAllBtn());
    ASSERT_TRUE(waitForRequests("/App/UserCollect/deleteZt", 1));
    drainRequests();
    advance(500);
    const QString ids = paramsOf("/App/UserCollect/deleteZt").at(0).value("ids").toString();
    EXPECT_EQ(QJsonDocument::fromJson(ids.toUtf8()).array(), sentIds);
    EXPECT_TRUE(screen->rightBtn().isHidden()) << "at once";
    EXPECT_FALSE(topics.tableview().isEditing());
    // The film tab shows its empty picture right after its last deletion, while here it appears
    // only when the tab is left and visited again.
    EXPECT_FALSE(isShown(topics.tipImageView())) << "shown on the next visit";
    tapTab(*screen, 0);
    tapTab(*screen, 4);
    EXPECT_TRUE(isShown(topics.tipImageView()));
    // Asks the backend itself, so the check does not rest on what the screen believes. With its
    // last topic gone the key "5" is left out of the reply altogether.
    const backend::ApiReply left =
        server->api().handle({"/App/UserCollect/newIndex",
                              {},
                              VazAvaVud::defaultObj().userModel()->token(),
                              userId(),
                              {}},
                             server->baseUrl());
    EXPECT_FALSE(left.data.toObject().contains("5"));
    EXPECT_TRUE(left.data.toObject().contains("1")) << "titles stay";
}

TEST_F(CollectListTest, ATopicRowOpensItsDetail) {
    auto screen = open();
    tapTab(*screen, 4);
    MediaListViewController& topics = tab(*screen, 4);
    const model::SpecialModelPtr first = topics.state().topicAt(0);
    // Outside edit mode the same tap opens the topic. The detail page takes its title from the
    // topic and sends the topic's tag with its first request.
    tapView(*topics.tableview().cellForRowAtIndexPath({0, 0}));
    advance(1000);
    auto* detail = dynamic_cast<QRXBaseViewController*>(topScreen());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->className(), "SpecialDetailViewController");
    EXPECT_EQ(detail->qztitle(), first->specialTitle);
    ASSERT_TRUE(waitForRequests("/App/Index/indexList", 1));
    const QJsonObject sent = paramsOf("/App/Index/indexList").at(0);
    EXPECT_EQ(sent.value("pid").toString(), "2");
    EXPECT_EQ(sent.value("tag").toString(), first->tag);
}

TEST_F(CollectListTest, ADroppedRequestShowsThePlaceholderUnderTheBarAndItsRetryFillsTheTabs) {
    struct Case {
        // The placeholder starts where the pages do, below the navigation bar and the segmented
        // bar of 39: 88 + 39 = 127 on the tall screen and 64 + 39 = 103 on the shorter one.
        QSize size;
        double y;
    } cases[] = {{QSize(375, 812), 127}, {QSize(375, 667), 103}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.height());
        makeWindow(c.size);
        server->setFault("/App/UserCollect/newIndex", once(backend::Fault::Kind::Drop));
        // Clearing the log restarts the count for each window size. The dropped request is counted
        // too, so opening the screen waits for 1 and the retry for 2.
        server->clearLog();
        auto screen = open();
        ASSERT_NE(screen->hasNONetWorkSubView(), nullptr);
        EXPECT_EQ(screen->hasNONetWorkSubView()->frame().top(), c.y);
        EXPECT_TRUE(tab(*screen, 0).state().isEmpty());
        tapRetry(*screen);
        ASSERT_TRUE(waitForRequests("/App/UserCollect/newIndex", 2));
        drainRequests();
        advance(500);
        EXPECT_EQ(screen->hasNONetWorkSubView(), nullptr);
        // The first and last tabs stand for the grid and the table: the single retried request has
        // to fill both kinds.
        EXPECT_FALSE(tab(*screen, 0).state().isEmpty());
        EXPECT_FALSE(tab(*screen, 4).state().isEmpty());
        EXPECT_FALSE(screen->rightBtn().isHidden());
    }
}

} // namespace
