// My uploads, the avatar chooser and the nickname screen against the local backend: paging and
// the application panel; choosing and saving an avatar; a routed nickname screen and what it
// sends and stores.
#include "PeopleFixture.h"
#include "support/Pixels.h"

#include "BackendServer.h"
#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/TextField.h"
#include "model/UserModel.h"
#include "user/ChangeNickNameViewController.h"
#include "user/UploadApplyUIview.h"
#include "user/UserHeaderListViewController.h"
#include "user/UserUploadViewController.h"
#include "util/UIColor.h"

namespace {

using namespace kit::ui;
using usertest::PeopleTest;

// Opens each screen on the navigation stack, works it with taps, moves time on with advance() and
// lets replies arrive through settleRequests() or drainRequests(). Results are then read from the
// screen's own state, from the parameters the local server received and, for appearance, from
// pixels of a userShot() picture. The signed-in user in model::UserModel::current() is shared by
// the screens and the checks. Toasts are read before the requests are settled, and leaving the
// screen is checked after.
class AccountScreensTest : public PeopleTest {};

TEST_F(AccountScreensTest, MyUploadsPageByThirtyAndTheUploadButtonSlidesThePanelInAndOut) {
    auto screen = open(std::make_shared<UserUploadViewController>());
    EXPECT_EQ(screen->qztitle(), "我的上传");
    EXPECT_EQ(screen->dataArray().size(), 30u);
    EXPECT_TRUE(screen->noDataLabel().isHidden());
    CollectionView& grid = screen->collectionView();
    for (int pull = 0; pull < 2; ++pull) {
        // The content grows with each page, so it is laid out again before its height is used.
        grid.layoutIfNeeded();
        // Content height plus footer height minus the visible height is the offset at which the
        // footer's bottom edge meets the bottom of the grid.
        grid.setContentOffset(QPointF(0, grid.contentSize().height() + LoadMoreFooter::kHeight -
                                             grid.bounds().height()));
        settleRequests();
    }
    // At 30 to a page, 35 uploads come as 30, then 5, then an empty third page. The short second
    // page does not end the paging, which is why page "3" is asked for below.
    EXPECT_EQ(screen->dataArray().size(), 35u);
    EXPECT_EQ(screen->footer().state(), LoadMoreFooter::State::NoMoreData);
    QStringList pages;
    for (const QJsonObject& p : paramsOf("/App/UserInfo/myInfo")) {
        // toString() gives an empty string for a JSON number, so this list also proves that the
        // page is sent as text.
        pages << p.value("page").toString();
        EXPECT_EQ(p.value("user_id").toString(), me());
        EXPECT_EQ(p.value("user_type"), "1");
    }
    EXPECT_EQ(pages, (QStringList{"1", "2", "3"}));
    // Back to the top, so that item 0 has a cell to tap; the cell is dereferenced without a check.
    grid.setContentOffset(QPointF(0, -44));
    advance(400);

    // The same poster opens its title again after a visit to the play screen.
    for (int visit = 0; visit < 2; ++visit) {
        // The cell is looked up anew on each visit and not kept across the push and pop.
        grid.layoutIfNeeded();
        tapView(*grid.cellForItemAtIndexPath({0, 0}));
        advance(600);
        ASSERT_NE(top(), screen.get()) << visit;
        nav->popViewControllerAnimated(false);
        advance(400);
    }

    tapView(screen->uploadBtn());
    auto panel = screen->applyView();
    ASSERT_NE(panel, nullptr);
    // 150 ms falls within the slide, so presentationCenter() gives the position being drawn. As y
    // grows downwards, less than 406 on the way in and more than 406 on the way out show one
    // movement from top to bottom.
    advance(150);
    EXPECT_LT(panel->presentationCenter().y(), 406) << "it comes from above";
    advance(400);
    EXPECT_EQ(panel->frame().topLeft(), QPointF(0, 0));
    EXPECT_EQ(panel->backgroundColor(), UIColor::hexString("000000", 0.4));
    EXPECT_EQ(panel->cacelApplyBtn().borderColor(), UIColor::hexString("FEAD42"));
    const QImage dimmed = userShot("uploads_panel");
    EXPECT_GT(pixels::colourIn(dimmed, pixels::frameOf(panel->cacelApplyBtn(), dimmed),
                               UIColor::hexString("FEAD42"), 40),
              100)
        << "the orange outline and title";
    tapView(panel->cacelApplyBtn());
    advance(150);
    EXPECT_GT(panel->presentationCenter().y(), 406) << "it leaves downwards";
    advance(400);
    // Having no superview shows that the panel was really removed and not merely moved out of
    // sight.
    EXPECT_EQ(panel->superview(), nullptr);
    const QImage image = userShot("uploads");
    // The panel darkened the posters around its box; they are bright again once it left.
    const QRect poster = pixels::frameOf(*grid.cellForItemAtIndexPath({0, 6}), image);
    // More than half of the poster's pixels must differ between the two pictures, so a few changed
    // edge pixels cannot pass for the dimming.
    EXPECT_GT(pixels::differIn(dimmed, image, poster), poster.width() * poster.height() / 2);
    EXPECT_GT(pixels::inkIn(image, poster, Qt::white), poster.width() * poster.height() / 2);
    // qGray() reduces each centre pixel to one brightness, which must be lower under the panel
    // than after it left.
    EXPECT_LT(qGray(pixels::centreOf(*grid.cellForItemAtIndexPath({0, 6}), dimmed).rgb()),
              qGray(pixels::centreOf(*grid.cellForItemAtIndexPath({0, 6}), image).rgb()));
}

TEST_F(AccountScreensTest, TheAvatarChooserSendsTheLastChoiceAndTheProfileShowsIt) {
    auto chooser = open(std::make_shared<UserHeaderListViewController>());
    ASSERT_EQ(chooser->dataArray().size(), 6);
    // Nothing is chosen yet, so there is nothing to save.
    EXPECT_FALSE(chooser->submitBtn().isEnabled());
    CollectionView& grid = chooser->collectionView();
    grid.layoutIfNeeded();
    tapView(*grid.cellForItemAtIndexPath({0, 1}));
    // The second tap must replace the first choice. Items count from 0, so item 4 carries id "5",
    // the id expected again in the saved parameters and in the avatar's address.
    tapView(*grid.cellForItemAtIndexPath({0, 4}));
    EXPECT_EQ(chooser->picId(), "5");
    EXPECT_TRUE(chooser->submitBtn().isEnabled());
    advance(400);
    const QImage image = userShot("avatar_chooser");
    // Only the last choice is outlined in orange.
    const auto orangeIn = [&](int item) {
        return pixels::colourIn(image,
                                pixels::frameOf(*grid.cellForItemAtIndexPath({0, item}), image),
                                QColor("#ffad43"), 40);
    };
    EXPECT_GT(orangeIn(4), 200);
    EXPECT_EQ(orangeIn(1), 0);

    // A failed save: the button reads "保存中..." only while the request runs.
    backend::Fault refuse{backend::Fault::Kind::Code, 500, "保存失败"};
    // The 300 ms delay keeps the request open long enough to check the button's title and tap it
    // again.
    refuse.delayMs = 300;
    // Only the first save is refused; the retry further down gets through without clearing the
    // fault.
    refuse.times = 1;
    server->setFault("/App/UserInfo/newUpdatePic", refuse);
    tapView(chooser->submitBtn());
    EXPECT_EQ(chooser->submitBtn().currentTitle(), "保存中...");
    // This tap falls while the first save is running and must not send a second one.
    tapView(chooser->submitBtn());
    settleRequests();
    EXPECT_EQ(paramsOf("/App/UserInfo/newUpdatePic").size(), 1u) << "one save at a time";
    EXPECT_EQ(chooser->submitBtn().currentTitle(), "确定");
    // A refused save leaves the chooser open with its choice intact, so the retry needs no new
    // selection.
    EXPECT_EQ(top(), chooser.get());

    tapView(chooser->submitBtn());
    drainRequests();
    EXPECT_EQ(toastText(), "操作成功");
    settleRequests();
    const auto saves = paramsOf("/App/UserInfo/newUpdatePic");
    // The refused save and the successful one; the assertion also guards back() below.
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves.back(), (QJsonObject{{"id", "5"}}));
    EXPECT_NE(top(), chooser.get());
    // The profile is asked of the server directly, so this checks the stored record and not the
    // screen's copy.
    EXPECT_EQ(api("/App/UserInfo/userInfo", {}).value("pic").toString(),
              server->baseUrl() + "/static/avatar/5.png");
}

