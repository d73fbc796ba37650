// The play screen's header: heights by title, the rating colours, the advertising picture and
// its clearing, the topics block, the strip's playing mark, and every tap reaching its delegate
// operation (none without a delegate).
#include "PlayViewsFixture.h"

#include "browse/BottomSpecialRecommendCells.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextView.h"
#include "player/MediaPlayHeaderView.h"
#include "player/SelectionsCollectionViewCell.h"

#include <QJsonArray>

namespace {

using namespace kit::ui;

// Checks the play header's heights, texts, marks and delegate calls on one header per test, placed
// under a black player area. The helpers build a title, its episode names and its topics;
// configure() hands them to the header and lets a little time pass. Taps end up in a Recorder,
// whose list of words the tests compare. Several tests load title after title into the same
// header, so anything left over from the previous one shows up as a failure. Scrolling and marking
// take time, so those checks must come after the settle() that covers the delay.
model::MediaModelPtr title(QStringList episodes, const QString& cid = QStringLiteral("2"),
                           bool hasAd = false, bool hasSpecial = false) {
    auto media = std::make_shared<model::MediaModel>();
    media->vod_id = QStringLiteral("501");
    media->vod_name = QStringLiteral("长河落日");
    media->vod_scroe = QStringLiteral("8.6");
    media->vod_area = QStringLiteral("大陆 · 2025 · 剧情");
    media->cid = cid;
    media->hasAd = hasAd;
    media->hasSpecial = hasSpecial;
    for (const QString& name : episodes) {
        auto episode = std::make_shared<model::CollectionModel>();
        episode->title = name;
        // Numbered by the list's size before the push, so the first episode gets 0.m3u8 and the
        // second 1.m3u8. Episodes with equal titles therefore still have different addresses.
        episode->url = QStringLiteral("http://127.0.0.1/play/%1.m3u8").arg(media->play_urls.size());
        media->play_urls.push_back(episode);
    }
    return media;
}

// Numbers start at 1 while rows start at 0, so the title numbered n sits in row n - 1:
// numbered(20) puts 第6集 in row 5. The row numbers expected below depend on this.
QStringList numbered(int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("第%1集").arg(i);
    return names;
}

// Each value is derived from the position, so a test can tell which topic it got: the second has
// id "32", title 专题 2 and count "7". A count of 0 gives an empty list, which configure() passes on
// as well.
std::vector<model::SpecialModelPtr> topics(int count) {
    std::vector<model::SpecialModelPtr> list;
    for (int i = 1; i <= count; ++i) {
        auto topic = std::make_shared<model::SpecialModel>();
        topic->specialId = QString::number(30 + i);
        topic->specialTitle = QStringLiteral("专题 %1").arg(i);
        topic->specialMediaCount = QString::number(5 + i);
        list.push_back(topic);
    }
    return list;
}

// Every operation appends one word to calls, so comparing the whole list shows which operation
// ran, how often and in what order. The episode's index and the topic's record are kept apart
// because a word can't hold them.
struct Recorder : MediaPlayHeaderViewDelegate {
    QStringList calls;
    std::vector<qint64> indexes;
    QJsonObject topic;
    void mediaPlayHeaderViewAllMediaBtnClick() override { calls << "all"; }
    void mediaPlayHeaderViewMediaDetailInfoBrnClick() override { calls << "details"; }
    void mediaPlayHeaderViewSelectMediaListModel(const model::CollectionModelPtr& m,
                                                 qint64 i) override {
        calls << "episode:" + m->title;
        indexes.push_back(i);
    }
    void mediaPlayHeaderViewSpecailViewClick(const QJsonObject& data) override {
        calls << "topic";
        topic = data;
    }
    void mediaPlayHeaderViewCommentCountClick() override { calls << "comments"; }
    void mediaPlayHeaderViewFeedBackClick() override { calls << "feedback"; }
    void mediaPlayHeaderViewShareBtnClick() override { calls << "share"; }
    // The word is chosen from the button's state at the moment of the call, so a header that
    // switched the button before reporting the tap would record the opposite word.
    void mediaPlayHeaderViewCollecBtnClick(Button& b) override {
        calls << (b.isSelected() ? "favourite:on" : "favourite:off");
    }
    // Looks at the keyboard during the call itself. Plain "download" is recorded only when nothing
    // holds the keyboard focus by then, which proves that typing ended before the delegate heard
    // of the tap.
    void mediaPlayHeaderViewDownBtnClick() override {
        calls << (Keyboard::firstResponder() ? "download:editing" : "download");
    }
    void mediaPlayHeaderViewUploderInfoBtnClick() override { calls << "uploader"; }
};

class HeaderTest : public playviews::PlayViewsTest {
protected:
    void SetUp() override {
        PlayViewsTest::SetUp();
        // The player area spans 44 to 255 and the list starts at 255, so the header's own
        // coordinates differ from the window's. Positions must be converted before they are
        // tapped.
        player = std::make_shared<View>(QRectF(0, 44, 375, 211));
        player->setBackgroundColor(Qt::black);
        root().addSubview(player);
        // Created at 10 by 10 on purpose: the 375 by 269 frame expected right after creation can
        // then come only from the header itself.
        header = std::make_shared<MediaPlayHeaderView>(QRectF(0, 0, 10, 10));
        header->setDelegate(&recorder);
        list = std::make_shared<View>(QRectF(0, 255, 375, 557));
        list->setBackgroundColor(UIColor::hexString("f2f2f2"));
        list->addSubview(header);
        root().addSubview(list);
    }
    void TearDown() override {
        // The view tree was given the header too, so the header may outlive the reference dropped
        // on the next line. With the delegate cleared first, it no longer points at this fixture's
        // recorder.
        header->setDelegate(nullptr);
        header.reset();
        PlayViewsTest::TearDown();
    }
    // Configures the header as the play screen does for one title.
    void configure(const model::MediaModelPtr& media, const QJsonObject& ad = {},
                   int topicCount = 0) {
        header->setUploadTitle(QStringLiteral("影视小站"));
        header->setUploadUserHeaderPath(QString());
        // With an empty record setAdDic() is not called at all. A record left from the previous
        // title has to be dropped by the header itself, which the advertising test relies on.
        if (!ad.isEmpty())
            header->setAdDic(ad);
        // Called even for zero topics, so the previous title's topics are replaced by an empty
        // list. It comes before setModel(), as do the uploader and the advertising record, so all
        // parts are in place when the title is set.
        header->setSpecialArray(topics(topicCount));
        header->setModel(media);
        settle(10);
    }
    // Lays the strip out first, since cells exist only after layout. The result is null for a row
    // that has no cell at the moment, so a caller that can't be sure the row is in view must check
    // it. The pointer does not own the cell.
    SelectionsCollectionViewCell* chip(int row) {
        header->collectionView().layoutIfNeeded();
        return static_cast<SelectionsCollectionViewCell*>(
            header->collectionView().cellForItemAtIndexPath({0, row}).get());
    }
    // Reports only rows in view, taking cell type 3 as the playing mark. An empty result therefore
    // means no visible chip is marked, not that no episode is playing.
    std::vector<int> marked() {
        std::vector<int> rows;
        header->collectionView().layoutIfNeeded();
        for (const auto& cell : header->collectionView().visibleCells())
            if (static_cast<SelectionsCollectionViewCell&>(*cell).cellType() == 3)
                rows.push_back(header->collectionView().indexPathForCell(cell.get()).row);
        // The visible cells need not come in row order, and the tests compare with ascending lists
        // such as {1, 2}.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    double offsetX() { return header->collectionView().contentOffset().x(); }
    // The strip's offset that shows item `row` at its right edge.
    double rightAligned(int row) {
        auto& strip = header->collectionView();
        // The offset is the item's right edge minus the visible width. In a strip 355 wide, an
        // item ending at 500 gives 145, while one ending at 200 gives -155 and is held at 0. The
        // upper limit keeps the result within the strip's scroll range.
        return std::clamp(strip.frameForItemAtIndexPath({0, row}).right() - strip.bounds().width(),
                          0.0, strip.maximumContentOffset().x());
    }

    // Declared before the views, so it is destroyed after these members. The base fixture's
    // members outlive all of them, however, so this order alone would not be enough and TearDown()
    // clears the delegate too.
    Recorder recorder;
    std::shared_ptr<View> player, list;
    std::shared_ptr<MediaPlayHeaderView> header;
};

TEST_F(HeaderTest, CreationLooksAndTheHeightTable) {
    EXPECT_EQ(header->frame(), QRectF(0, 0, 375, 269));
    EXPECT_EQ(header->backgroundColor(), UIColor::hexString("f2f2f2"));
    EXPECT_EQ(header->bottomSubview().backgroundColor(), UIColor::hexString("f2f2f2"));
    EXPECT_EQ(header->commentBtn().title(), "  0评论");
    EXPECT_EQ(header->commentBtn().titleColor(), UIColor::hexString("111111"));
    EXPECT_EQ(header->feedbackBtn().titleColor(), UIColor::hexString("111111"));
    EXPECT_EQ(header->detailBtn().titleColor(), UIColor::hexString("aaaaaa"));
    EXPECT_EQ(header->allSectionsBtn().titleColor(), UIColor::hexString("aaaaaa"));
    EXPECT_EQ(header->mediaTypeLabel().textColor(), UIColor::hexString("6d6d6f"));
    EXPECT_EQ(header->adSubViewHeight(), 0);
    EXPECT_TRUE(header->bottomSubview().isHidden());
    EXPECT_EQ(header->collectionView().frame(), QRectF(10, 0, 355, 54));

    // The expected heights are sums: 162 for the title panel, 107 for the episodes, 67 for
    // advertising and 150 for topics. "both" is 162 + 107 + 67 + 150 = 486, and without the
    // episodes it is 379. The episodes are hidden only when both conditions meet, a single episode
    // and category "1"; the rows with just one of the two keep them.
    struct Case {
        const char* name;
        int episodes;
        const char* cid;
        bool ad, special;
        double frameHeight, ad_, bottom;
        bool episodesShown;
    } cases[] = {
        {"plain", 3, "2", false, false, 269, 0, 0, true},
        {"advertising", 3, "2", true, false, 336, 67, 0, true},
        {"topics", 3, "2", false, true, 419, 0, 150, true},
        {"both", 3, "2", true, true, 486, 67, 150, true},
        {"one episode of category 1", 1, "1", false, false, 162, 0, 0, false},
        {"one episode of category 2", 1, "2", false, false, 269, 0, 0, true},
        {"two episodes of category 1", 2, "1", false, false, 269, 0, 0, true},
        {"one episode of category 1 with both", 1, "1", true, true, 379, 67, 150, false},
    };
    // One header for every title, as one play screen loads title after title.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(title(numbered(c.episodes), c.cid, c.ad, c.special), {}, c.special ? 2 : 0);
        EXPECT_EQ(header->frame(), QRectF(0, 0, 375, c.frameHeight));
        EXPECT_EQ(header->adSubViewHeight(), c.ad_);
        EXPECT_EQ(header->bottomSubviewHeight(), c.bottom);
        EXPECT_EQ(header->bottomSubview().isHidden(), !c.special);
        EXPECT_EQ(header->selectionsSubView().isHidden(), !c.episodesShown);
        EXPECT_EQ(header->selectionsSubViewHeight(), c.episodesShown ? 107 : 0);
        // The areas stack under the title panel in this order.
        EXPECT_EQ(header->adSubView().frame().top(), 162 + header->selectionsSubViewHeight());
        // The topics area is last, so its bottom edge equals the header's height. This holds for a
        // hidden area as well: with a height of 0 it ends where the area above it ends.
        EXPECT_EQ(header->bottomSubview().frame().bottom(), c.frameHeight);
    }
    header->setCommentCount(1234);
    EXPECT_EQ(header->commentBtn().title(), "  1234评论");
}

TEST_F(HeaderTest, RatingColoursAcrossTitlesInOneHeader) {
    // A text counts as a rating when it begins with a number other than zero. A leading space and
    // trailing characters are allowed and stay in the shown text, as " 9" and "7.5分" show, while
    // "0.0", an empty text and plain words give 暂无. The rows change between the two looks, so a
    // colour that is not set again for a new title would be noticed.
    struct Case {
        const char* score;
        const char* shown;
        const char* colour;
    } cases[] = {
        {"0", "暂无", "777777"},      {"8.6", "8.6", "ffab44"},     {"", "暂无", "777777"},
        {"评分中", "暂无", "777777"}, {"7.5分", "7.5分", "ffab44"}, {"0.0", "暂无", "777777"},
        {" 9", " 9", "ffab44"},
    };
    for (const Case& c : cases) {
        auto media = title(numbered(3));
        media->vod_scroe = QString::fromUtf8(c.score);
        configure(media);
        EXPECT_EQ(header->mediaGradeLabel().text(), QString::fromUtf8(c.shown)) << c.score;
        EXPECT_EQ(header->mediaGradeLabel().textColor(), UIColor::hexString(c.colour)) << c.score;
    }
    EXPECT_EQ(header->mediaTitleLabel().text(), "长河落日");
    EXPECT_EQ(header->mediaTypeLabel().text(), "大陆 · 2025 · 剧情");
    // A favourite is followed by a title that is not one, because the button must be switched off
    // as well as on when the header is reused.
    auto favourite = title(numbered(2));
    favourite->is_collect = true;
    configure(favourite);
    EXPECT_TRUE(header->collectBtn().isSelected());
    configure(title(numbered(2)));
    EXPECT_FALSE(header->collectBtn().isSelected());
}

TEST_F(HeaderTest, TheAdvertisingPictureRoutesItsRecordAndGoesWithATitleWithoutOne) {
    const QString picture = QStringLiteral("http://127.0.0.1:9/ad/header.png");
    // Stored under its address before the title is configured, so the picture can be shown within
    // the short settle() and nothing has to answer at that address.
    storePicture(picture, QColor("#3a7bd5"));
    const QJsonObject ad{{"ad_pic", picture}, {"type", 1}, {"ad_url", "https://ads.example/a"}};
    configure(title(numbered(4), "2", true, false), ad);
    ImageView* view = header->adImageView();
    ASSERT_NE(view, nullptr);
    // The picture sits centred in the 375 by 67 area: 12 + 351 + 12 is 375, and 3.5 + 60 + 3.5 is
    // 67.
    EXPECT_EQ(view->frame(), QRectF(12, 3.5, 351, 60));
    EXPECT_EQ(view->contentMode(), ContentMode::ScaleAspectFill);
    EXPECT_EQ(view->cornerRadius(), 5);
    EXPECT_TRUE(view->clipsToBounds());
    EXPECT_FALSE(view->image().isNull());
    tapOn(*view);
    EXPECT_EQ(browserUrls, QStringList{"https://ads.example/a"});

    // The next title has none: the area is empty and a tap there routes nothing.
    configure(title(numbered(4)));
    EXPECT_EQ(header->adSubViewHeight(), 0);
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(view->image().isNull());
    // Called directly because the area now has no height that a tap could hit. The count of opened
    // addresses staying at 1 shows that the earlier record is gone too, not just its picture.
    header->adClicked();
    EXPECT_EQ(browserUrls.size(), 1);

    // Advertising announced without a record: an empty area 67 high, still nothing to route.
    configure(title(numbered(4), "2", true, false), ad);
    // The same kind of title straight after one with a record. The area keeps its height because
    // that follows from hasAd, but the picture and the address of the title before must not carry
    // over.
    configure(title(numbered(4), "2", true, false));
    EXPECT_EQ(header->adSubViewHeight(), 67);
    EXPECT_TRUE(view->isHidden());
    header->adClicked();
    EXPECT_EQ(browserUrls.size(), 1);
}

TEST_F(HeaderTest, TopicsShowInTheirBlockAndTheirTapsAreForwardedUnchanged) {
    // The play screen sits on a navigation stack.
    ViewController::setRootViewController(*window, nullptr);
    auto nav = std::make_shared<NavigationController>(host);
    nav->setNavigationBarHidden(true);
    ViewController::setRootViewController(*window, nav);
    settle(10);
    // The new root must still put the fixture's view over the whole window. Otherwise the window
    // positions computed below would miss the cards.
    ASSERT_EQ(root().convertRectTo(root().bounds(), nullptr), QRectF(0, 0, 375, 812));
    configure(title(numbered(3), "2", false, true), {}, 3);
    SearchSpecialRecommendView* block = header->bottomSpecialView();
    ASSERT_NE(block, nullptr);
    // One less than the 150 of the topics area in the height table.
    EXPECT_EQ(block->frame(), QRectF(0, 0, 375, 149)); // the strip's own height
    EXPECT_EQ(block->titleStr(), "相关专题");
    EXPECT_TRUE(block->hiddenMoreBtn());
    EXPECT_EQ(block->dataArray().size(), 3u);
    settle(10);
    auto& strip = block->collectionView();
    strip.layoutIfNeeded();
    // The header gives the block the whole height of its strip, so every card shows whole.
    header->layoutIfNeeded();
    EXPECT_EQ(header->specialSubview().frame().height(), block->frame().height());
    for (const auto& cell : strip.visibleCells()) {
        // Both edges are measured in the coordinates of the view that holds the block, so they can
        // be compared with its bounds wherever the strip is scrolled.
        const QRectF card = cell->convertRectTo(cell->bounds(), &header->specialSubview());
        EXPECT_GT(card.top(), SearchSpecialRecommendView::kBarHeight);
        EXPECT_GT(header->specialSubview().bounds().bottom() - card.bottom(), 6)
            << "room under the cards";
    }
    auto& first = static_cast<BottomSpecialRecommendCollectionViewCell&>(
        *strip.cellForItemAtIndexPath({0, 0}));
    EXPECT_EQ(first.mediaCount().text(), "6部影片");
    // The second card, scrolled into view (the cards are nearly as wide as the screen).
    strip.setContentOffset(QPointF(strip.frameForItemAtIndexPath({0, 1}).left(), 0));
    // The second card may have no cell until the strip is laid out at its new offset, and without
    // one the tap would hit nothing.
    strip.layoutIfNeeded();
    window->tap(strip.convertPointTo(strip.frameForItemAtIndexPath({0, 1}).center(), nullptr));
    EXPECT_EQ(recorder.calls, QStringList{"topic"});
    // These are the values of the second topic: its title becomes "type" and its id, 30 + 2,
    // becomes "tag". The comparison covers the whole object, so an extra or missing key fails.
    EXPECT_EQ(recorder.topic, (QJsonObject{{"type", "专题 2"}, {"pid", "2"}, {"tag", "32"}}));
    // The recorder only writes the call down and pushes nothing, so the second controller on the
    // stack comes from the views' own handling of the tap.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto* topic = dynamic_cast<QRXBaseViewController*>(nav->viewControllers().back().get());
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->className(), "SpecialDetailViewController");
    EXPECT_EQ(topic->qztitle(), "专题 2");
    nav->popViewControllerAnimated(false);
    settle(10);

