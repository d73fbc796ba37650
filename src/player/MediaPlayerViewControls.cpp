// The player view's control actions: the full-screen switch and the device's turns, the lock,
// showing and hiding the control layer, the double tap, ±15 s, next episode, the position
// slider, and the full-screen episode picker.
#include "player/MediaPlayerView.h"

#include "app/OrientationControl.h"
#include "app/ScreenRouter.h"
#include "app/VazAvaVud.h"
#include "kit/core/Timer.h"
#include "kit/media/MoviePlayer.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"
#include "player/LBLinkManager.h"
#include "player/MediaPlayerDelegate.h"
#include "player/PlayerScreenState.h"
#include "util/Tools.h"

#include <cmath>

using kit::ui::Button;

// ---- full screen ----

void MediaPlayerView::fullScreenMediaPlayerIsClickFull(bool isClickFull, Button* sender) {
    pauseTimer();
    showBottomAdView(false);
    if (sender) {
        sender->setSelected(!sender->isSelected());
        m_fullScreen = sender->isSelected();
    } else {
        m_fullScreen = !m_fullScreen;
    }
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (m_fullScreen) {
        initUIIsHor(false);
        if (firstTipDue()) {
            m_firstTipView->setHidden(false);
            pasueMedia();
            app.setIsFirstUseApp(false);
        }
    } else {
        // The embedded layout has no lock button: a lock kept past full screen would hold the
        // device's turns (and the owner's turn back upright) with nothing left to release it.
        if (m_isLockScreen)
            lockScreenBtnClick(m_lockScreenBtn.get());
        initUIIsHor(true);
    }
    if (m_delegate)
        m_delegate->mediaPlayerViewFullBtnClick(sender, isClickFull);
    fullBottomAdView();
    countineTimer();
}

void MediaPlayerView::vcFullScreen(bool full) {
    m_fullScreen = full;
    // The full button follows, so that the next switch toggles from the state on screen.
    m_fullBtn->setSelected(full);
    initUIIsHor(!full);
    fullBottomAdView();
}

void MediaPlayerView::handleDeviceOrientationChange() {
    // A covered play screen keeps its layout (a downloaded copy playing over it turns the device
    // too); it lays itself out for the window when it shows again.
    if (!PlayerScreenState::screenIsSeen(*this))
        return;
    const int orientation = OrientationControl::deviceOrientation();
    if (orientation == OrientationControl::Portrait) {
        if (!m_fullScreen || m_isLocal || m_isLockScreen)
            return;
        m_fullBtn->setSelected(true);
        fullScreenMediaPlayerIsClickFull(false, m_fullBtn.get());
        m_curOrientation = orientation;
        return;
    }
    if (orientation != OrientationControl::LandscapeLeft &&
        orientation != OrientationControl::LandscapeRight)
        return;
    if (m_curOrientation == orientation || m_isLockScreen)
        return;
    if (VazAvaVud::defaultObj().screenRouter().currentScreenClassName() !=
        QLatin1String("MediaPlaySubViewController"))
        return;
    m_fullBtn->setSelected(false);
    // Set first: the owner's turn of the window may post the same orientation again.
    m_curOrientation = orientation;
    fullScreenMediaPlayerIsClickFull(false, m_fullBtn.get());
    m_curOrientation = orientation;
}

// ---- lock ----

void MediaPlayerView::lockScreenBtnClick(Button* sender) {
    sender->setSelected(!sender->isSelected());
    m_isLockScreen = sender->isSelected();
    for (kit::ui::View* v :
         {m_playTopView.get(), m_playBottomView.get(), m_centerRightSubview.get()})
        v->setHidden(!v->isHidden());
    m_doubleTap->setEnabled(!m_doubleTap->isEnabled());
    if (m_delegate)
        m_delegate->mediaPlayerViewLockScreenbtnClick(sender);
    if (m_isLockScreen)
        m_playCenterView->setHidden(true);
    else
        m_playCenterView->setHidden(!m_playCenterView->isHidden());
}

void MediaPlayerView::setEnableTapGesture(bool enable) {
    m_enableTapGesture = enable;
    m_oneceTap->setEnabled(enable);
    m_doubleTap->setEnabled(enable);
}

