// The play screen's in-player advertising: the pre-roll before each episode (it holds playback
// until it ends), the pause advertisement while the user has paused, their layout for full
// screen, and what a tap on either opens. Nothing is shown for a downloaded copy.
#include "player/MediaPlaySubViewController.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Screen.h"
#include "model/MediaModel.h"
#include "player/MediaPlayerView.h"
#include "promo/MediaAdModel.h"
#include "util/Tools.h"

namespace {

// Both sizes are centred in the player. In portrait, a player 390 wide and 220 high puts the view
// at x = (390 - 210) / 2 = 90 and y = (220 - 131) / 2 = 44.5.
constexpr double kPauseW = 210, kPauseH = 131;         // in the portrait player
constexpr double kPauseFullW = 377, kPauseFullH = 233; // in full screen

} // namespace

// Builds a fresh pre-roll on top of the player and marks it as showing, both on the title and in
// the application object. Both marks are taken back in mediaPlayingAdSubviewDissmiss when it ends;
// removeAdView clears the application's mark when the view is taken down early.
void MediaPlaySubViewController::insertAdView() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (isOffline() || !app.hasFullAd() || !m_playerView)
        return;
    // A pre-roll left from the previous episode is taken down first, so two never lie over each
    // other.
    if (m_adFullSubview)
        m_adFullSubview->removeFromSuperview();
    const Geometry g = geometry();
    // In full screen the view takes the size of the whole screen; in portrait it takes only the
    // player's area, g.W by g.P.
    const QRectF frame = m_fullScreen ? QRectF(QPointF(0, 0), kit::ui::Screen::mainBounds().size())
                                      : QRectF(0, 0, g.W, g.P);
    m_adFullSubview = MediaPlayingAdSubview::initWithFrame(
        frame, PlayAdvertising::modelFromEntry(app.fullAdData(), MediaAdModel::FullImage));
    m_adFullSubview->screenisFull(m_fullScreen);
    m_adFullSubview->setDelegate(
        std::static_pointer_cast<MediaPlayingAdSubviewDelegate>(weakSelf().lock()));
    m_playerView->addSubview(m_adFullSubview);
    if (m_model)
        m_model->isHavePlayingAd = true;
    app.setFullAdShowing(true);
    auto weak = weakSelf();
    // The loading view is hidden a second after the pre-roll was added. The player is looked up
    // again at that moment, because the screen may have closed or dropped it by then.
    kit::OneShot::after(1000, kit::mainQueue(), [weak] {
        if (auto self = weak.lock(); self && self->m_playView)
            self->m_playView->setHiddenFullLoadingView(true);
    });
}

// Prepares the pause advertisement but leaves it hidden; showCenterAdVew reveals and hides it as
// playback pauses and continues. An earlier view is replaced, so the entry shown is the one the
// application holds now.
void MediaPlaySubViewController::insertCenterAdView() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (isOffline() || !app.hasCenterAd() || !m_playerView)
        return;
    if (m_adCenterSubview) {
        // The one shown for the pause goes with it (an episode chosen while paused plays).
        if (!m_adCenterSubview->isHidden())
            app.setCenterAdShowing(false);
        m_adCenterSubview->removeFromSuperview();
    }
    const Geometry g = geometry();
    // The full-screen frame starts at 0, 0 only to give the size; setCenter below moves it to the
    // middle of the player.
    const QRectF frame = m_fullScreen
                             ? QRectF(0, 0, kPauseFullW, kPauseFullH)
                             : QRectF((g.W - kPauseW) / 2, (g.P - kPauseH) / 2, kPauseW, kPauseH);
    m_adCenterSubview = MediaPlayingAdSubview::initWithFrame(
        frame, PlayAdvertising::modelFromEntry(app.centerAdData(), MediaAdModel::Pause));
    m_adCenterSubview->setCenter(m_playerView->bounds().center());
    m_adCenterSubview->setDelegate(
        std::static_pointer_cast<MediaPlayingAdSubviewDelegate>(weakSelf().lock()));
    m_adCenterSubview->setHidden(true);
    m_playerView->addSubview(m_adCenterSubview);
}

// The frame is worked out again at each call from m_fullScreen, so the view fits the player's
// present layout whatever it was when the view was built.
void MediaPlaySubViewController::showCenterAdVew(bool show) {
    if (isOffline() || !m_adCenterSubview || !m_playerView)
        return;
    VazAvaVud& app = VazAvaVud::defaultObj();
    const Geometry g = geometry();
    if (m_fullScreen) {
        m_adCenterSubview->setFrame(QRectF(0, 0, kPauseFullW, kPauseFullH));
        m_adCenterSubview->setCenter(m_playerView->bounds().center());
    } else {
        m_adCenterSubview->setFrame(
            QRectF((g.W - kPauseW) / 2, (g.P - kPauseH) / 2, kPauseW, kPauseH));
    }
    // The application's mark changes together with the visibility. The hidden checks in
    // insertCenterAdView and removeAdView depend on the two agreeing.
    app.setCenterAdShowing(show);
    m_adCenterSubview->setHidden(!show);
    // Only showing clears the title's mark; hiding leaves it untouched.
    if (show && m_model)
        m_model->isHavePlayingAd = false;
    // While it shows, the player's taps would reach through to the paused video: the player reads
    // that from this view (MediaPlayerView::tapsAct), so nothing here turns them off or on.
}