    // The next title's own (empty) list, and no bottom area.
    configure(title(numbered(3)));
    // The block pointer from before is still used, so the header must keep the same block and
    // empty it instead of building another.
    EXPECT_TRUE(block->dataArray().empty());
    EXPECT_TRUE(header->bottomSubview().isHidden());
}

TEST_F(HeaderTest, ThePlayingMarkFollowsThePlayingEpisode) {
    auto media = title(numbered(20));
    media->play_urls[1]->title = QStringLiteral("第2\n集");
    configure(media);
    EXPECT_EQ(chip(1)->mediaIndex(), "第2集");

    // The next episode comes to the right edge at once; the mark a second later.
    header->setCurPlayTitle(QStringLiteral("第6集"));
    // Half a second is enough for the scroll but not for the mark. Together with the 600 below it
    // passes the one second after which the mark appears.
    settle(500);
    // 第6集 is row 5, and the strip aims one row further, so the viewer also sees what comes next.
    EXPECT_DOUBLE_EQ(offsetX(), rightAligned(6));
    EXPECT_TRUE(marked().empty());
    settle(600);
    EXPECT_EQ(marked(), std::vector<int>{5});

    // A title with its line break removed matches.
    header->setCurPlayTitle(QStringLiteral("第2集"));
    settle(1100);
    EXPECT_EQ(marked(), std::vector<int>{1});

    // The last episode stays the target.
    header->setCurPlayTitle(QStringLiteral("第20集"));
    settle(1100);
    // Row 19 is the last, so there is no next row to aim for and the strip stops at its far end.
    EXPECT_DOUBLE_EQ(offsetX(), header->collectionView().maximumContentOffset().x());
    EXPECT_EQ(marked(), std::vector<int>{19});

    // No match: neither scrolls nor marks.
    const double before = offsetX();
    header->setCurPlayTitle(QStringLiteral("第21集"));
    settle(1100);
    // Exact equality, since without a match the offset must not be set again at all. The mark also
    // stays on row 19, although that episode no longer carries the current title.
    EXPECT_EQ(offsetX(), before);
    EXPECT_EQ(marked(), std::vector<int>{19});

    // Two equal titles: scrolled for the later one, both marked.
    configure(title({"预告", "花絮", "花絮", "正片", "彩蛋", "终章"}));
    header->setCurPlayTitle(QStringLiteral("花絮"));
    settle(1100);
    // 花絮 is in rows 1 and 2. The search takes the later one, so the row to bring in is 3, while
    // marking compares each chip's title and hits both.
    EXPECT_DOUBLE_EQ(offsetX(), rightAligned(3));
    EXPECT_EQ(marked(), (std::vector<int>{1, 2}));
}

