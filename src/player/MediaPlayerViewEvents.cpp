// The player view's reactions to the world outside the player (application notices, the sleep
// timer, the system volume, the device orientation), the centre progress tip, the progress
// tick's hold and restart, and the prompts and tips the core shows and hides.
#include "player/MediaPlayerView.h"

#include "app/AppNotifications.h"
#include "app/OrientationControl.h"
#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/media/MoviePlayer.h"
#include "kit/services/SystemVolume.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Slider.h"
#include "player/MediaPlayerDelegate.h"
#include "player/PlayerScreenState.h"
#include "player/VerticalProgressView.h"
#include "util/Tools.h"

void MediaPlayerView::registNtf() {
    if (m_observing)
        return;
    m_observing = true;
    m_observations.observe(OrientationControl::deviceOrientationDidChange,
                           [this] { handleDeviceOrientationChange(); });
    m_observations.observe(AppNotification::appEnterBackGround, [this] { appEnterBackground(); });
    m_observations.observe(AppNotification::appdidbecome, [this] { appDidBecomeActive(); });
    m_observations.observe(AppNotification::iscellulardown_ON, [this] { celluarIsON(); });
    // Posted on the sleep timer's queue: the alert's flag and every view are read on the main
    // queue only.
    m_observations.observe(AppNotification::hasClosePlayerTimeEnd, [this] {
        std::weak_ptr<kit::ui::View> weak = weak_from_this();
        kit::onMain([this, weak] {
            if (weak.lock())
                closePlayTimeEnd();
        });
    });
    m_observations.observe(AppNotification::launchAdDissmissed, [this] { launchAdDissmiss(); });
    // The volume comes with its value, so a change without the level cannot happen.
    kit::SystemVolume::shared().addObserver(this,
                                            [this](double volume) { deviceVolumeChange(volume); });
}

void MediaPlayerView::removeNtf() {
    if (!m_observing)
        return;
    m_observing = false;
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    kit::SystemVolume::shared().removeObserver(this);
}

void MediaPlayerView::appEnterBackground() {
    if (m_player && m_player->isPlaying())
        pasueMedia();
    updatePlayHistory();
}

void MediaPlayerView::resumeUnlessBlocked() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (PlayerScreenState::preRollShows(*this) || app.mediaIslinking() ||
        PlayerScreenState::pauseAdShows(*this) || m_isPlayEnd || app.launchAdIsShow())
        return;
    continueMedia();
}

void MediaPlayerView::appDidBecomeActive() {
    resumeUnlessBlocked();
}

void MediaPlayerView::launchAdDissmiss() {
    resumeUnlessBlocked();
}

void MediaPlayerView::celluarIsON() {
    getPlayDataWithUrl(m_playUrl);
}

void MediaPlayerView::deviceVolumeChange(double volume) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (volume == app.sysVolume())
        return;
    if (volume != m_lastVolume) {
        m_volumeVerProgressView->setHidden(false);
        m_volumeVerProgressView->setProgressValue(volume);
    }
    m_lastVolume = volume;
    app.setSysVolume(volume);
    if (m_volumeHide)
        m_volumeHide->cancel();
    m_volumeHide = afterOnMain(
        500, [this] { hiddenVolumSubView(); }, false);
}

void MediaPlayerView::hiddenCenterProgress(bool hidden, double progress) {
    if (hidden) {
        m_centerProgressSubview->setHidden(true);
        countineTimer();
        return;
    }
    pauseTimer();
    m_centerProgressSubview->setHidden(false);
    m_playCenterView->setHidden(true);
    const double duration = m_player ? m_player->duration() : 0;
    // Past the start the swipe's fraction is negative: the tip shows the start.
    const auto target = std::max<std::int64_t>(0, std::int64_t(duration * progress));
    m_playSlider->setValue(float(progress));
    m_playProgressView->setProgress(m_playSlider->value());
    m_curTimeLabel->setText(Tools::timeformatFromSeconds(target));
    m_progressTotalLabel->setText(QStringLiteral("%1").arg(Tools::timeformatFromSeconds(target)));
    m_totalProgressLabel->setText(
        QStringLiteral("/ %1").arg(Tools::timeformatFromSeconds(std::int64_t(duration))));
    m_progressTotalView->setProgress(progress);
    m_loadWebView->setHidden(true);
    m_playBtn->setHidden(true);
    if (m_centerProgressHide)
        m_centerProgressHide->cancel();
    m_centerProgressHide = afterOnMain(
        5000, [this] { hiddenCenterProgress(); }, false);
}

void MediaPlayerView::hiddenCenterProgress() {
    m_centerProgressSubview->setHidden(true);
}

void MediaPlayerView::pauseTimer() {
    if (m_timer)
        m_timer->fireNever();
}

void MediaPlayerView::countineTimer() {
    if (m_timer)
        m_timer->fireNow();
}

