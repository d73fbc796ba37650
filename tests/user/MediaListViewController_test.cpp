// The media list screen against the local backend: the history's pages, pull-down and load-more,
// its empty state, edit mode and deletion; the popular lists of home sections.
#include "UserCentreFixture.h"
#include "support/Pixels.h"

#include "BackendApi.h"
#include "app/ScreenFactory.h"
#include "app/SelectDeleView.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/RefreshHeader.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TopLeftLabel.h"
#include "support/screens/MediaPlayStandIn.h"
#include "user/MediaListViewController.h"
#include "util/Tools.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kit::ui;

namespace {

// Opens the real screen against the local backend, drives it by touches and scroll offsets, and
// checks three things: the state the screen holds, the requests the backend logged, and the pixels
// of a captured window. open() routes the values, shows the screen and waits for it to settle;
// each later pull or scroll has to settle again before anything is checked. Faults are set on the
// server ahead of the action whose request they should hit. The request log grows until
// clearLog(), so what pagesAsked() returns adds up within a test.
class MediaListTest : public usertest::UserCentreTest {
protected:
    // The screen as its openers push it, loaded: the history, or a popular list.
    std::shared_ptr<MediaListViewController> open(unsigned vcType, const QString& showId = {},
                                                  const QString& showPid = {}) {
        auto screen = std::dynamic_pointer_cast<MediaListViewController>(
            ScreenFactory::make(QStringLiteral("MediaListViewController")));
        EXPECT_TRUE(screen) << "registered with the factory";
        // Routed values go in before showScreen(), so the screen already knows its kind and ids
        // when it loads its first page.
        screen->setRoutedValue("vcType", int(vcType));
        screen->setRoutedValue("qztitle", vcType == 0 ? QStringLiteral("播放历史") : "热播电影");
        // Empty ids are not routed at all, rather than routed as empty text. The popular lists
        // depend on this: without a pid their request must lack the show_pid field.
        if (!showId.isEmpty())
            screen->setRoutedValue("showId", showId);
        if (!showPid.isEmpty())
            screen->setRoutedValue("showPid", showPid);
        showScreen(screen);
        settleList(*screen);
        return screen;
    }
    void settleList(MediaListViewController& screen) {
        // A screen without a load-more footer counts as settled as soon as its header is at rest.
        EXPECT_TRUE(waitFor([&] {
            return !screen.refreshHeader()->isRefreshing() &&
                   (!screen.loadMoreFooter() ||
                    screen.loadMoreFooter()->state() != LoadMoreFooter::State::Refreshing);
        }));
        drainRequests();
        // A second on the virtual clock lets timed movement run out, such as the header sliding
        // away, so that offsets and frames read afterwards are final.
        advance(1000);
    }
    // Scrolls the grid to its end, where the load-more footer asks for the next page.
    void loadMore(MediaListViewController& screen) {
        // Returns normally even when no request goes out, because settleList() only waits for
        // header and footer to be at rest. Tests use that to show that a finished or edited list
        // asks for nothing.
        CollectionView& grid = screen.collectionView();
        // From a little above the end, so that the move reaches the footer even when the grid
        // already rests there.
        grid.setContentOffset(grid.maximumContentOffset() - QPointF(0, 10), false);
        // Each offset gets its own turn of the clock, so the grid sees two separate positions 10
        // points apart and not just the last one.
        advance(0);
        grid.setContentOffset(grid.maximumContentOffset(), false);
        advance(0);
        settleList(screen);
    }
    // The cover of the poster at `index` is drawn over its whole picture, its title in dark ink.
    void expectPoster(const QImage& image, MediaListViewController& screen, int index) {
        // The picture was taken before this call and cell() may scroll the grid, so pass only an
        // index that was in view at the capture; otherwise the frame would not match the picture.
        HomeChildCollectionViewCell* poster = cell(screen, index);
        ASSERT_NE(poster, nullptr);
        const QRect cover = pixels::frameOf(poster->mediaImageView(), image);
        // Three quarters of the cover must differ from white. A cover of 100 by 140 pixels needs
        // more than 10500 of its 14000.
        EXPECT_GT(pixels::inkIn(image, cover, Qt::white), cover.width() * cover.height() * 3 / 4);
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(poster->mediaTitleLabel(), image)), 100);
    }
    HomeChildCollectionViewCell* cell(MediaListViewController& screen, int index) {
        // An item out of view may have no cell yet, so the grid is scrolled to it and laid out
        // before the cell is asked for. The result is null when there is no cell or it is of
        // another class. The pointer is borrowed from the grid: look the cell up again after a
        // reload instead of keeping it.
        CollectionView& grid = screen.collectionView();
        grid.scrollToItemAtIndexPath({0, index}, CollectionViewScrollPosition::None, false);
        grid.layoutIfNeeded();
        return dynamic_cast<HomeChildCollectionViewCell*>(
            grid.cellForItemAtIndexPath({0, index}).get());
    }
    // One "page/limit" text for each logged history request, oldest first. QJsonValue::toString()
    // gives empty text for a number, so a match such as "2/30" also proves that both fields were
    // sent as strings.
    QStringList pagesAsked() const {
        QStringList pages;
        for (const QJsonObject& p : paramsOf("/App/UserHistory/index"))
            pages << p.value("page").toString() + "/" + p.value("limit").toString();
        return pages;
    }
    QStringList heldIds(const MediaListViewController& screen) const {
        QStringList ids;
        for (const auto& m : screen.state().medias())
            ids << m->edit_id;
        return ids;
    }
    // The backend's history of the signed-in user, every entry's id.
    QStringList backendHistory() {
        // Asks the backend's API object directly instead of going through the screen, so a
        // deletion can be confirmed apart from what the screen believes. A limit of 100 is above
        // the 45 entries of the history, so one page holds them all.
        const backend::ApiReply r =
            server->api().handle({"/App/UserHistory/index",
                                  QJsonObject{{"page", "1"}, {"limit", "100"}},
                                  VazAvaVud::defaultObj().userModel()->token(),
                                  userId(),
                                  {}},
                                 server->baseUrl());
        QStringList ids;
        for (const QJsonValue& v : r.data.toObject().value("list").toArray())
            ids << v.toObject().value("id").toString();
        return ids;
    }
};