TEST_F(AccountScreensTest, TheRoutedNicknameScreenSendsTheNameAsTypedAndStoresIt) {
    // The route names the screen in vcname and one property with its value in kvcpath and
    // kvcvalue; the check of vcTitle() below shows that the value reached the new screen.
    VazAvaVud::defaultObj().selectedIndexWithData(
        {{"type", 2},
         {"ios_router", QJsonObject{{"vcname", "ChangeNickNameViewController"},
                                    {"kvcpath", "vcTitle"},
                                    {"kvcvalue", "改个名字"},
                                    {"hiddenwhenpush", 1}}}});
    advance(1000);
    auto* screen = dynamic_cast<ChangeNickNameViewController*>(top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->vcTitle(), "改个名字");
    EXPECT_EQ(screen->qztitle(), "改个名字");
    EXPECT_EQ(screen->rightBtn().currentTitle(), "完成");
    TextField& field = screen->inputTextFiled();
    EXPECT_EQ(field.text(), model::UserModel::current()->userName());
    EXPECT_TRUE(field.isEditing());
    Keyboard::endEditing(); // the window's editor is not part of the picture
    const QImage image = userShot("nickname");
    // The fixture's user has no name yet: the white field shows its grey placeholder.
    const QRect shown = pixels::frameOf(field, image);
    // The three pixel checks work together: over half the field is nearly white, some pixels are
    // darker than 230, and none is darker than 100. Real text in a dark colour would break the
    // last one.
    EXPECT_GT(pixels::lightIn(image, shown, 250), shown.width() * shown.height() / 2);
    EXPECT_GT(pixels::darkIn(image, shown, 230), 100);
    EXPECT_EQ(pixels::darkIn(image, shown, 100), 0);

    field.setText("");
    // The handler is called directly with an empty name, and no request may follow.
    screen->rightBtnClick(screen->rightBtn());
    settleRequests();
    EXPECT_EQ(sent("/App/UserInfo/updateName1"), 0);

    // Three spaces are not an empty name: they are neither refused nor trimmed, and arrive
    // unchanged at the server and in the user model.
    field.setText("   ");
    tapView(screen->rightBtn());
    drainRequests();
    EXPECT_EQ(toastText(), "昵称修改成功");
    settleRequests();
    ASSERT_EQ(sent("/App/UserInfo/updateName1"), 1);
    EXPECT_EQ(paramsOf("/App/UserInfo/updateName1")[0].value("username"), "   ");
    EXPECT_EQ(model::UserModel::current()->userName(), "   ");
    // After the pop the raw pointer may no longer point at a living screen, so it is only compared
    // and not dereferenced.
    EXPECT_NE(top(), screen);
    EXPECT_EQ(api("/App/UserInfo/userInfo", {}).value("username"), "   ");
}