// ---- prompts, replay, tips ----

void MediaPlayerView::setCellNetSubViewType(std::int64_t type) {
    m_cellNetType = type;
    m_cellNetSubview->setHidden(false);
    switch (type) {
    case 0:
        m_cellnetTitleLabel->setText(QStringLiteral("网络无连接，请检查网络重试"));
        m_cellnetBtn->setTitle(QStringLiteral("重试"));
        m_cellNetSubview->setAlpha(1);
        break;
    case 1:
        m_cellnetTitleLabel->setText(QStringLiteral("未连接WIFI，播放将消耗流量"));
        m_cellnetBtn->setTitle(QStringLiteral("继续播放"));
        m_cellNetSubview->setAlpha(1);
        break;
    case 2:
        m_cellNetSubview->setHidden(true);
        break;
    default:
        break;
    }
}

void MediaPlayerView::cellnetBtnClick() {
    if (m_cellNetType == 0) {
        reloadMediaPlayData();
    } else if (m_cellNetType == 1) {
        m_cellNetSubview->setHidden(true);
        getPlayDataWithUrl(m_playUrl);
    }
}

void MediaPlayerView::reloadMediaPlayData() {
    if (VazAvaVud::defaultObj().netType() != 0)
        m_cellNetSubview->setHidden(true);
    if (m_delegate)
        m_delegate->mediaPlayerViewRelaodMediaPlayDataClick();
}

void MediaPlayerView::hiddenReplaySubView(bool hidden) {
    // The first-use tip and the replay view never share the screen: an episode that ends under
    // the tip shows its replay view once the tip is gone.
    if (!hidden && !m_firstTipView->isHidden()) {
        m_replayAfterTip = true;
        return;
    }
    m_replayAfterTip = false;
    m_replayVerTitleLabel->setText(m_mediaNameTitleLabel->text());
    m_centerReplaySUbview->setHidden(hidden);
    // The replay view's title and back button show only in full screen.
    hiddenReplayViews(hidden || !m_fullScreen);
    // Taps do not bring the controls back over the replay view: they stay, so that the way out
    // (the top bar's back button in the embedded layout) is on screen.
    if (!hidden) {
        m_crollerView->setAlpha(1);
        m_crollerView->setHidden(false);
    }
}

void MediaPlayerView::centerReplayBtnClick() {
    hiddenReplaySubView(true);
    setMedia_url(m_isLocal ? m_localPlayUrl : m_mediaUrl);
}

void MediaPlayerView::hiddenCrollerView() {
    if (m_crollerView->isHidden() || !m_centerReplaySUbview->isHidden())
        return;
    m_crollerView->setAlpha(1);
    std::weak_ptr<kit::ui::View> weak = m_crollerView;
    kit::ui::Animator::animate(
        0.5, [this] { m_crollerView->setAlpha(0.1); },
        [weak](bool) {
            if (auto view = weak.lock()) {
                view->setHidden(true);
                view->setAlpha(1);
            }
        });
}

void MediaPlayerView::hiddenLastPlayProgressSubview() {
    if (!m_lastPlayProgressSubview->isHidden())
        m_lastPlayProgressSubview->setHidden(true);
}

void MediaPlayerView::hiddenBrightSubView() {
    if (!m_brightVerProgressView->isHidden())
        m_brightVerProgressView->setHidden(true);
}

void MediaPlayerView::hiddenVolumSubView() {
    if (!m_volumeVerProgressView->isHidden())
        m_volumeVerProgressView->setHidden(true);
}

void MediaPlayerView::lblinkServerConnectionSuccess() {
    VazAvaVud::defaultObj().setMediaIslinking(true);
    m_lblinkSubView->setHidden(false);
}

void MediaPlayerView::sendPasueDelegate() {
    if (m_delegate)
        m_delegate->mediaPlayPaused();
}

void MediaPlayerView::sendPlayDelegate() {
    if (m_delegate)
        m_delegate->sendPlayConutine();
}

void MediaPlayerView::leftBack(kit::ui::Button* sender) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (m_isLocal) {
        updatePlayHistory();
        if (!m_fullScreen)
            return;
        app.setOnlyRight(false);
        fullScreenMediaPlayerIsClickFull(false, m_fullBtn.get());
        setIsBack(true);
    } else {
        if (m_fullScreen) {
            fullScreenMediaPlayerIsClickFull(false, m_fullBtn.get());
            return;
        }
        setIsBack(true);
        kit::ui::ProgressHud::dismiss();
        updatePlayHistory();
    }
    finishLeaving(sender);
}

void MediaPlayerView::finishLeaving(kit::ui::Button* sender) {
    auto keep = sharedFromThis(); // the owner may drop this view when it is told
    m_timer.reset();
    deallocPlayer();
    removeNtf();
    if (m_delegate)
        m_delegate->mediaPlayerViewLeftBtnClick(sender);
}
