// The player view's touch gestures: the single and double tap on the video, the touch filter
// that leaves buttons and sliders their own touches, and the swipes the view reads in its own
// touch handlers: horizontal seeks (on lift only), vertical changes the volume on the right half
// and the brightness on the left.
#include "player/MediaPlayerView.h"

#include "app/VazAvaVud.h"
#include "kit/core/Timer.h"
#include "kit/media/MoviePlayer.h"
#include "kit/ui/Button.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "player/MediaPlayerDelegate.h"
#include "player/PlayerScreenState.h"
#include "player/VerticalProgressView.h"
#include "util/UIView.h"

#include <cmath>

namespace {
constexpr double kDecision = 30; // points before a swipe picks its direction
} // namespace

void MediaPlayerView::initPanGesture() {
    m_oneceTap =
        std::make_shared<kit::ui::TapGestureRecognizer>([this](kit::ui::GestureRecognizer& g) {
            if (g.state() == kit::ui::GestureState::Recognized)
                onceTapAction();
        });
    m_oneceTap->setNumberOfTapsRequired(1);
    m_oneceTap->setDelegate(this);
    m_oneceTap->attach(*m_playView);
    // The single tap does not wait for the double tap: a double tap also gives two single taps.
    m_doubleTap =
        std::make_shared<kit::ui::TapGestureRecognizer>([this](kit::ui::GestureRecognizer& g) {
            if (g.state() == kit::ui::GestureState::Recognized)
                doubleTapAction();
        });
    m_doubleTap->setNumberOfTapsRequired(2);
    m_doubleTap->setDelegate(this);
    m_doubleTap->attach(*m_playView);
    // The casting overlay's own drag (MediaPlayerViewCasting.cpp).
    m_linkPan = std::make_shared<kit::ui::PanGestureRecognizer>(
        [this](kit::ui::GestureRecognizer&) { linkPanAction(); });
    m_linkPan->setDelegate(this);
    m_linkPan->attach(*m_lblinkSubView);
}

bool MediaPlayerView::gestureRecognizerShouldReceiveTouch(kit::ui::GestureRecognizer& recognizer,
                                                          const kit::ui::Touch& touch) {
    const auto hit = touch.view.lock();
    if (dynamic_cast<QZSlider*>(hit.get()) || dynamic_cast<kit::ui::Button*>(hit.get()))
        return false;
    if (&recognizer == m_oneceTap.get() || &recognizer == m_doubleTap.get())
        return tapsAct();
    return true;
}

bool MediaPlayerView::tapsAct() const {
    // Read from the pause advertising itself, not set as it shows: every way it goes (closed,
    // replaced with a chosen episode's, removed with its title) gives the taps back.
    return m_enableTapGesture && !PlayerScreenState::pauseAdShows(*this);
}

bool MediaPlayerView::gesturesAllowed(bool cancelling) const {
    const VazAvaVud& app = VazAvaVud::defaultObj();
    if (UIView::isDisplayedInScreen(*m_centerReplaySUbview) || recordViewOnScreen() ||
        app.mediaIslinking() || PlayerScreenState::pauseAdShows(*this) ||
        (PlayerScreenState::preRollShows(*this) && !m_isLocal))
        return false;
    if (cancelling)
        return true;
    return !m_isLockScreen && m_firstTipView->isHidden();
}

void MediaPlayerView::touchesBegan(const kit::ui::Touch& touch) {
    View::touchesBegan(touch);
    if (!gesturesAllowed(false))
        return;
    m_startPoint = touch.locationIn(m_playView.get());
    const double duration = m_player ? m_player->duration() : 0;
    m_startVideoRate = duration > 0 ? m_player->currentPlaybackTime() / duration : 0;
    m_startBrightRate = kit::ui::Screen::brightness();
    m_startVolumeRate = m_curVolume;
    m_direction = 2;
}

void MediaPlayerView::touchesMoved(const kit::ui::Touch& touch) {
    if (!gesturesAllowed(false))
        return;
    const QPointF at = touch.locationIn(m_playView.get());
    const double dx = at.x() - m_startPoint.x();
    const double dy = at.y() - m_startPoint.y();
    const QRectF screen = kit::ui::Screen::mainBounds();
    if (m_direction == 2) {
        if (dx >= kDecision || dx <= -kDecision) {
            m_direction = 0;
            // Without a duration the swipe has no target: no preview either.
            if (m_player && m_player->duration() > 0) {
                m_playCenterView->setHidden(true);
                hiddenCenterProgress(false, 0);
                m_crollerView->setHidden(true);
            }
        } else if (dy >= kDecision || dy <= -kDecision) {
            m_direction = 1;
        }
    }
    if (m_direction == 1) {
        const double factor = m_fullScreen ? 1 / screen.height() : 27 / (16 * screen.width());
        const double change = -dy * factor;
        if (m_startPoint.x() >= screen.width() / 2) {
            m_curVolume = m_startVolumeRate + change;
            if (m_delegate)
                m_delegate->mediaPlayerViewVolumeChanged(m_curVolume);
        } else {
            kit::ui::Screen::setBrightness(m_startBrightRate + change);
            if (m_brightVerProgressView->isHidden())
                m_brightVerProgressView->setHidden(false);
            m_brightVerProgressView->setProgressValue(kit::ui::Screen::brightness());
            if (m_brightHide)
                m_brightHide->cancel();
            m_brightHide = afterOnMain(
                200, [this] { hiddenBrightSubView(); }, false);
        }
    } else if (m_direction == 0) {
        const double duration = m_player ? m_player->duration() : 0;
        if (!(duration > 0))
            return;
        const double fraction = std::min(1.0, m_startVideoRate + dx / screen.width() / 3);
        m_endVideoTime = fraction < 0 ? 0 : std::uint64_t(duration * fraction);
        hiddenCenterProgress(false, fraction);
        m_crollerView->setHidden(true);
    }
}

void MediaPlayerView::touchesEnded(const kit::ui::Touch& touch) {
    View::touchesEnded(touch);
    if (!gesturesAllowed(false) || m_direction != 0)
        return;
    if (m_player && m_player->duration() > 0)
        m_player->setCurrentPlaybackTime(double(m_endVideoTime));
    hiddenCenterProgress(true, 0);
}

void MediaPlayerView::touchesCancelled(const kit::ui::Touch& touch) {
    View::touchesCancelled(touch);
    if (!gesturesAllowed(true) || m_direction != 0)
        return;
    hiddenCenterProgress(true, 0);
    if (m_endVideoTime != 0 && m_player && m_player->duration() > 0)
        m_player->setCurrentPlaybackTime(double(m_endVideoTime));
}