// The backend starts with 45 entries: page 1 brings 30 and page 2 the remaining 15. Reaching the
// total is what turns the footer to NoMoreData, after which a further scroll to the end must leave
// the log at two requests.
TEST_F(MediaListTest, HistoryArrivesIn30And15ThenHasNoMore) {
    auto screen = open(0);
    EXPECT_EQ(screen->rightBtn().title(), "编辑");
    EXPECT_EQ(screen->titleLable().text(), "播放历史");
    EXPECT_EQ(screen->state().count(), 30);
    EXPECT_EQ(screen->loadMoreFooter()->state(), LoadMoreFooter::State::Idle);
    HomeChildCollectionViewCell* first = cell(*screen, 0);
    ASSERT_NE(first, nullptr);
    const model::MediaModel& record = *screen->state().mediaAt(0);
    // The record keeps its times in milliseconds, so both are divided by 1000 before being
    // formatted as position/length.
    EXPECT_EQ(first->mediaScoreLabel().text(),
              Tools::timeformatFromSeconds(record.nowTime / 1000) + "/" +
                  Tools::timeformatFromSeconds(record.totalTime / 1000))
        << "the watched position";
    const QImage image = userShot("history_grid");
    expectPoster(image, *screen, 0);
    EXPECT_GT(pixels::lightIn(image, pixels::frameOf(first->mediaScoreLabel(), image)), 50)
        << "the watched position in light text";

    loadMore(*screen);
    EXPECT_EQ(pagesAsked(), (QStringList{"1/30", "2/30"}));
    EXPECT_EQ(screen->state().count(), 45);
    // removeDuplicates() returns how many entries it took out, so 0 means that the two pages do
    // not overlap.
    EXPECT_EQ(heldIds(*screen).removeDuplicates(), 0);
    EXPECT_EQ(screen->loadMoreFooter()->state(), LoadMoreFooter::State::NoMoreData);
    loadMore(*screen);
    EXPECT_EQ(pagesAsked().size(), 2) << "nothing more is asked for";

    // A pull starts again at page 1.
    screen->collectionView().setContentOffset(QPointF(0, 0), false);
    // With the grid at its top, 220 points of drag pull the header down instead of scrolling. The
    // new first page then replaces the 45 held entries, leaving 30.
    drag(screen->collectionView(), 220);
    settleList(*screen);
    EXPECT_EQ(pagesAsked().last(), "1/30");
    EXPECT_EQ(screen->state().count(), 30);
    EXPECT_EQ(screen->curPage(), 1);
    EXPECT_EQ(screen->loadMoreFooter()->state(), LoadMoreFooter::State::Idle)
        << "the fresh list has pages again";

    // A tap plays the entry from its recorded position.
    tapView(*cell(*screen, 4));
    // The push has to finish before topScreen() is asked for the player.
    advance(1000);
    auto* play = dynamic_cast<MediaPlayStandIn*>(topScreen());
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(play->histroyModel());
    // This compares pointers: the player gets the very record the list holds, not a copy with
    // equal fields.
    EXPECT_EQ(play->histroyModel(), screen->state().mediaAt(4));
    EXPECT_FALSE(play->histroyModel()->history_zizi.isEmpty());
}

