// The player view's time-driven half: the first playable moment, the 0.5 s progress tick, the
// next-episode tip, saving the watch position, the episode end, the next episode and the end of
// the sleep timer.
#include "player/MediaPlayerView.h"

#include "app/ScreenRouter.h"
#include "app/VazAvaVud.h"
#include "download/CacheHomeModel.h"
#include "download/CacheModel.h"
#include "download/MediaCacheManager.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/media/MoviePlayer.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Window.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"
#include "net/QZRequestManager.h"
#include "player/LBLinkManager.h"
#include "player/MediaPlayerDelegate.h"
#include "player/PlayerScreenState.h"
#include "store/QRXDao.h"
#include "util/Tools.h"

#include <algorithm>
#include <cstdlib>

namespace {

QString withoutLineBreaks(QString text) {
    return text.remove(QLatin1Char('\n'));
}

} // namespace

void MediaPlayerView::playLoadStatePlaythroughOK() {
    auto keep = m_player;
    if (!keep)
        return;
    VazAvaVud& app = VazAvaVud::defaultObj();
    m_isPlayEnd = false;
    if (m_crollerHide)
        m_crollerHide->cancel();
    m_crollerHide = afterOnMain(
        4000, [this] { hiddenCrollerView(); }, false);
    const double duration = keep->duration();
    m_totalTimeLabel->setText(Tools::timeformatFromSeconds(std::int64_t(duration)));
    m_loadWebView->setHidden(true);
    m_centerProgressSubview->setHidden(true);
    hiddenReplaySubView(true);
    if (!m_hiddenFullLoadingView)
        setHiddenFullLoadingView(true);
    if (m_fullScreen) {
        if (!m_isLockScreen)
            m_playCenterView->setHidden(false);
    } else {
        m_playCenterView->setHidden(true);
        m_playBtn->setHidden(false);
    }

    // Another screen over the play screen (another play screen included): hold still; the
    // positions apply at a later report.
    if (app.screenRouter().currentScreenClassName() !=
            QLatin1String("MediaPlaySubViewController") ||
        !PlayerScreenState::screenIsSeen(*this)) {
        pasueMedia();
        return;
    }
    if (m_model && m_model->isHavePlayingAd && PlayerScreenState::preRollShows(*this)) {
        m_model->isHavePlayingAd = false;
        pasueMedia();
    } else {
        continueMedia();
    }

    if (m_isLocal) {
        if (m_localPlayProgress != 0) {
            keep->setCurrentPlaybackTime(double(m_localPlayProgress));
            m_localPlayProgress = 0;
        }
    } else {
        if (!m_lblinkSubView->isHidden())
            pasueMedia(); // the television plays instead
        if (m_nowTime >= 1 && keep->currentPlaybackTime() < double(m_nowTime)) {
            keep->setCurrentPlaybackTime(m_hisProgress * duration);
            m_nowTime = 0;
        }
        if (m_model && m_model->historyPalySeconds != 0 && duration > 0) {
            // With no duration yet the stored position waits for a later report.
            const auto seconds = m_model->historyPalySeconds;
            m_model->historyPalySeconds = 0; // consumed once, also when it ends the episode
            if (duration <= double(seconds)) {
                playCurMediaEnd(); // saves and moves on; this player is done
                return;
            }
            hiddenLastPlayProgressSubview();
            keep->setCurrentPlaybackTime(double(seconds));
        }
    }

    updatePlayHistory();

    if (firstTipDue()) {
        m_firstTipView->setHidden(false);
        app.setIsFirstUseApp(false);
        afterOnMain(
            1000, [this] { pasueMedia(); }, true);
    }
}

void MediaPlayerView::initTimer() {
    m_timer = std::make_unique<kit::RepeatingTimer>(
        500, kit::mainQueue(), [this] { updateTaskInfo(); }, true);
    m_timer->start();
}

