// Turning the device with the window's keys while the play screen is on top: whatever the order
// of turns, locks and the full-screen button, the window and the play screen end every step in
// the same orientation (landscape exactly while the screen is in full screen). A title pushed by a
// notification over a screen in full screen opens upright, and a turn upright lays out the whole
// of a screen, its list included.
#include "PlayScreenFixture.h"

#include "app/AppNotifications.h"
#include "app/OrientationControl.h"
#include "kit/core/NotificationCenter.h"

namespace playertest {
namespace {

namespace O = OrientationControl;

// One step of a sequence: a turn key, the player's lock button, or its full-screen button.
enum class Step { Left, Right, Up, Down, Lock, FullButton };

const char* nameOf(Step step) {
    switch (step) {
    case Step::Left:
        return "Ctrl+Left";
    case Step::Right:
        return "Ctrl+Right";
    case Step::Up:
        return "Ctrl+Up";
    case Step::Down:
        return "Ctrl+Down";
    case Step::Lock:
        return "lock button";
    case Step::FullButton:
        return "full-screen button";
    }
    return "";
}

class PlayScreenTurnsTest : public PlayScreenTest {
protected:
    void TearDown() override {
        O::setDeviceOrientation(O::Portrait);
        PlayScreenTest::TearDown();
    }

    void run(Step step, MediaPlaySubViewController& s) {
        MediaPlayerView& player = *s.playView();
        switch (step) {
        case Step::Left:
            return press(Qt::Key_Left);
        case Step::Right:
            return press(Qt::Key_Right);
        case Step::Up:
            return press(Qt::Key_Up);
        case Step::Down:
            return press(Qt::Key_Down);
        case Step::Lock:
            player.lockScreenBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
            break;
        case Step::FullButton:
            player.fullBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
            break;
        }
        advance(0);
    }

    // Under the player the screen shows the list with its bar: the content view fills the window
    // below the player, and the list, its header and the bar span it.
    void expectContentFillsUprightWindow(MediaPlaySubViewController& s, const QString& shot) {
        const auto g = MediaPlaySubViewController::geometry();
        ASSERT_EQ(QSizeF(g.W, g.H), QSizeF(375, 812));
        kit::ui::View& content = *s.contentView();
        EXPECT_EQ(content.convertRectTo(content.bounds(), nullptr),
                  QRectF(0, g.S + g.P, g.W, g.H - g.S - g.P));
        EXPECT_EQ(s.tableView()->frame().width(), g.W);
        EXPECT_EQ(s.tableView()->frame().bottom() + MediaPlaySubViewController::kBarHeight + g.B,
                  content.bounds().height());
        EXPECT_EQ(s.mediaCroView()->frame().width(), g.W);
        EXPECT_EQ(s.mediaHeaderView()->frame().width(), g.W);
        // The title's header right under the player and the comment bar at the bottom are
        // white, not the black of the screen behind them.
        const QImage image = screenshot(shot);
        for (const QRectF& band : {QRectF(0, g.S + g.P, g.W, 60),
                                   QRectF(0, g.H - g.B - MediaPlaySubViewController::kBarHeight,
                                          g.W, MediaPlaySubViewController::kBarHeight)}) {
            const QRect px = pixels::inPixels(band, image);
            EXPECT_GT(pixels::lightIn(image, px), pixels::areaOf(px) / 2)
                << "black at y " << band.y();
        }
    }
};

TEST_F(PlayScreenTurnsTest, WindowAndPlayScreenAgreeAfterEveryTurn) {
    window->setKeyHook(O::handleTurnKey);
    MediaPlaySubViewController& s = openLoaded("1011");
    using S = Step;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool endsFull;
    } cases[] = {
        {"unlocked, then upright again", {S::Left, S::Lock, S::Up, S::Lock, S::Up}, false},
        {"upright twice after the unlock", {S::Left, S::Lock, S::Up, S::Lock, S::Up, S::Up}, false},
        {"unlocked, then landscape again", {S::Left, S::Lock, S::Up, S::Lock, S::Left}, true},
        {"locked to the other side", {S::Right, S::Lock, S::Left, S::Lock, S::Left}, true},
        {"face up while locked", {S::Left, S::Lock, S::Down, S::Lock, S::Up}, false},
        {"button, then upright while locked",
         {S::FullButton, S::Lock, S::Up, S::Lock, S::Up},
         false},
        {"plain turns", {S::Left, S::Right, S::Down, S::Up, S::Right}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(s.fullScreen());
        ASSERT_FALSE(window->isLandscape());
        for (Step step : c.steps) {
            SCOPED_TRACE(nameOf(step));
            run(step, s);
            expectAgreement(s);
        }
        EXPECT_EQ(s.fullScreen(), c.endsFull);
        // Back to the start: upright, out of full screen, unlocked.
        if (s.playView()->isLockScreen())
            run(S::Lock, s);
        run(S::Up, s);
        expectAgreement(s);
    }
    window->setKeyHook({});
}

// A push payload for a title while a play screen is in full screen: the new screen opens in the
// upright window, laid out for it, and stays so through turns. A screen that did open in the
// landscape window is laid out whole by the turn upright.
TEST_F(PlayScreenTurnsTest, APushFromFullScreenOpensUprightAndTurnsLayOutTheWholeScreen) {
    window->setKeyHook(O::handleTurnKey);
    VazAvaVud& app = VazAvaVud::defaultObj();
    MediaPlaySubViewController& first = openLoaded("1011");
    press(Qt::Key_Left);
    ASSERT_TRUE(first.fullScreen());
    std::size_t earlier = players.size();
    // What an opened notification does: the payload, then the notice the screens act on.
    app.setRemoteData(QJsonObject{{"type", 1}, {"vod_id", "1010"}});
    kit::NotificationCenter::defaultCenter().post(AppNotification::remotentfreceive);
    advance(1000);
    auto* pushed = dynamic_cast<MediaPlaySubViewController*>(nav->topViewController());
    ASSERT_TRUE(pushed && pushed != &first);
    finishLoading(*pushed, earlier);
    EXPECT_EQ(pushed->mediaId(), "1010");
    EXPECT_EQ(window->screenSize(), QSize(375, 812));
    expectAgreement(*pushed);
    expectContentFillsUprightWindow(*pushed, QStringLiteral("turns-pushed-over-full"));
    press(Qt::Key_Right);
    expectAgreement(*pushed);
    press(Qt::Key_Up);
    expectAgreement(*pushed);
    expectContentFillsUprightWindow(*pushed, QStringLiteral("turns-pushed-then-upright"));

    // A play screen that loads in the landscape window (pushed straight onto the stack over one
    // in full screen): turning upright lays out its content and list too.
    press(Qt::Key_Left);
    ASSERT_TRUE(pushed->fullScreen());
    earlier = players.size();
    auto built = std::make_shared<MediaPlaySubViewController>();
    built->setMediaId(QStringLiteral("1003"));
    nav->pushViewController(built, false);
    finishLoading(*built, earlier);
    ASSERT_TRUE(window->isLandscape());
    press(Qt::Key_Up);
    ASSERT_FALSE(window->isLandscape());
    expectContentFillsUprightWindow(*built, QStringLiteral("turns-built-landscape-upright"));
    screen = built;
    window->setKeyHook({});
}

} // namespace
} // namespace playertest
