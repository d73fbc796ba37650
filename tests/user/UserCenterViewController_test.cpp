// The "我的" tab in the shell against the local backend: its requests on loading and on each
// appearance, the nine items and the phone item following a binding made on the binding screen,
// what every header control and item opens, the advertising switch and the pull limit, the GIF
// strip fetched without holding the window, the advertising's route, and the avatar change with a
// scripted picker.
#include "BindingFixture.h"
#include "support/Pixels.h"

#include "BackendApi.h"
#include "app/AppNotifications.h"
#include "kit/core/AppPaths.h"
#include "kit/core/DispatchQueue.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "model/UserModel.h"
#include "support/screens/PlaceholderScreen.h"
#include "user/BindChangeTelDViewController.h"
#include "user/MediaListViewController.h"
#include "user/UserCenterItemCollectionViewCell.h"
#include "user/UserCenterViewController.h"
#include "user/UserInfoIndexViewController.h"
#include "user/UserLookViewController.h"
#include "util/TextFiledLeftView.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

using namespace kit::ui;

namespace usertest {
namespace {

// The captcha the demo backend accepts, typed into the binding screen below.
const QString kDemo = QString::fromLatin1(backend::BackendApi::kDemoCaptcha);

// Drives the "我的" tab inside the whole shell. showMine selects it and waits for its first replies,
// tapItem and the header's controls lead to other screens, and popToMine returns to the root,
// which appears again and sends its requests once more. Counts are therefore taken before leaving
// and compared after coming back.
class MineTabTest : public PickingTest {
protected:
    // The shell with the "我的" tab selected, its first requests answered.
    UserCenterViewController& showMine() {
        showShell();
        tabs().setSelectedIndex(3);
        // The tab loads and sends its requests during the first settle, so the drain has something
        // to wait for; the last settle lets the replies reach the header and the grid.
        settle(600);
        drainRequests();
        settle(100);
        auto* mine =
            dynamic_cast<UserCenterViewController*>(selectedNav().viewControllers().front().get());
        EXPECT_NE(mine, nullptr) << "the tab's root is the real screen";
        return *mine;
    }
    // paramsOf holds one entry per request to the path, so its size is the count. The drain comes
    // first so that a request still under way is included.
    int requestsTo(const QString& path) {
        drainRequests();
        return int(paramsOf(path).size());
    }
    // Reads the titles from the tab's data and not from its cells, so the result does not depend
    // on which items are on screen.
    QStringList itemTitles(UserCenterViewController& mine) {
        QStringList titles;
        for (const QJsonValue& v : mine.dataArray())
            titles << v.toObject().value("title").toString();
        return titles;
    }
    void tapItem(UserCenterViewController& mine, int row) {
        CollectionView& grid = mine.collectionView();
        grid.layoutIfNeeded();
        // The grid has a cell just for items on screen, so the layout is brought up to date first.
        // The ASSERT leaves this helper alone, not the calling test, which goes on without the
        // tap.
        auto cell = grid.cellForItemAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr) << "item " << row << " on screen";
        tapView(*cell);
        settle(600);
    }
    // Back to the tab's root, which appears again.
    void popToMine() {
        // Popping without animation brings the root back at once; the wait then covers the
        // requests its appearance sends, so a later count includes them.
        selectedNav().popToRootViewControllerAnimated(false);
        settle(600);
        drainRequests();
        settle(100);
    }
    QString topName() { return nameOf(selectedNav().viewControllers().back().get()); }
    // What the screen on top was given: a placeholder's routed values, the history's kind.
    QJsonObject topValues() {
        // Turns what the top screen was given into one JSON shape, whether it is a real screen or
        // a placeholder, so the table of cases can compare them alike. A screen of another type
        // gives an empty object.
        ViewController* top = selectedNav().viewControllers().back().get();
        if (auto* list = dynamic_cast<MediaListViewController*>(top))
            return QJsonObject{{"vcType", int(list->vcType())}};
        if (auto* page = dynamic_cast<UserInfoIndexViewController*>(top))
            return QJsonObject{{"userType", page->mediaUserModel()->userType},
                               {"userId", page->mediaUserModel()->userId}};
        if (auto* look = dynamic_cast<UserLookViewController*>(top))
            return QJsonObject{{"indexCate", look->indexCate()},
                               {"userId", look->mediaUserModel()->userId},
                               {"userType", look->mediaUserModel()->userType},
                               {"isSelf", look->mediaUserModel()->isSelf}};
        auto* p = dynamic_cast<PlaceholderScreen*>(top);
        return p ? p->routedValues() : QJsonObject();
    }
    // Puts a finger down 120 points below the grid's top and moves it by `dy` in ten steps, 40
    // points at a time for 400. The test clock advances 16 ms per step so the drag takes time. The
    // finger stays down, which lets the caller look at the pulled grid; releaseGrid must follow.
    void dragGrid(UserCenterViewController& mine, double dy) {
        const QRectF r =
            mine.collectionView().convertRectTo(mine.collectionView().bounds(), nullptr);
        QPointF p(r.center().x(), r.top() + 120);
        window->sendTouch(TouchPhase::Began, p);
        for (int i = 1; i <= 10; ++i) {
            clock.clock.advance(16);
            window->sendTouch(TouchPhase::Moved, p + QPointF(0, dy * i / 10));
        }
    }
    // Lifts the finger where dragGrid left it, so `dy` must be the same value. The long settle
    // covers the grid's way back to rest.
    void releaseGrid(UserCenterViewController& mine, double dy) {
        const QRectF r =
            mine.collectionView().convertRectTo(mine.collectionView().bounds(), nullptr);
        window->sendTouch(TouchPhase::Ended, QPointF(r.center().x(), r.top() + 120 + dy));
        settle(1500);
    }
};

TEST_F(MineTabTest, SignsInOnLoadingAndAsksForProfileAndAdvertisingOnEveryAppearance) {
    UserCenterViewController& mine = showMine();
    EXPECT_EQ(requestsTo("/App/User/newLogin"), 1);
    auto user = VazAvaVud::defaultObj().userModel();
    // The token is taken away and put back below, so there has to be one from the login to begin
    // with.
    ASSERT_FALSE(user->token().isEmpty());
    struct Case {
        const char* name;
        bool token;
        int profiles; // profile requests the appearance adds
    };
    // The advertising is asked for with or without a token, but the profile needs one: the counts
    // rise by 1 and 0 in the first case and by 1 and 1 in the second.
    const Case cases[] = {{"without a token", false, 0}, {"with a token", true, 1}};
    const QString token = user->token();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user->setToken(c.token ? token : QString());
        const int ads = requestsTo("/App/UserInfo/backUserAd");
        const int profiles = requestsTo("/App/UserInfo/userInfo");
        // Opening the messages is just a way to leave the tab, so that popToMine makes it appear
        // again.
        mine.userCenterHeaderSysMsgBtnClick();
        settle(600);
        popToMine();
        EXPECT_EQ(requestsTo("/App/UserInfo/backUserAd"), ads + 1);
        EXPECT_EQ(requestsTo("/App/UserInfo/userInfo"), profiles + c.profiles);
    }
    EXPECT_EQ(requestsTo("/App/User/newLogin"), 1) << "the login belongs to loading only";
    EXPECT_EQ(mine.headerView().userNameLabel().text(), "用户" + user->token_id());
    EXPECT_EQ(mine.headerView().lookCount().text(), "0");
}