void MediaPlayerView::updateTaskInfo() {
    if (!m_player)
        return;
    const double duration = m_player->duration();
    const bool stalled = m_player->loadState() & kit::MovieLoadStateStalled;
    // Never past the end, whatever the engine says while a seek beyond it runs.
    const double position = duration > 0 ? std::min(m_player->currentPlaybackTime(), duration)
                                         : m_player->currentPlaybackTime();
    m_playSlider->setValue(duration > 0 ? float(position / duration) : 0.0f, true);
    m_playProgressView->setProgress(m_playSlider->value());
    const auto seconds = std::uint64_t(std::max(0.0, position));
    m_curTimeLabel->setText(Tools::timeformatFromSeconds(std::int64_t(seconds)));
    mediaPlayProgress(seconds);
    checkIsShowPlayNextMediaView(seconds);
    // A stall keeps the playing state: its indicator stays until the engine moves again.
    if (m_playerType == 0 && !stalled)
        m_loadWebView->setHidden(true);
}

int MediaPlayerView::currentEpisodeIndex() const {
    if (!m_model)
        return -1;
    // Both sides without line breaks: play_index is stored without them.
    const QString current = withoutLineBreaks(m_model->play_index);
    const auto& episodes = m_model->play_urls;
    for (std::size_t i = 0; i < episodes.size(); ++i)
        if (episodes[i] && withoutLineBreaks(episodes[i]->title) == current)
            return int(i);
    return -1;
}

void MediaPlayerView::checkIsShowPlayNextMediaView(std::uint64_t seconds) {
    const int index = currentEpisodeIndex();
    if (index < 0)
        return;
    const double duration = m_player ? m_player->duration() : 0;
    const bool hasNext = std::size_t(index) + 1 < m_model->play_urls.size();
    if (hasNext && duration != 0 && duration - double(seconds) < 5)
        m_playNextMediaView->setHidden(!VazAvaVud::defaultObj().autoPlayNextMedia());
    else
        m_playNextMediaView->setHidden(true);
}

void MediaPlayerView::updatePlayHistory() {
    // Without a player that has played there is no position: a failed episode, or one whose
    // duration is not known yet, reads 0 and would overwrite the stored position with it.
    if (!m_player || m_playFailed || !(m_player->duration() > 0))
        return;
    const double position = std::max(0.0, m_player->currentPlaybackTime());
    const double duration = m_player->duration();
    if (!m_isLocal) {
        saveHistory();
        if (m_model)
            store::QRXDao::dao().updatePlayMediaWithPlayUrl(m_mediaUrl, *m_model,
                                                            quint64(position));
        return;
    }
    store::CacheMediaRow row;
    row.localPlayUrl = m_localPlayUrl;
    row.curTime = quint64(position);
    row.totalTime = quint64(duration);
    store::QRXDao::dao().updateCacaheMediaWithPlayCacheModel(row);
    for (const auto& home : MediaCacheManager::manager().cacheArray()) {
        for (const auto& task : home->taskList()) {
            if (task->localPlayUrl() != m_localPlayUrl)
                continue;
            task->setCurTime(row.curTime);
            task->setTotalTime(row.totalTime);
            // With no duration the watched fraction keeps its value.
            if (row.totalTime != 0)
                task->setLocalPlayProgress(float(row.curTime) / float(row.totalTime));
            return;
        }
    }
}

void MediaPlayerView::saveHistory() {
    const QString title =
        m_collectionModel ? withoutLineBreaks(m_collectionModel->title) : QString();
    if (m_mediaId.isEmpty() || m_mediaUrl.isEmpty() || title.isEmpty() || !m_player)
        return;
    const auto millis = [](double seconds) { return long(std::int64_t(seconds * 1000)); };
    const long position = millis(m_player->currentPlaybackTime());
    // The end of the program asks twice (the background notice pauses and saves, then the end
    // saves again) with the player stopped between them, up to a frame apart: the backend has it.
    constexpr long kSamePositionMs = 250;
    if (m_historyPostedUrl == m_mediaUrl && m_historyPostedAt >= 0 &&
        std::abs(position - m_historyPostedAt) < kSamePositionMs)
        return;
    m_historyPostedUrl = m_mediaUrl;
    m_historyPostedAt = position;
    QZRequestManager::manger().histroyAddListWithMediaId(
        m_mediaId, QStringLiteral("%1").arg(title), m_mediaUrl, millis(m_player->duration()),
        position, [](const QJsonObject&) {}, [](const kit::HttpError&) {});
}

