// The panels in the thin play screen against the local backend, on the scripted player and the
// virtual clock: the more button in full screen, 30 minutes, the timer running out, the alert,
// and its exit leaving the screen; the comment action pushing the composer for the title; and a
// screenshot of the composer with a text.
#include "PlayerFixture.h"

#include "BackendServer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "net/NetConfig.h"
#include "player/AddMediaCommentViewController.h"
#include "player/MediaPlaySubViewController.h"
#include "player/VerSelectCollectionView.h"
#include "store/QRXDao.h"

#include <QJsonArray>
#include <QPlainTextEdit>

namespace playertest {
namespace {

class PlayScreenPanelsTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        backend = std::make_unique<backend::BackendServer>();
        ASSERT_GT(backend->start(0), 0);
        NetConfig::setFallbackHostOverride(backend->baseUrl());
        kit::Settings::standard().setValue("hostUrls", QJsonArray{backend->baseUrl()});
        store::QRXDao& dao = store::QRXDao::dao();
        dao.dbInit();
        dao.createPlayMediaTable();
    }
    void TearDown() override {
        kit::ui::Keyboard::endEditing();
        VazAvaVud::defaultObj().stopClosePlayTimer();
        if (screen)
            screen->goBack();
        screen.reset();
        kit::ui::ViewController::setRootViewController(*window, root);
        nav.reset();
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        window->setLandscape(false);
        PlayerTest::TearDown();
        backend->stop();
        NetConfig::setFallbackHostOverride(QString());
    }
    MediaPlaySubViewController& open(const QString& id) {
        screen = std::make_shared<MediaPlaySubViewController>();
        nav = std::make_shared<kit::ui::NavigationController>(root);
        kit::ui::ViewController::setRootViewController(*window, nav);
        screen->setMediaId(id);
        nav->pushViewController(screen, false);
        advance(0);
        return *screen;
    }
    static void tap(kit::ui::Button& button) {
        button.sendActions(kit::ui::ControlEvent::TouchUpInside);
    }

    std::unique_ptr<backend::BackendServer> backend;
    std::shared_ptr<kit::ui::NavigationController> nav;
    std::shared_ptr<MediaPlaySubViewController> screen;
};

TEST_F(PlayScreenPanelsTest, ThirtyMinutesFromTheMoreButtonRunOutAndTheAlertsExitLeaves) {
    MediaPlaySubViewController& s = open("1011");
    ASSERT_TRUE(waitForPlayers(1));
    kit::FakeMoviePlayer& p = last();
    p.setDuration(3600);
    p.becomeReady();
    MediaPlayerView& v = *s.playView();
    // The exit closes the screen; its view is still looked at afterwards.
    const kit::ui::ViewPtr keepView = v.sharedFromThis();
    tap(v.playMoreBtn()); // embedded: nothing
    EXPECT_FALSE(v.hasVerPlayOptionView());
    tap(v.fullBtn());
    advance(1000);
    ASSERT_FALSE(v.playMoreBtn().isHidden());
    tap(v.playMoreBtn());
    ASSERT_TRUE(v.hasVerPlayOptionView());
    VerSelectCollectionView& option = *v.verPlayOptionView();
    ASSERT_EQ(option.superview(), &v);
    tap(*option.buttonWithTag(VerSelectCollectionView::kThirtyMinutesTag));
    advance(100);
    EXPECT_EQ(option.superview(), nullptr);
    VazAvaVud& app = VazAvaVud::defaultObj();
    EXPECT_EQ(app.timeOption(), 3);
    EXPECT_GT(app.hasClosePlayerTime(), 1790);

    advance(1800 * 1000);
    ASSERT_NE(v.timeAlertView(), nullptr);
    EXPECT_TRUE(v.timeAlertView()->isShow());
    EXPECT_NE(v.timeAlertView()->superview(), nullptr);
    EXPECT_EQ(p.playbackState(), kit::MoviePlaybackState::Paused);
    EXPECT_EQ(app.timeOption(), 0);

    tap(v.timeAlertView()->exitBtn());
    advance(1000);
    EXPECT_FALSE(v.fullScreen());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_GE(p.shutdownCount, 1);
}

TEST_F(PlayScreenPanelsTest, TheCommentActionPausesAndPushesAComposerForTheTitle) {
    MediaPlaySubViewController& s = open("1011");
    ASSERT_TRUE(waitForPlayers(1));
    kit::FakeMoviePlayer& p = last();
    p.setDuration(3600);
    p.becomeReady();
    // The bar's message (the bar itself sends comments from its own box).
    ASSERT_TRUE(waitFor([&] { return s.model() != nullptr; }));
    s.MediaPlayControllerViewCommentBtnClick();
    advance(500);
    EXPECT_EQ(p.playbackState(), kit::MoviePlaybackState::Paused);
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    auto* composer =
        dynamic_cast<AddMediaCommentViewController*>(nav->viewControllers().back().get());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->vod_id(), "1011");

    // With a text and its count, for a person to look at.
    advance(100);
    QPlainTextEdit* editor = composer->textView().editor();
    ASSERT_NE(editor, nullptr);
    editor->insertPlainText(QStringLiteral("第二集开始精彩，演员演技在线，期待下一集！"));
    QCoreApplication::processEvents();
    EXPECT_EQ(composer->textCountLabel().text(), "21 / 170");
    // The editor floats over the field while it has the focus; the picture shows the field.
    kit::ui::Keyboard::endEditing();
    QCoreApplication::processEvents();
    const QImage shot = screenshot("comment_composer");
    // The comment in the text colour (the placeholder is lighter than the threshold), and the
    // count in grey.
    const QRect field = pixels::frameOf(composer->textView(), shot);
    EXPECT_GT(pixels::darkIn(shot, field, 128), field.width() * field.height() / 100)
        << "the typed comment is drawn in the field";
    const QRect count = pixels::frameOf(composer->textCountLabel(), shot);
    EXPECT_GT(pixels::darkIn(shot, count, 200), count.width() * count.height() / 100)
        << "the count is drawn";
}

} // namespace
} // namespace playertest