TEST_F(MediaListTest, ShortAndEmptyHistories) {
    QStringList thirty;
    // The titles 1001 to 1030 fill page 1 exactly. A full page alone does not show that the list
    // has ended, so the footer must go by the total the backend reports.
    for (int i = 0; i < 30; ++i)
        thirty << QString::number(1001 + i);
    struct Case {
        const char* name;
        QStringList titles;
        int held;
        bool empty;
    } cases[] = {
        {"exactly 30 entries", thirty, 30, false},
        {"no history", {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->api().setHistory(userId(), c.titles);
        // Clearing the log for each case keeps the earlier case's requests out of pagesAsked(),
        // which must hold exactly one page at the end.
        server->clearLog();
        auto screen = open(0);
        EXPECT_EQ(screen->state().count(), c.held);
        EXPECT_EQ(screen->loadMoreFooter()->state(), LoadMoreFooter::State::NoMoreData);
        EXPECT_EQ(isShown(screen->tipImageView()), c.empty);
        EXPECT_EQ(screen->rightBtn().isHidden(), c.empty) << "编辑 hidden on an empty list";
        if (c.empty) {
            EXPECT_EQ(screen->tipImageView().image(), Resources::image("pic_none_history"));
            // The picture is 134 by 168 points. Its left edge is (375 - 134) / 2 = 120.5 and its
            // top 64 + 322 - 88 = 298. Dividing by 2.0 keeps the half point that integer division
            // would drop.
            EXPECT_EQ(
                screen->tipImageView().convertRectTo(screen->tipImageView().bounds(), nullptr),
                QRectF((375 - 134) / 2.0, 64 + (812 - 168) / 2.0 - 88, 134, 168));
            const QImage image = userShot("history_empty");
            const QRect picture = pixels::frameOf(screen->tipImageView(), image);
            EXPECT_GT(pixels::colourIn(image, picture, QColor("#ffad43"), 30), 30)
                << "the clock's orange hands";
            EXPECT_GT(pixels::darkIn(image, picture, 210), 300) << "its grey face and text";
            // The button is hidden: a tap on the empty list's editing changes nothing.
            screen->rightBtnClick(screen->rightBtn());
            EXPECT_FALSE(screen->isEdit());
        }
        loadMore(*screen);
        EXPECT_EQ(pagesAsked(), (QStringList{"1/30"}));
    }
}

// The next page is worked out from the last page that arrived. While page 2 is refused or lost,
// curPage() stays at 1, so the following scroll asks for page 2 again and no entries are skipped.
TEST_F(MediaListTest, ARefusedOrDroppedLoadMoreLosesNoPage) {
    auto screen = open(0);
    // Refused: the footer is idle again and the next pull asks for the same page.
    server->setFault("/App/UserHistory/index", once(backend::Fault::Kind::Code, 500));
    loadMore(*screen);
    EXPECT_EQ(screen->state().count(), 30);
    EXPECT_EQ(screen->loadMoreFooter()->state(), LoadMoreFooter::State::Idle);
    loadMore(*screen);
    // The second "2/30" is the retry: the first one was refused and added nothing to the 30
    // entries held.
    EXPECT_EQ(pagesAsked(), (QStringList{"1/30", "2/30", "2/30"}));
    EXPECT_EQ(screen->state().count(), 45);
    EXPECT_EQ(heldIds(*screen).removeDuplicates(), 0);

    // Dropped: the placeholder shows, and the next pull still asks for the lost page.
    screen->collectionView().setContentOffset(QPointF(0, 0), false);
    // Starting over brings the list back to page 1 with 30 entries, so that page 2 can be lost
    // once more, this time in transport.
    screen->refreshHeader()->beginRefreshing();
    settleList(*screen);
    server->setFault("/App/UserHistory/index", once(backend::Fault::Kind::Drop));
    loadMore(*screen);
    ASSERT_NE(screen->hasNONetWorkSubView(), nullptr);
    // The placeholder leaves the top 88 points uncovered and fills the other 724.
    EXPECT_EQ(screen->hasNONetWorkSubView()->frame(), QRectF(0, 88, 375, 812 - 88));
    EXPECT_EQ(screen->loadMoreFooter()->state(), LoadMoreFooter::State::Idle);
    EXPECT_EQ(screen->curPage(), 1);
    loadMore(*screen);
    // mid(3) skips the three requests checked above. What follows is the reload, the dropped page
    // 2 and its retry.
    EXPECT_EQ(pagesAsked().mid(3), (QStringList{"1/30", "2/30", "2/30"}));
    EXPECT_EQ(screen->state().count(), 45);
    EXPECT_EQ(heldIds(*screen).removeDuplicates(), 0);

    // The placeholder's retry loads the list from its first page.
    tapRetry(*screen);
    settleList(*screen);
    EXPECT_EQ(screen->hasNONetWorkSubView(), nullptr);
    EXPECT_EQ(pagesAsked().last(), "1/30");
    EXPECT_EQ(screen->state().count(), 30);
}

TEST_F(MediaListTest, EditModeSelectsAndDeletesInSelectionOrder) {
    auto screen = open(0);
    Button& edit = screen->rightBtn();
    SelectDeleView& bar = screen->selectView();
    tapView(edit);
    EXPECT_TRUE(screen->isEdit());
    EXPECT_TRUE(edit.isSelected());
    EXPECT_EQ(edit.title(Selected), "取消");
    EXPECT_TRUE(isShown(bar));
    EXPECT_TRUE(isShown(cell(*screen, 0)->selectView())) << "check boxes";

    // Item 2 is chosen before item 0, so selection order differs from list order and the check on
    // the sent ids can tell the two apart.
    tapView(*cell(*screen, 2));
    tapView(*cell(*screen, 0));
    advance(0);
    expectDeleteTitle(bar, "删除(2)");
    // The ids are copied now, because after the deletion the same indexes name other records.
    const QStringList chosen = {screen->state().mediaAt(2)->edit_id,
                                screen->state().mediaAt(0)->edit_id};
    EXPECT_EQ(cell(*screen, 2)->selectImageView().image(), Resources::image("ic_checkbox"));
    const QImage image = userShot("history_edit_mode");
    // The chosen posters carry the orange tick, the others an empty circle.
    const auto ticked = [&](int index) {
        // The tick is found by its colour: more than 30 pixels within a tolerance of 30 around the
        // orange. An empty circle must stay at or below that count.
        return pixels::colourIn(image,
                                pixels::frameOf(cell(*screen, index)->selectImageView(), image),
                                QColor("#ffad43"), 30) > 30;
    };
    EXPECT_TRUE(ticked(0));
    EXPECT_TRUE(ticked(2));
    EXPECT_FALSE(ticked(1));

    // Select all, then all off again.
    tapView(bar.selectAllBtn());
    advance(0);
    // Select all covers the 30 entries loaded so far, not the 45 the backend holds.
    expectDeleteTitle(bar, "删除(30)");
    EXPECT_TRUE(bar.selectedAll());
    tapView(bar.selectAllBtn());
    advance(0);
    EXPECT_EQ(screen->state().selectedCount(), 0);
    EXPECT_FALSE(bar.selectedAll());

    // Pulls while editing send nothing.
    const int asked = int(pagesAsked().size());
    screen->refreshHeader()->beginRefreshing();
    // This also waits for the header to stop, so a header left spinning by edit mode would already
    // fail here.
    loadMore(*screen);
    advance(500);
    EXPECT_EQ(int(pagesAsked().size()), asked);
    EXPECT_FALSE(screen->refreshHeader()->isRefreshing());

    // A refused deletion leaves list, selection and edit mode as they were.
    tapView(*cell(*screen, 2));
    tapView(*cell(*screen, 0));
    server->setFault("/App/UserHistory/delete", once(backend::Fault::Kind::Code, 500));
    tapView(bar.deleAllBtn());
    // The request must have reached the server before its reply can be drained, and the turn of
    // the clock then lets the screen act on the reply.
    ASSERT_TRUE(waitForRequests("/App/UserHistory/delete", 1));
    drainRequests();
    advance(0);
    EXPECT_TRUE(screen->isEdit());
    EXPECT_EQ(screen->state().count(), 30);
    EXPECT_EQ(screen->state().selectionIds(), QJsonArray::fromStringList(chosen));

    // Nothing is selected again: the refused attempt kept the selection, so a second tap on the
    // button sends the same two ids. The log then holds two deletions, and back() reads the later
    // one.
    tapView(bar.deleAllBtn());
    ASSERT_TRUE(waitForRequests("/App/UserHistory/delete", 2));
    drainRequests();
    advance(0);
    const QString sent = paramsOf("/App/UserHistory/delete").back().value("ids").toString();
    // The ids travel as one string holding a JSON array. Parsing it compares the values and their
    // order without depending on spacing.
    EXPECT_EQ(QJsonDocument::fromJson(sent.toUtf8()).array(), QJsonArray::fromStringList(chosen))
        << "ids in selection order, as JSON array text";
    EXPECT_EQ(toastText(), "删除播放历史成功");
    EXPECT_FALSE(screen->isEdit());
    EXPECT_FALSE(edit.isSelected());
    EXPECT_FALSE(isShown(bar));
    EXPECT_EQ(screen->state().count(), 28);
    EXPECT_FALSE(isShown(cell(*screen, 0)->selectView()));
    for (const QString& id : chosen) {
        EXPECT_FALSE(heldIds(*screen).contains(id));
        EXPECT_FALSE(backendHistory().contains(id));
    }
    // The backend loses just the two chosen entries, 45 - 2 = 43, including among those the screen
    // never loaded.
    EXPECT_EQ(backendHistory().size(), 43);
}

TEST_F(MediaListTest, PopularListsSendTheirFieldsAndUseTheirFactory) {
    // One entry whose two namings differ, to tell the factories apart.
    const QByteArray entry =
        R"([{"vod_id":"1001","d_name":"按旧名","vod_name":"按新名","d_score":"6.1","vod_scroe":"9.1"}])";
    // The same entry is read in two ways. Kind 2 fills vod_name and vod_scroe from d_name and
    // d_score, while kind 3 takes the fields already called vod_name and vod_scroe.
    struct Case {
        const char* name;
        unsigned vcType;
        QString showPid;
        QString title;
        QString score;
    } cases[] = {
        {"kind 2: show id", 2, "", "按旧名", "6.1"},
        {"kind 3: show id and pid", 3, "7", "按新名", "9.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearLog();
        // The fault answers one request only, the load made by open(). The drag further down
        // therefore gets the backend's own five entries.
        backend::Fault body = once(backend::Fault::Kind::Body);
        body.body = server->encryptedReply(QString::fromUtf8(entry));
        server->setFault("/App/Index/getPopulars", body);
        auto screen = open(c.vcType, "72", c.showPid);
        const QJsonObject sent = paramsOf("/App/Index/getPopulars").at(0);
        EXPECT_EQ(sent.value("show_id").toString(), "72");
        // A missing field also reads as empty text, so the comparison on the next line could not
        // tell absent from empty; contains() does.
        EXPECT_EQ(sent.contains("show_pid"), !c.showPid.isEmpty());
        EXPECT_EQ(sent.value("show_pid").toString(), c.showPid);
        ASSERT_EQ(screen->state().count(), 1);
        EXPECT_EQ(screen->collectionView().contentOffset().y(), 0) << "the header gone again";
        EXPECT_EQ(screen->collectionView().contentInset().top, 0);
        EXPECT_EQ(screen->state().mediaAt(0)->vod_name, c.title);
        EXPECT_EQ(screen->state().mediaAt(0)->vod_scroe, c.score);
        EXPECT_TRUE(screen->whiteNav());
        EXPECT_FALSE(screen->rightBtn().isHidden());
        EXPECT_EQ(screen->rightBtn().image(), Resources::image("home_nav_search_default_new"));

        // The backend's own list, then a refused reload keeps it.
        drag(screen->collectionView(), 220);
        settleList(*screen);
        EXPECT_EQ(screen->state().count(), 5);
        // A refused first page of the history empties that list, whereas a popular list has to
        // keep its five entries.
        server->setFault("/App/Index/getPopulars", once(backend::Fault::Kind::Code, 500));
        drag(screen->collectionView(), 220);
        settleList(*screen);
        EXPECT_EQ(screen->state().count(), 5);
        EXPECT_FALSE(isShown(screen->tipView())) << "no empty state for these lists";
        if (c.vcType == 2) {
            const QImage image = userShot("popular_list");
            // A white bar with the title in dark ink.
            EXPECT_TRUE(pixels::near(pixels::at(image, {100, 30}), Qt::white));
            EXPECT_GT(pixels::darkIn(image, pixels::frameOf(screen->titleLable(), image)), 100);
            expectPoster(image, *screen, 0);
        }

        // The right-hand button opens the search here, where the history uses it for editing.
        tapView(screen->rightBtn());
        advance(1000);
        EXPECT_EQ(nameOf(topScreen()), "SearchViewController");
    }
}

} // namespace