// Takes down every advertisement over the player, including the one the player made itself, and
// clears the mark of each that was on display.
void MediaPlaySubViewController::removeAdView() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (m_adFullSubview) {
        m_adFullSubview->removeFromSuperview();
        app.setFullAdShowing(false);
    }
    if (m_adCenterSubview) {
        // A hidden view has no mark to clear: it was either never shown or cleared its mark when
        // it was hidden.
        if (!m_adCenterSubview->isHidden())
            app.setCenterAdShowing(false);
        m_adCenterSubview->removeFromSuperview();
    }
    m_adFullSubview.reset();
    m_adCenterSubview.reset();
    if (!m_playView)
        return;
    // The player's own pre-roll came with an episode of the title that goes now.
    if (MediaPlayingAdSubview* own = m_playView->adFullSubview(); own && own->superview()) {
        own->removeFromSuperview();
        app.setFullAdShowing(false);
    }
}

// The layout follows the argument and not m_fullScreen, so the caller decides which of the two
// states the views are fitted to.
void MediaPlaySubViewController::layoutAdViews(bool full) {
    const Geometry g = geometry();
    if (m_adFullSubview) {
        m_adFullSubview->setFrame(full ? QRectF(QPointF(0, 0), kit::ui::Screen::mainBounds().size())
                                       : QRectF(0, 0, g.W, g.P));
        m_adFullSubview->screenisFull(full);
    }
    if (m_adCenterSubview) {
        if (full) {
            m_adCenterSubview->setFrame(QRectF(0, 0, kPauseFullW, kPauseFullH));
            m_adCenterSubview->setCenter(m_playerView->bounds().center());
        } else {
            m_adCenterSubview->setFrame(
                QRectF((g.W - kPauseW) / 2, (g.P - kPauseH) / 2, kPauseW, kPauseH));
        }
        m_adCenterSubview->screenisFull(full);
    }
}

// Only the pre-roll's timer is stopped and resumed from here; the pause advertisement is not
// affected.
void MediaPlaySubViewController::pauseAdCountdown() {
    if (m_adFullSubview)
        m_adFullSubview->pauseTimer();
}

void MediaPlaySubViewController::resumeAdCountdown() {
    if (m_adFullSubview)
        m_adFullSubview->resumeTimer();
}

// ---- the advertising views' messages ----

void MediaPlaySubViewController::mediaPlayingAdSubviewLeftBtnClick() {
    // The first tap in full screen returns to portrait, and a tap in portrait leaves the play
    // screen.
    if (!m_fullScreen) {
        goBack();
        return;
    }
    fullScreen(false, false);
    // The screen and the player each keep their own full-screen state, so the player is told as
    // well.
    if (m_playView)
        m_playView->vcFullScreen(false);
}

// The end of the pre-roll is what releases playback: the view is let go, the title's mark is
// cleared, and only then is the player told to continue.
void MediaPlaySubViewController::mediaPlayingAdSubviewDissmiss() {
    m_adFullSubview.reset();
    if (m_model)
        m_model->isHavePlayingAd = false;
    if (m_playView)
        m_playView->continueMedia();
    VazAvaVud::defaultObj().setFullAdShowing(false);
}

void MediaPlaySubViewController::mediaPlayingCenterBottomAdViewDissmiss(std::int64_t tag) {
    // Messages with another tag are ignored, so only the pause advertisement's close button hides
    // it.
    if (tag == MediaPlayingAdSubview::kPauseCloseTag)
        showCenterAdVew(false);
}

void MediaPlaySubViewController::mediaPlayingAdSubViewFullBtnClick() {
    fullScreen(true, true);
    if (m_playView)
        m_playView->vcFullScreen(true);
}

// Type 2 leaves for the browser and type 1 opens a web page inside the application; another type
// does nothing.
void MediaPlaySubViewController::mediaPlayingAdClickedWithAdUrl(const QString& url,
                                                                std::int64_t urlType) {
    if (urlType == 2) {
        Tools::openUrlInBrowser(url); // http and https only
    } else if (urlType == 1) {
        if (m_fullScreen)
            fullScreen(false, false);
        auto weak = weakSelf();
        // The page is pushed 300 milliseconds later, after the call that leaves full screen. The
        // address is copied into the callback, and nothing opens if the screen has gone by then.
        kit::OneShot::after(300, kit::mainQueue(), [weak, url] {
            if (auto self = weak.lock())
                VazAvaVud::defaultObj().pushWebViewWithUrlStr(url, self.get());
        });
    }
}
