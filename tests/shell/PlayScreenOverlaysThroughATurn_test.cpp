// The overlays the play screen shows over the whole window, through a turn of the device: the
// program's delegate launched as main, its local backend on 127.0.0.1, the real movie player,
// mouse clicks and turn keys sent to the window. 锦绣山河 plays upright; an overlay shows; the
// device turns to the right (812 × 375, full screen): the overlay is laid out for the turned
// window, its buttons in it, and its cancel closes it; then a tap shows the player's controls
// and a double tap pauses. Pictures of each turned overlay are kept for people to look at.
#include "PlayScreenShellFixture.h"

#include "app/ShareCustomView.h"
#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "player/MediaPlayHeaderView.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerTimeAlertView.h"
#include "player/MediaPlayerView.h"
#include "support/WaitFor.h"
#include "user/MediaPlayerBottomControl.h"
#include "util/QZTextView.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include <functional>

namespace {

using PlayScreenOverlaysTest = shelltest::PlayScreenShellTest;

// The window's overlay of type T, or null.
template <class T> T* overlayOf(kit::ui::Window& window) {
    for (const auto& sub : window.view()->subviews())
        if (auto* found = dynamic_cast<T*>(sub.get()))
            return found;
    return nullptr;
}

TEST_F(PlayScreenOverlaysTest, OverlaysAreLaidOutForTheTurnedWindowOrClosedByIt) {
    struct Case {
        const char* name;
        // Shows the overlay over the upright play screen; true once it shows.
        std::function<bool(MediaPlaySubViewController&)> show;
        // The button that closes it; null for an overlay of the upright screen only, which the
        // turn closes.
        std::function<kit::ui::Button*(MediaPlaySubViewController&)> cancel;
        // Whether the overlay is still on the window.
        std::function<bool(MediaPlaySubViewController&)> onWindow;
    };
    const auto sheet = [&] { return overlayOf<ShareCustomView>(shown()); };
    const auto timeAlert = [](MediaPlaySubViewController& s) {
        MediaPlayerTimeAlertView* alert = s.playView()->timeAlertView();
        return alert && alert->superview() ? alert : nullptr;
    };
    const Case cases[] = {
        {"share_sheet",
         [&](MediaPlaySubViewController& s) {
             click(s.mediaHeaderView()->shareBtn());
             return sheet() != nullptr;
         },
         [&](MediaPlaySubViewController&) { return &sheet()->cancelButton(); },
         [&](MediaPlaySubViewController&) { return sheet() != nullptr; }},
        {"sleep_timer_alert",
         [&](MediaPlaySubViewController& s) {
             // As the option panel's 30 minutes does, with the time almost up.
             VazAvaVud& app = VazAvaVud::defaultObj();
             app.setTimeOption(3);
             app.startClosePlayTimerWithTime(2);
             for (int i = 0; i < 20 && !timeAlert(s); ++i)
                 settle(1000);
             return timeAlert(s) != nullptr;
         },
         [&](MediaPlaySubViewController& s) { return &timeAlert(s)->continueBtn(); },
         [&](MediaPlaySubViewController& s) { return timeAlert(s) != nullptr; }},
        // The phone-binding sheet belongs to the upright screen's comment bar, which full
        // screen hides.
        {"phone_binding_sheet",
         [&](MediaPlaySubViewController& s) {
             click(middleOf(s.mediaCroView()->commentTextView()));
             return s.mediaCroView()->bootm() != nullptr;
         },
         nullptr,
         [&](MediaPlaySubViewController& s) {
             auto bound = s.mediaCroView()->bootm();
             return bound && bound->window();
         }},
    };

    MediaPlaySubViewController* s = openTitle();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(playsOn(*s));
    const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/shell";
    QDir().mkpath(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.show(*s)) << "the overlay shows";
        press(Qt::Key_Right);
        ASSERT_TRUE(s->fullScreen());
        ASSERT_EQ(shown().screenSize(), QSize(812, 375));
        shown().view()->layoutIfNeeded();
        const QImage turned = shown().renderImage(2);
        EXPECT_TRUE(turned.save(folder + "/turned_" + c.name + ".png"));

        if (!c.cancel) {
            EXPECT_FALSE(c.onWindow(*s)) << "the turn closes it";
        } else {
            ASSERT_TRUE(c.onWindow(*s)) << "it stays, for the turned window";
            kit::ui::Button* cancel = c.cancel(*s);
            const QRectF window(0, 0, 812, 375);
            const QRectF place = cancel->convertRectTo(cancel->bounds(), nullptr);
            EXPECT_TRUE(window.contains(place))
                << "its cancel lies in the window: " << place.x() << "," << place.y();
            // The picture shows it there: the cancel's white row, not the dimmed player.
            const QColor drawn = turned.pixelColor((place.center() * 2).toPoint());
            EXPECT_GT(drawn.lightness(), 200) << "the cancel is drawn where it lies";
            click(*cancel);
            EXPECT_FALSE(c.onWindow(*s)) << "its cancel closes it";
        }

        // The player answers: a tap on the picture (away from the buttons over its middle)
        // shows its controls, a double tap pauses.
        MediaPlayerView& player = *s->playView();
        // The first full screen shows the gestures' guide, which holds the picture until it
        // is closed.
        if (!player.firstTipView().isHidden())
            click(player.firstTipCloseBtn());
        ASSERT_TRUE(playsOn(*s));
        player.hiddenCrollerView();
        settle(1000);
        const QPointF picture =
            player.playView().convertPointTo(QPointF(player.playView().bounds().width() / 4,
                                                     player.playView().bounds().height() / 2),
                                             nullptr);
        click(picture);
        EXPECT_FALSE(player.crollerView().isHidden()) << "a tap shows the controls";
        for (int i = 0; i < 2; ++i) {
            QMouseEvent down(QEvent::MouseButtonPress, picture, picture, picture, Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&shown(), &down);
            QMouseEvent up(QEvent::MouseButtonRelease, picture, picture, picture, Qt::LeftButton,
                           Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&shown(), &up);
            settle(100);
        }
        settle(600);
        EXPECT_FALSE(player.player()->isPlaying()) << "a double tap pauses";

        // Upright again and playing, for the next overlay.
        press(Qt::Key_Up);
        ASSERT_FALSE(s->fullScreen());
        player.continueMedia();
    }
}

} // namespace
