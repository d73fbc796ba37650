// Turning the device with the window's keys while the play screen is on top: whatever the order
// of turns, locks and the full-screen button, the window and the play screen end every step in
// the same orientation (landscape exactly while the screen is in full screen).
#include "PlayScreenFixture.h"

#include "app/OrientationControl.h"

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

} // namespace
} // namespace playertest