TEST_F(MineTabTest, NineItemsThePhoneItemFollowsABindingAndBlankItemsDoNothing) {
    UserCenterViewController& mine = showMine();
    // Item 4 is the phone item, whose title changes with a binding. The two empty titles fill the
    // third row of the three-column grid.
    const QStringList unbound = {"播放历史", "我的缓存", "意见反馈", "个人信息", "绑定手机",
                                 "投屏贴士", "关于我们", "",         ""};
    EXPECT_EQ(itemTitles(mine), unbound);
    auto cell = std::dynamic_pointer_cast<UserCenterItemCollectionViewCell>(
        mine.collectionView().cellForItemAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->centerTitleLabel().text(), "播放历史");
    EXPECT_FALSE(cell->centerImageView().image().isNull());
    EXPECT_EQ(cell->centerTitleLabel().textColor(), QColor("#333333"));
    // Three columns share 375 points less 2, so a cell is 373 / 3 ≈ 124.33 wide; the 125 to 100
    // shape then makes it about 99.47 high.
    const double w = (375 - 2) / 3.0;
    EXPECT_NEAR(cell->frame().width(), w, 0.01);
    EXPECT_NEAR(cell->frame().height(), w * 100 / 125, 0.01);
    auto footer = std::dynamic_pointer_cast<MyCollectionViewFooterView>(
        mine.collectionView().supplementaryView(kElementKindSectionFooter, 0));
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->titleLabel().text(), "Velmora影视1.3.9");
    EXPECT_EQ(footer->frame().height(), 58);
    // The demo strip is a GIF, which arrives apart from the still pictures the shot waits for.
    ImageView& strip = mine.headerView().adImageView();
    EXPECT_TRUE(waitFor([&] { return strip.animatedImage().isAnimated(); }));
    const QImage image = userShot("mine_tab");
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(mine.headerView().userNameLabel(), image)),
              100);
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(cell->centerTitleLabel(), image)), 50);
    EXPECT_GT(pixels::colourIn(image, pixels::frameOf(cell->centerImageView(), image),
                               QColor("#ffad43"), 40),
              30)
        << "the orange icon";
    const QRect drawn = pixels::frameOf(strip, image);
    // More than half of the strip must differ from white, which an empty or still unloaded view
    // would not reach.
    EXPECT_GT(pixels::inkIn(image, drawn, Qt::white), drawn.width() * drawn.height() / 2);

    for (int blank : {7, 8}) {
        tapItem(mine, blank);
        // The stack still holds the tab's root alone, so the tap opened nothing.
        EXPECT_EQ(selectedNav().viewControllers().size(), 1u) << "blank item " << blank;
    }

    tapItem(mine, 4);
    auto* bind =
        dynamic_cast<BindChangeTelDViewController*>(selectedNav().viewControllers().back().get());
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(bind->qztitle(), "绑定手机");
    EXPECT_TRUE(bind->hidesBottomBarWhenPushed());
    type(*bind->telLabel(), "13800000002");
    type(*bind->vercodeLabel(), kDemo);
    tapView(*bind->submitBtn());
    // The binding is complete once the user model carries the number. Going back before that would
    // rebuild the items from the unbound user.
    ASSERT_TRUE(
        waitFor([] { return VazAvaVud::defaultObj().userModel()->tel() == "13800000002"; }));
    popToMine();
    EXPECT_EQ(itemTitles(mine)[4], "更换手机");
    tapItem(mine, 4);
    // The screen is looked up again because the one `bind` pointed to was popped and may be gone.
    bind =
        dynamic_cast<BindChangeTelDViewController*>(selectedNav().viewControllers().back().get());
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(bind->qztitle(), "更换手机");
}

