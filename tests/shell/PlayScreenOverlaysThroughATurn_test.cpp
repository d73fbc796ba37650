// The overlays the play screen shows over the whole window, through a turn of the device: the
// program's delegate launched as main, its local backend on 127.0.0.1, the real movie player,
// mouse clicks and turn keys sent to the window. 锦绣山河 plays upright; an overlay shows; the
// device turns to the right (812 × 375, full screen): the overlay is laid out for the turned
// window, its buttons in it, and its cancel closes it; then a tap shows the player's controls
// and a double tap pauses. Pictures of each turned overlay are kept for people to look at. A
// toast shown in full screen lies centred in the window through a turn upright and back.
#include "PlayScreenShellFixture.h"

#include "app/ShareCustomView.h"
#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Toast.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "player/MediaPlayHeaderView.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerTimeAlertView.h"
#include "player/MediaPlayerView.h"
#include "player/verPlaySpeedOptionView.h"
#include "support/WaitFor.h"
#include "user/MediaPlayerBottomControl.h"
#include "util/QZTextView.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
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

// 1.25倍速播放, chosen on the full-screen speed panel, then the window turned upright and to the
// right again while it shows: each time the toast lies whole and centred in the turned window,
// and the picture shows its box there.
TEST_F(PlayScreenOverlaysTest, AToastLiesCentredInTheWindowThroughTurns) {
    MediaPlaySubViewController* s = openTitle();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(playsOn(*s));
    press(Qt::Key_Right);
    ASSERT_TRUE(s->fullScreen());
    MediaPlayerView& player = *s->playView();
    if (!player.firstTipView().isHidden())
        click(player.firstTipCloseBtn());
    if (player.crollerView().isHidden())
        click(player.playView().convertPointTo(QPointF(player.playView().bounds().width() / 4,
                                                       player.playView().bounds().height() / 2),
                                               nullptr));
    click(player.playSpeedBtn());
    ASSERT_NE(player.verSpeedView(), nullptr);
    kit::ui::Button* faster =
        player.verSpeedView()->buttonWithTag(verPlaySpeedOptionView::kFirstTag + 1);
    ASSERT_NE(faster, nullptr);
    click(*faster);
    kit::ui::View* toast = kit::ui::Toast::current();
    ASSERT_NE(toast, nullptr);
    ASSERT_FALSE(toast->subviews().empty());
    auto* label = dynamic_cast<kit::ui::Label*>(toast->subviews().front().get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("1.25倍速播放"));

    // The toast lasts a little over two seconds: each turn is given 0.5 s to settle.
    for (const int key : {Qt::Key_Up, Qt::Key_Right}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(&shown(), &event);
        settle(500);
        SCOPED_TRACE(key == Qt::Key_Up ? "upright" : "turned right");
        ASSERT_EQ(shown().screenSize(), key == Qt::Key_Up ? QSize(375, 812) : QSize(812, 375));
        ASSERT_EQ(kit::ui::Toast::current(), toast) << "the same toast still shows";
        shown().view()->layoutIfNeeded();
        const QRectF window(QPointF(0, 0), QSizeF(shown().screenSize()));
        const QRectF place = toast->convertRectTo(toast->bounds(), nullptr);
        EXPECT_TRUE(window.contains(place))
            << "it lies in the window: " << place.x() << "," << place.y() << " " << place.width()
            << "x" << place.height();
        EXPECT_NEAR(place.center().x(), window.center().x(), 0.5);
        EXPECT_NEAR(place.center().y(), window.center().y(), 0.5);
        // Inside the box, left of its text: the box's dark grey, over the light page upright.
        const QImage picture = shown().renderImage(2);
        const QPointF inBox(place.left() + 4, place.center().y());
        EXPECT_LT(picture.pixelColor((inBox * 2).toPoint()).lightness(), 80)
            << "the box is drawn where it lies";
    }
}

} // namespace