TEST_F(HeaderTest, MarksAreRedoneWhenTheUsersScrollingRests) {
    configure(title(numbered(30)));
    header->setCurPlayTitle(QStringLiteral("第1集"));
    settle(1100);
    ASSERT_EQ(marked(), std::vector<int>{0});
    // A fling to the left: the chips that come into view, reused ones included, are marked by
    // their own titles once the strip rests, and back at the start the playing one is again.
    auto& strip = header->collectionView();
    // The finger moves 300 to the left, which carries row 0 out of view, and then 300 back. The
    // order matters, since the second pass has to find row 0 again.
    for (const double dx : {-300.0, 300.0}) {
        const QPointF from = strip.convertPointTo(strip.bounds().center(), nullptr);
        window->sendTouch(TouchPhase::Began, from);
        // Five moves of 60 each, 16 ms apart. The clock advances before each one, so the strip
        // sees a finger with speed and can go on rolling after the release.
        for (int i = 1; i <= 5; ++i) {
            clock.clock.advance(16);
            window->sendTouch(TouchPhase::Moved, from + QPointF(dx * i / 5, 0));
        }
        window->sendTouch(TouchPhase::Ended, from + QPointF(dx, 0));
        // The limit of 200 steps, 3200 ms in all, keeps a strip that never rests from hanging the
        // test. The check after the loop reports that case.
        for (int i = 0; i < 200 && (strip.isDecelerating() || strip.isDragging()); ++i)
            settle(16);
        EXPECT_FALSE(strip.isDecelerating());
        const auto rows = marked();
        if (dx < 0)
            EXPECT_TRUE(rows.empty()) << "offset " << strip.contentOffset().x();
        else
            EXPECT_EQ(rows, std::vector<int>{0});
    }
}