TEST_F(MineTabTest, EveryHeaderControlAndItemOpensItsScreen) {
    UserCenterViewController& mine = showMine();
    // Read after showMine, because the login made while the tab loads supplies the id.
    const QString tokenId = VazAvaVud::defaultObj().userModel()->token_id();
    UserCenterHeaderView& header = mine.headerView();
    struct Case {
        const char* name;
        std::function<void()> tap;
        const char* screen;
        QJsonObject values;
        const char* title;
        bool light = false; // the light navigation bar
    };
    // The cases name the tap, the screen it opens, the values handed to it, its title and its bar.
    // The taps refer to the header and grid of the tab's root, which stays in place while screens
    // come and go above it.
    const std::vector<Case> cases = {
        {"avatar: own page",
         [&] { tapView(header.userHeaderImageBtn()); },
         "UserInfoIndexViewController",
         {{"userType", "1"}, {"userId", tokenId}},
         "",
         true},
        {"gear: settings",
         [&] { tapView(header.setBtn()); },
         "SettingViewController",
         {},
         "",
         true},
        {"bell: messages", [&] { tapView(header.messageBtn()); }, "SysMsgViewController", {}, ""},
        {"follows",
         [&] { tapView(header.lookBtn()); },
         "UserLookViewController",
         {{"indexCate", "1"}, {"userId", tokenId}, {"userType", "1"}, {"isSelf", true}},
         "",
         true},
        {"favourites",
         [&] { tapView(header.colBtn()); },
         "CollectListViewController",
         {},
         "我的收藏"},
        {"uploads", [&] { tapView(header.uploadBtn()); }, "UserUploadViewController", {}, "", true},
        {"history",
         [&] { tapItem(mine, 0); },
         "MediaListViewController",
         {{"vcType", 0}},
         "播放历史"},
        {"downloads", [&] { tapItem(mine, 1); }, "MyCacheMediaHomeViewController", {}, ""},
        {"feedback", [&] { tapItem(mine, 2); }, "PlayFeedBackViewController", {}, ""},
        {"profile item: own page",
         [&] { tapItem(mine, 3); },
         "UserInfoIndexViewController",
         {{"userType", "1"}, {"userId", tokenId}},
         "",
         true},
        {"casting tips", [&] { tapItem(mine, 5); }, "LinkHelperViewController", {}, "", true},
        {"about", [&] { tapItem(mine, 6); }, "AbountViewController", {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.tap();
        settle(600);
        // One tap must push exactly one screen. A miss stops the test here, since the checks below
        // would otherwise look at the tab's root.
        ASSERT_EQ(selectedNav().viewControllers().size(), 2u);
        EXPECT_EQ(topName(), c.screen);
        auto* top =
            dynamic_cast<QRXBaseViewController*>(selectedNav().viewControllers().back().get());
        EXPECT_TRUE(top->hidesBottomBarWhenPushed());
        // Just the listed keys are compared, so a screen may be given more than the table names.
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            EXPECT_EQ(topValues().value(it.key()), it.value()) << it.key().toStdString();
        // An empty title in the table means the title is not checked for that screen, not that it
        // has to be empty.
        if (*c.title) {
            EXPECT_EQ(top->qztitle(), c.title);
        }
        EXPECT_EQ(top->whiteNav(), c.light);
        // Back at the root, the next case again starts from a stack of one.
        popToMine();
    }
}

TEST_F(MineTabTest, AdvertisingSwitchesInsetHeaderAndPictureWithoutReloadingTheGrid) {
    UserCenterViewController& mine = showMine();
    CollectionView& grid = mine.collectionView();
    UserCenterHeaderView& header = mine.headerView();
    ASSERT_TRUE(VazAvaVud::defaultObj().hasUserCenterAd()) << "the demo advertising is on";
    struct Case {
        const char* name;
        QJsonValue reply;
        double inset, headerHeight, picture;
    };
    // The picture is 54 points high and the header without it 187, so the header and inset are 187
    // + 0 = 187 or 187 + 54 = 241. The demo advertising is on at the start, so both cases bring a
    // change.
    const Case cases[] = {
        {"off", QJsonObject{{"is_ad", 0}, {"ad_info", QJsonObject()}}, 187, 187, 0},
        {"on, a PNG",
         QJsonObject{{"is_ad", 1},
                     {"ad_info", QJsonObject{{"ad_pic", "{base}/static/strip/mine.png"},
                                             {"type", 98},
                                             {"ad_url", "{base}/privacy"}}}},
         241, 241, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->replaceData("/App/UserInfo/backUserAd", c.reply);
        // Two signs of a reload are recorded: a new cell would raise the count, and a reused one
        // could put another object at the first item.
        const int cellsBefore = grid.cellsCreated();
        auto cellBefore = grid.cellForItemAtIndexPath({0, 0});
        VazAvaVud::defaultObj().getUserCenterAdInfo();
        drainRequests();
        settle(300);
        EXPECT_EQ(grid.contentInset().top, c.inset);
        // The header lies above the grid's content, at minus its own height, in the room the top
        // inset opens. Inset, position and height therefore have to change together.
        EXPECT_EQ(header.frame(), QRectF(0, -c.headerHeight, 375, c.headerHeight));
        EXPECT_EQ(header.adHeightConst(), c.picture);
        EXPECT_EQ(grid.cellsCreated(), cellsBefore);
        EXPECT_EQ(grid.cellForItemAtIndexPath({0, 0}), cellBefore) << "no grid reload";
        QImage still;
        if (c.picture == 0) {
            still = userShot("mine_tab_no_ad");
            // No strip: the header is light from top to bottom.
            const QRect top = pixels::frameOf(header, still);
            EXPECT_GT(pixels::lightIn(still, top, 225), top.width() * top.height() * 9 / 10);
            EXPECT_GT(pixels::darkIn(still, pixels::frameOf(header.userNameLabel(), still)), 100);
        }
        // The pull stops at -241 whatever the inset.
        dragGrid(mine, 400);
        // A 400-point drag goes well past the limit. Without the picture the grid rests at -187
        // and can be pulled 54 points further; with it the grid already rests at -241 and cannot
        // be pulled at all.
        EXPECT_GE(grid.contentOffset().y(), -241.0);
        EXPECT_NEAR(grid.contentOffset().y(), -241.0, 0.5);
        if (c.picture == 0) {
            // The name is drawn lower, where the pulled header puts it.
            const QImage pulled = userShot("mine_tab_pulled");
            // The name's frame is taken from the pulled header. Ink there shows that the name was
            // drawn at its new place, and the difference from the earlier shot shows that it was
            // not there before.
            const QRect name = pixels::frameOf(header.userNameLabel(), pulled);
            EXPECT_GT(pixels::darkIn(pulled, name), 100);
            EXPECT_GT(pixels::differIn(still, pulled, name), 100);
        }
        releaseGrid(mine, 400);
        // After the release the grid returns to the inset of the case, -187 or -241, and not to
        // the pull limit.
        EXPECT_NEAR(grid.contentOffset().y(), -c.inset, 0.5);
    }
    server->restoreData("/App/UserInfo/backUserAd");
}

TEST_F(MineTabTest, GifStripArrivesWithoutHoldingTheWindowAnimatesAndRoutes) {
    // The fault is set before the tab is shown because the strip is fetched while it loads. The
    // server then keeps the request open until releaseHeld.
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    server->setFault("/static/strip/usercenter.gif", hold);
    UserCenterViewController& mine = showMine();
    ImageView& strip = mine.headerView().adImageView();
    // The timing below means something only once the fetch has reached the server and is being
    // held.
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() >= 1; }));
    // The main queue keeps turning while the picture is held back.
    bool turned = false;
    kit::onMain([&] { turned = true; });
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(waitFor([&] { return turned; }));
    // A main queue held by the fetch would turn only at the picture's 30 s deadline. It turns in
    // under a millisecond, quiet and with every CPU busy: 5 s is thousands of times that and
    // far below the deadline.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(strip.isAnimating());

    // The picture may be asked for again (load and appearance each ask): fetches after the
    // release are answered too.
    server->clearFaults();
    server->releaseHeld();
    // isAnimated tells that a picture with several frames has arrived, isAnimating that the view
    // is playing it. The first is waited for and the second checked after a short settle.
    ASSERT_TRUE(waitFor([&] { return strip.animatedImage().isAnimated(); }));
    settle(100);
    EXPECT_TRUE(strip.isAnimating());
    const QImage image = userShot("mine_tab_ad");
    const QRect drawn = pixels::frameOf(strip, image);
    EXPECT_GT(pixels::inkIn(image, drawn, Qt::white), drawn.width() * drawn.height() / 2)
        << "the strip's picture";

    // Only a lower-case "gif" ending plays; "GIF" is a still of the image layer.
    server->replaceData(
        "/App/UserInfo/backUserAd",
        QJsonObject{{"is_ad", 1},
                    {"ad_info", QJsonObject{{"ad_pic", "{base}/static/strip/mine.GIF"},
                                            {"type", 98},
                                            {"ad_url", "{base}/privacy"}}}});
    VazAvaVud::defaultObj().getUserCenterAdInfo();
    drainRequests();
    settle(100);
    // The old GIF may still be in the view, so the wait asks for the new address as well as a
    // picture.
    ASSERT_TRUE(waitFor(
        [&] { return strip.imageURL().path().endsWith(".GIF") && !strip.image().isNull(); }));
    // Leaves time for an animation to start by mistake before its absence is checked.
    settle(500);
    EXPECT_FALSE(strip.isAnimating());
    server->restoreData("/App/UserInfo/backUserAd");
    // The demo advertising is fetched again, because the click below follows whatever reply came
    // last.
    VazAvaVud::defaultObj().getUserCenterAdInfo();
    drainRequests();

    mine.headerView().adClick();
    settle(600);
    EXPECT_EQ(topName(), "EventViewController") << "type 98 opens the address in the web page";
}