// A profile reply asked for before the new name was stored describes the older record: it must
// not put the old name back.
TEST_F(AccountScreensTest, AnOlderProfileReplyDoesNotPutTheOldNicknameBack) {
    auto screen = open(std::make_shared<ChangeNickNameViewController>());
    const QString oldName = model::UserModel::current()->userName();
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    server->setFault("/App/UserInfo/userInfo", hold);
    VazAvaVud::defaultObj().getUserInfo();
    // The profile request must have reached the server before the rename starts, or it would not
    // be the older of the two.
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() >= 1; }));
    // The server's answer as it stood when asked.
    server->replaceData("/App/UserInfo/userInfo", QJsonObject{{"username", oldName}});

    screen->inputTextFiled().setText("新名字");
    tapView(screen->rightBtn());
    ASSERT_TRUE(waitFor([] { return toastText() == "昵称修改成功"; }));
    // The new name is in the model while the profile reply is still held; the same check after the
    // release shows that the late reply did not undo it.
    EXPECT_EQ(model::UserModel::current()->userName(), "新名字");

    // The fault goes first, so that a profile request made from here on is not held in its turn.
    server->clearFaults();
    server->releaseHeld();
    settleRequests();
    EXPECT_EQ(model::UserModel::current()->userName(), "新名字");
    server->restoreData("/App/UserInfo/userInfo");
}

} // namespace