void MediaPlayerView::playCurMediaEnd() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    m_isPlayEnd = true;
    m_loadWebView->setHidden(true);
    m_centerProgressSubview->setHidden(true);
    // Moving on to the next episode saves this one as it unloads it; save here only otherwise,
    // so the end is saved once.
    const int index = currentEpisodeIndex();
    const bool movesOn = !m_isLocal && app.autoPlayNextMedia() && index >= 0 &&
                         std::size_t(index) + 1 < m_model->play_urls.size();
    if (!movesOn)
        updatePlayHistory();
    if (!m_isLocal) {
        if (app.autoPlayNextMedia()) {
            playNextMediaWithAutoPlay(true);
            return;
        }
        if (app.timeOption() == 1) {
            closePlayTimeEnd();
            return;
        }
    }
    hiddenReplaySubView(false);
}

void MediaPlayerView::playNextMediaWithAutoPlay(bool autoPlay) {
    const int index = currentEpisodeIndex();
    if (index < 0)
        return;
    const auto episodes = m_model->play_urls;
    if (std::size_t(index) + 1 >= episodes.size()) {
        hiddenReplaySubView(false);
        return;
    }
    const auto next = episodes[std::size_t(index) + 1];
    if (m_delegate)
        m_delegate->willPlayNextMedia();
    mediaPlayerWillLoadUrl();
    setCollectionModel(next);
    if (VazAvaVud::defaultObj().mediaIslinking())
        LBLinkManager::manager().changeLinkPlayUrl(next->url);
    mediaPlayerLoadUrl(next->url, 0, 0);
    if (autoPlay && m_delegate)
        m_delegate->didPlayNextMediaWithPlayUrl(next->url, next->downUrl);
    if (m_delegate)
        m_delegate->mediaPlayerViewVerControlSelectSetPlayTitle(next->title,
                                                                std::uint64_t(index) + 1);
}

void MediaPlayerView::closePlayTimeEnd() {
    if (m_timeAlertView && m_timeAlertView->isShow())
        return;
    if (!m_timeAlertView) {
        m_timeAlertView = std::make_shared<MediaPlayerTimeAlertView>(kit::ui::Screen::mainBounds());
        m_timeAlertView->setDelegate(this);
    }
    // A whole-window overlay: a turn while it asks resizes it and it centres its box again.
    if (auto* window = kit::ui::Window::keyWindow()) {
        m_timeAlertView->setFrame(window->view()->bounds());
        window->addOverlay(m_timeAlertView);
    }
    pasueMedia();
    m_timeAlertView->setIsShow(true);
}

void MediaPlayerView::hiddenReplayViews(bool hidden) {
    m_replayVerLeftBtn->setHidden(hidden);
    m_replayVerTitleLabel->setHidden(hidden);
}

bool MediaPlayerView::firstTipDue() const {
    const VazAvaVud& app = VazAvaVud::defaultObj();
    // Not over an ended episode: the tip would cover its replay view, and closing it resumes.
    // It stays due for the next time.
    return app.isFirstUseApp() && !PlayerScreenState::preRollShows(*this) && m_fullScreen &&
           !m_isLocal && !m_isPlayEnd && m_centerReplaySUbview->isHidden();
}

void MediaPlayerView::firstTipViewCloseBtnClick() {
    m_firstTipView->setHidden(true);
    // An episode that ended under the tip stays ended: its replay view comes instead.
    if (m_replayAfterTip)
        hiddenReplaySubView(false);
    else if (!m_isPlayEnd)
        continueMedia();
}