TEST_F(MineTabTest, CameraBadgeUploadsTheAvatarAndACancelSendsNothing) {
    UserCenterViewController& mine = showMine();
    // The chooser takes its answers from this list; an empty optional stands for the user
    // cancelling.
    chooser->answers.push_back(std::nullopt);
    tapView(mine.headerView().changeImageBtn());
    // After the first second the picker is up but the scripted answer has not yet closed it, so
    // its presentation can be checked. The second settle further down lets the answer arrive.
    settle(1000);
    ASSERT_NE(mine.imagePickVc(), nullptr);
    EXPECT_EQ(tabs().presentedViewController(), mine.imagePickVc());
    EXPECT_EQ(mine.imagePickVc()->modalTransitionStyle(), ModalTransitionStyle::CrossDissolve);
    settle(1000);
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_EQ(tabs().presentedViewController(), nullptr) << "a cancel closes the picker";
    EXPECT_EQ(requestsTo("/App/UserInfo/upload"), 0);

    // The photo is wider than high and of a single colour: the saved file must still come out
    // square, and its pixels keep the same colour however it is cropped or scaled.
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(QColor("#2a7ab8"));
    chooser->answers.push_back(photo);
    tapView(mine.headerView().changeImageBtn());
    settle(1000);
    settle(1000);
    EXPECT_EQ(tabs().presentedViewController(), nullptr);
    // The avatar change takes two requests: the picture is uploaded first, then its address is
    // sent to updataPic1. Waiting for the second one covers both.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/App/UserInfo/updataPic1") == 1; }));
    settle(1000);
    const QString saved = kit::AppPaths::library() + "/choose.png";
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(QImage(saved).size(), QSize(100, 100)) << "100 × 100 points at the screen's scale";
    // A copy of the log, so the iterator found in it stays valid whatever requests arrive later.
    const auto log = server->requestLog();
    auto upload = std::find_if(log.begin(), log.end(),
                               [](const auto& e) { return e.path == "/App/UserInfo/upload"; });
    ASSERT_NE(upload, log.end());
    QStringList fields;
    for (const auto& [k, v] : upload->form)
        fields << QString::fromStdString(k);
    EXPECT_TRUE(fields.contains("token") && fields.contains("token_id") && fields.contains("pic"));
    // The address sent as `pic` has to be one of the server's own upload addresses, which shows
    // that it was taken from the upload's reply.
    const QString pic = paramsOf("/App/UserInfo/updataPic1").front().value("pic").toString();
    EXPECT_TRUE(pic.startsWith(server->baseUrl() + "/static/upload/"));
    EXPECT_TRUE(waitFor([] { return toastText() == "头像上传成功"; }));
    EXPECT_EQ(VazAvaVud::defaultObj().userModel()->head_portrait(), pic);
    // The new picture has to be fetched and set before the button shows it, so its colour is
    // polled at one point away from the edge.
    ASSERT_TRUE(waitFor([&] {
        return mine.headerView().userHeaderImageBtn().currentBackgroundImage().pixelColor(20, 20) ==
               QColor("#2a7ab8");
    }));
    EXPECT_EQ(server->api().uploadedPicture(QUrl(pic).path()).isEmpty(), false);
}