TEST_F(HeaderTest, ShareTappedTwiceWithinASecondReportsOnce) {
    configure(title(numbered(3)));
    tapOn(header->shareBtn());
    settle(400);
    tapOn(header->shareBtn());
    EXPECT_EQ(recorder.calls, QStringList{"share"});
    // With the 400 before, this makes a second since the first tap. The third tap is reported
    // although only 600 passed since the second, so an ignored tap does not start the wait anew.
    settle(600);
    tapOn(header->shareBtn());
    EXPECT_EQ(recorder.calls, (QStringList{"share", "share"}));
}

TEST_F(HeaderTest, EachTapReachesItsOperationAndNoneWithoutADelegate) {
    auto media = title(numbered(8));
    media->is_collect = true;
    configure(media);
    // Something is being typed when the download button is tapped.
    auto box = std::make_shared<TextView>(QRectF(0, 760, 375, 40));
    root().addSubview(box);
    ASSERT_TRUE(box->becomeFirstResponder());

    // The title is a favourite, so "favourite:on" shows that the header reports the button as it
    // stands and leaves the switching to its delegate. Two buttons share the word "uploader"
    // because both lead to the same operation.
    const std::pair<Button*, const char*> taps[] = {
        {&header->allSectionsBtn(), "all"},
        {&header->detailBtn(), "details"},
        {&header->commentBtn(), "comments"},
        {&header->feedbackBtn(), "feedback"},
        {&header->collectBtn(), "favourite:on"},
        {&header->downloadBtn(), "download"},
        {&header->shareBtn(), "share"},
        {&header->mediaUploaderHeader(), "uploader"},
        {&header->mediaUploadertitle(), "uploader"},
    };
    for (const auto& [button, call] : taps) {
        recorder.calls.clear();
        tapOn(*button);
        EXPECT_EQ(recorder.calls, QStringList{call}) << call;
    }
    EXPECT_EQ(Keyboard::firstResponder(), nullptr);

    // An episode: reported with its index, and marked a second later.
    recorder.calls.clear();
    auto& strip = header->collectionView();
    window->tap(strip.convertPointTo(strip.frameForItemAtIndexPath({0, 2}).center(), nullptr));
    EXPECT_EQ(recorder.calls, QStringList{"episode:第3集"});
    EXPECT_EQ(recorder.indexes, std::vector<qint64>{2});
    // The recorder does not set this title. The header takes it from the tapped episode itself,
    // and the later mark follows from it.
    EXPECT_EQ(header->curPlayTitle(), "第3集");
    settle(1100);
    EXPECT_EQ(marked(), std::vector<int>{2});

    header->setDelegate(nullptr);
    recorder.calls.clear();
    // More than a second must pass since the share button was last tapped. Otherwise its repeat
    // limit, not the missing delegate, could be what keeps the recorder empty.
    settle(1100);
    for (const auto& [button, call] : taps)
        tapOn(*button);
    window->tap(strip.convertPointTo(strip.frameForItemAtIndexPath({0, 4}).center(), nullptr));
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST_F(HeaderTest, Screenshots) {
    const QString picture = QStringLiteral("http://127.0.0.1:9/ad/banner.png");
    // A strong colour of its own, unlike the chip's ffad43, so that its pixels can be counted in
    // the finished image.
    storePicture(picture, QColor("#e4572e"));
    const QJsonObject ad{{"ad_pic", picture}, {"type", 1}, {"ad_url", "https://ads.example/b"}};
    struct Layout {
        const char* name;
        bool ad, special;
    } layouts[] = {{"header-plain", false, false},
                   {"header-advertising", true, false},
                   {"header-topics", false, true},
                   {"header-advertising-topics", true, true}};
    for (const Layout& l : layouts) {
        auto media = title(numbered(24), "2", l.ad, l.special);
        configure(media, l.ad ? ad : QJsonObject(), l.special ? 4 : 0);
        header->setCommentCount(86);
        header->setCurPlayTitle(QStringLiteral("第2集"));
        settle(1100);
        const QImage image = shot(QString::fromLatin1(l.name));
        SCOPED_TRACE(l.name);
        // The title is written, and the playing episode's chip is in the selection colour.
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(header->mediaTitleLabel(), image)), 100);
        ASSERT_TRUE(chip(1));
        const QRect playing = pixels::frameOf(*chip(1), image);
        // More than half of the chip must have the colour, which leaves room for its text and
        // rounded parts. Its neighbour must have none, so a mark on the wrong chip fails as well.
        EXPECT_GT(pixels::colourIn(image, playing, UIColor::hexString("ffad43")),
                  playing.width() * playing.height() / 2);
        const QRect other = pixels::frameOf(*chip(0), image);
        EXPECT_EQ(pixels::colourIn(image, other, UIColor::hexString("ffad43")), 0);
        // The advertising picture fills its area, only where there is one.
        const QRect adArea = pixels::frameOf(header->adSubView(), image);
        // The comparison is itself compared with l.ad, so one check covers both directions.
        // Without advertising the area has no height, and 0 > 0 is false as expected.
        EXPECT_EQ(pixels::colourIn(image, adArea, QColor("#e4572e")) >
                      adArea.width() * adArea.height() / 3,
                  l.ad);
        // The topics are drawn in their block.
        if (l.special) {
            EXPECT_GT(pixels::inkIn(image, pixels::frameOf(header->specialSubview(), image),
                                    UIColor::hexString("f2f2f2")),
                      1000);
        }
    }
}

} // namespace