// ---- the control layer and the taps ----

void MediaPlayerView::onceTapAction() {
    if (!m_centerReplaySUbview->isHidden())
        return;
    const bool hide = !m_crollerView->isHidden();
    kit::ui::Animator::animate(0.5, [this, hide] { m_crollerView->setHidden(hide); });
    if (m_crollerHide)
        m_crollerHide->cancel();
    m_crollerHide = afterOnMain(
        4000, [this] { hiddenCrollerView(); }, false);
}

void MediaPlayerView::doubleTapAction() {
    if (!m_centerReplaySUbview->isHidden())
        return;
    if (m_player && m_player->isPlaying()) {
        sendPasueDelegate();
        pasueMedia();
    } else if (!(m_model && m_model->isHavePlayingAd)) {
        sendPlayDelegate();
        continueMedia();
    }
}

// ---- seeking ----

void MediaPlayerView::backForwardBtnClick() {
    if (!m_player || !(m_player->duration() > 0))
        return;
    const double target = std::trunc(m_player->currentPlaybackTime() - 15);
    m_player->setCurrentPlaybackTime(std::max(0.0, target));
}

void MediaPlayerView::fastForwardBtnClick() {
    if (!m_player || !(m_player->duration() > 0))
        return;
    // Not held to the duration: the engine ends the episode on a seek past its end.
    m_player->setCurrentPlaybackTime(std::trunc(m_player->currentPlaybackTime() + 15));
}

void MediaPlayerView::netxMediaBtnClick() {
    playNextMediaWithAutoPlay(false);
}

void MediaPlayerView::playSliderChangedAction() {
    const double duration = m_player ? m_player->duration() : 0;
    if (!(duration > 0))
        return;
    const double value = m_playSlider->value();
    m_playProgressView->setProgress(value);
    hiddenCenterProgress(false, value);
    m_curTimeLabel->setText(Tools::timeformatFromSeconds(std::int64_t(duration * value)));
    m_playCenterView->setHidden(true);
}

void MediaPlayerView::playSliderChangedInside() {
    m_loadWebView->setHidden(true);
    const double value = m_playSlider->value();
    if (m_player && m_player->duration() > 0)
        m_player->setCurrentPlaybackTime(m_player->duration() * value);
    m_playProgressView->setProgress(value);
    hiddenCenterProgress(true, 0);
}

void MediaPlayerView::playSliderChangedEnd() {
    m_playCenterView->setHidden(true);
    m_playProgressView->setProgress(m_playSlider->value());
    hiddenCenterProgress(true, 0);
}

// ---- episode picker ----

VerCollectionOptionView* MediaPlayerView::verSeletColView() {
    if (!m_verSeletColView) {
        m_verSeletColView =
            std::make_shared<VerCollectionOptionView>(kit::ui::Screen::mainBounds());
        m_verSeletColView->setDelegate(this);
    }
    return m_verSeletColView.get();
}

void MediaPlayerView::selectCollectionBtnClick() {
    if (!m_fullScreen)
        return;
    verSeletColView()->showOver(*this, m_fullScreen, m_model, m_mediaIndexTitle);
}

void MediaPlayerView::linkSelectionBtnClick() {
    if (!m_fullScreen)
        return;
    verSeletColView()->showOver(*this, m_fullScreen, m_model, m_mediaIndexTitle);
}

void MediaPlayerView::verSelectMediaListPlayColModel(const model::CollectionModelPtr& m,
                                                     qint64 curIndex) {
    if (!m)
        return;
    const QString title = QString(m->title).remove(QLatin1Char('\n'));
    mediaPlayerWillLoadUrl();
    showBottomAdView(false);
    if (m_delegate)
        m_delegate->mediaPlayerViewVerControlSelectSetPlayTitle(title, std::uint64_t(curIndex));
    if (m_model)
        m_mediaName = m_model->vod_name;
    setCollectionModel(m);
    if (VazAvaVud::defaultObj().mediaIslinking())
        LBLinkManager::manager().changeLinkPlayUrl(m->url);
    insertAdView();
    mediaPlayerLoadUrl(m->url, 0, 0);
}