// A profile reply asked for before the new avatar was confirmed describes the older record: it
// must not put the old picture back once "头像上传成功" has shown.
TEST_F(MineTabTest, AnOlderProfileReplyDoesNotPutTheOldAvatarBack) {
    UserCenterViewController& mine = showMine();
    // The address before the change, for the late reply to carry.
    const QString oldPic = VazAvaVud::defaultObj().userModel()->head_portrait();
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    server->setFault("/App/UserInfo/userInfo", hold);
    VazAvaVud::defaultObj().getUserInfo(); // as the tab asks each time it appears
    // The profile request must be at the server before the avatar changes, or it would not be the
    // older of the two.
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() >= 1; }));
    // The server's answer as it stood when asked.
    server->replaceData("/App/UserInfo/userInfo", QJsonObject{{"pic", oldPic}});

    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(QColor("#2a7ab8"));
    chooser->answers.push_back(photo);
    tapView(mine.headerView().changeImageBtn());
    settle(1000);
    settle(1000);
    ASSERT_TRUE(waitFor([] { return toastText() == "头像上传成功"; }));
    const QString pic = paramsOf("/App/UserInfo/updataPic1").front().value("pic").toString();
    // Compares the shown picture's colour, so the test notices the old avatar on screen even if
    // the model's address is right.
    auto showsNewPicture = [&] {
        return mine.headerView().userHeaderImageBtn().currentBackgroundImage().pixelColor(20, 20) ==
               QColor("#2a7ab8");
    };
    ASSERT_TRUE(waitFor(showsNewPicture));

    // The fault goes first, so that a new profile request is not held as well; then the old reply
    // is let through, after the new avatar has been confirmed.
    server->clearFaults();
    server->releaseHeld();
    drainRequests();
    // Gives the late reply time to do harm: an old picture put back would have to be fetched
    // before it showed.
    settle(500);
    EXPECT_EQ(VazAvaVud::defaultObj().userModel()->head_portrait(), pic);
    EXPECT_TRUE(showsNewPicture());
    server->restoreData("/App/UserInfo/userInfo");

    // A profile asked for afterwards is taken as the server sends it.
    VazAvaVud::defaultObj().getUserInfo();
    // With its own data restored, the server answers from its current record, which holds the new
    // picture. The guard against the late reply must not keep this newer one from being taken.
    drainRequests();
    settle(500);
    EXPECT_EQ(VazAvaVud::defaultObj().userModel()->head_portrait(), pic);
    EXPECT_TRUE(showsNewPicture());
}

} // namespace
} // namespace usertest
