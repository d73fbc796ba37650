// MediaPlayerView: the video surface of the play screen. It owns at most one movie player at a
// time and drives it for one episode: the play key, master-playlist resolution and referer, the
// cellular prompt, the engine's notices mapped onto its own state, the 0.5 s progress tick,
// resume positions, saving the watch position (backend history, local database, download
// task), the episode end and the next episode, and its reactions to the application's notices
// and the system volume. It reports to its owner through MediaPlayerDelegate.
//
// Threads: main thread only. The one notice that arrives elsewhere (the sleep timer's end) moves
// to the main queue before anything is read.
//
// The controls are plain kit views under their outlet names; what this file lays out is the
// minimum that shows them (the full control layer comes with the controls).
#pragma once

#include "kit/core/NotificationCenter.h"
#include "kit/media/MoviePlayerOptions.h"
#include "kit/ui/View.h"
#include "player/MediaPlayerTimeAlertView.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace kit {
class MoviePlayer;
class MoviePlayerView;
class OneShot;
class RepeatingTimer;
namespace ui {
class Button;
class ImageView;
class Label;
class ProgressView;
class Slider;
} // namespace ui
} // namespace kit

namespace model {
struct MediaModel;
struct CollectionModel;
} // namespace model

class MediaPlayerDelegate;
class VerticalProgressView;

class MediaPlayerView : public kit::ui::View, public MediaPlayerTimeAlertDelegate {
public:
    // initWithFrame: builds the controls (embedded layout), installs the observations and sets
    // the casting volume to 1. Make it with std::make_shared.
    explicit MediaPlayerView(const QRectF& frame);
    ~MediaPlayerView() override;

    // ---- set by the play screen ----
    MediaPlayerDelegate* delegate() const { return m_delegate; }
    void setDelegate(MediaPlayerDelegate* delegate) { m_delegate = delegate; }
    std::shared_ptr<model::MediaModel> model() const { return m_model; }
    void setModel(std::shared_ptr<model::MediaModel> model) { m_model = std::move(model); }
    QString mediaName() const { return m_mediaName; }
    void setMediaName(const QString& name) { m_mediaName = name; }
    QString media_id() const { return m_mediaId; }
    void setMedia_id(const QString& id) { m_mediaId = id; }
    QString pid() const { return m_pid; }
    void setPid(const QString& pid) { m_pid = pid; }
    double curVolume() const { return m_curVolume; }
    void setCurVolume(double volume) { m_curVolume = volume; }
    std::uint64_t localPlayProgress() const { return m_localPlayProgress; }
    void setLocalPlayProgress(std::uint64_t seconds) { m_localPlayProgress = seconds; }
    std::int64_t curOrientation() const { return m_curOrientation; }
    void setCurOrientation(std::int64_t orientation) { m_curOrientation = orientation; }
    bool isBack() const { return m_isBack; }
    void setIsBack(bool back);

    // ---- episode and loading ----
    std::shared_ptr<model::CollectionModel> collectionModel() const { return m_collectionModel; }
    void setCollectionModel(std::shared_ptr<model::CollectionModel> episode);
    QString mediaIndexTitle() const { return m_mediaIndexTitle; }
    QString media_url() const { return m_mediaUrl; }
    // Stores the URL and runs the cellular check with it (the replay button).
    void setMedia_url(const QString& url);
    QString play_url() const { return m_playUrl; }
    QString local_playurl() const { return m_localPlayUrl; }
    std::int64_t nowTime() const { return m_nowTime; }
    double hisProgress() const { return m_hisProgress; }
    void mediaPlayerLoadUrl(const QString& url, std::int64_t nowTime, double progress);
    void mediaPlayerWillLoadUrl();
    void loadPlayer(const QString& url);
    void pasueMedia();
    void continueMedia();
    void shutDownMedia();
    void deallocPlayer();
    // Builds a fresh option set, keeps it and returns it.
    kit::MoviePlayerOptions options();

    // ---- state ----
    std::shared_ptr<kit::MoviePlayer> player() const { return m_player; }
    std::int64_t playerType() const { return m_playerType; }
    bool isLocal() const { return m_isLocal; }
    bool isHttp() const { return m_isHttp; }
    bool isPlayEnd() const { return m_isPlayEnd; }
    bool fullScreen() const { return m_fullScreen; }
    void setFullScreen(bool full) { m_fullScreen = full; }
    bool isLockScreen() const { return m_isLockScreen; }
    bool hiddenFullLoadingView() const { return m_hiddenFullLoadingView; }
    void setHiddenFullLoadingView(bool hidden);
    bool enableTapGesture() const { return m_enableTapGesture; }
    void setEnableTapGesture(bool enable) { m_enableTapGesture = enable; }
    std::int64_t cellNetType() const { return m_cellNetType; }
    double lastVolume() const { return m_lastVolume; }
    std::uint64_t lbVolume() const { return m_lbVolume; }
    // The progress timer while it exists.
    kit::RepeatingTimer* timer() const { return m_timer.get(); }

    // ---- playthrough, progress and history ----
    void playLoadStatePlaythroughOK();
    void initTimer();
    void updateTaskInfo();
    void checkIsShowPlayNextMediaView(std::uint64_t seconds);
    void updatePlayHistory();
    void saveHistory();
    void playCurMediaEnd();
    void playNextMediaWithAutoPlay(bool autoPlay);
    void closePlayTimeEnd();
    void hiddenReplayViews(bool hidden);
    void firstTipViewCloseBtnClick();

    // ---- application events, volume bar, centre progress tip ----
    void registNtf();
    void removeNtf();
    void appEnterBackground();
    void appDidBecomeActive();
    void launchAdDissmiss();
    void celluarIsON();
    void deviceVolumeChange(double volume);
    void hiddenCenterProgress(bool hidden, double progress);
    void hiddenCenterProgress();
    void pauseTimer();
    void countineTimer();

    // ---- controls used by the core ----
    void setCellNetSubViewType(std::int64_t type);
    void cellnetBtnClick();
    void reloadMediaPlayData();
    void hiddenReplaySubView(bool hidden);
    void centerReplayBtnClick();
    void hiddenCrollerView();
    void hiddenLastPlayProgressSubview();
    void hiddenBrightSubView();
    void hiddenVolumSubView();
    void lblinkServerConnectionSuccess();
    // The play/pause buttons (selected means playing): the tapped one and the other toggle.
    void playBtnClick(kit::ui::Button* sender);
    void sendPasueDelegate();
    void sendPlayDelegate();
    // The back action of the embedded layout: save, release, stop observing, tell the owner.
    void leftBack(kit::ui::Button* sender);

    // Filled by the full-screen controls and the in-player advertising; empty until they come.
    void fullScreenMediaPlayerIsClickFull(bool isClickFull, kit::ui::Button* sender);
    void lockScreenBtnClick(kit::ui::Button* sender);
    void handleDeviceOrientationChange();
    void vcFullScreen(bool full);
    void insertAdView() {}
    void insertBottomAdView() {}
    void initPlayAdData() {}
    void mediaPlayProgress(std::uint64_t /*seconds*/) {}
    void showBottomAdView(bool /*show*/) {}
    void fullBottomAdView() {}

    // The sleep-timer end alert's choices.
    void mediaPlayerTimeAlertClickExit() override;
    void mediaPlayerTimeAlertClickContinue() override;
    MediaPlayerTimeAlertView* timeAlertView() const { return m_timeAlertView.get(); }

    // ---- outlets ----
    kit::ui::View& playView() const { return *m_playView; }
    kit::ui::View& crollerView() const { return *m_crollerView; }
    kit::ui::View& playCenterView() const { return *m_playCenterView; }
    kit::ui::Button& playBtn() const { return *m_playBtn; }
    kit::ui::Button& centerPlayBtn() const { return *m_centerPlayBtn; }
    kit::ui::Button& fullBtn() const { return *m_fullBtn; }
    kit::ui::Button& lockScreenBtn() const { return *m_lockScreenBtn; }
    kit::ui::Button& leftBtnClick() const { return *m_leftBtnClick; }
    kit::ui::Slider& playSlider() const { return *m_playSlider; }
    kit::ui::ProgressView& playProgressView() const { return *m_playProgressView; }
    kit::ui::Label& curTimeLabel() const { return *m_curTimeLabel; }
    kit::ui::Label& totalTimeLabel() const { return *m_totalTimeLabel; }
    kit::ui::Label& mediaNameTitleLabel() const { return *m_mediaNameTitleLabel; }
    kit::ui::Label& linkMediaTitleLabel() const { return *m_linkMediaTitleLabel; }
    kit::ui::View& lblinkSubView() const { return *m_lblinkSubView; }
    kit::ui::View& centerProgressSubview() const { return *m_centerProgressSubview; }
    kit::ui::ProgressView& progressTotalView() const { return *m_progressTotalView; }
    kit::ui::Label& progressTotalLabel() const { return *m_progressTotalLabel; }
    kit::ui::Label& totalProgressLabel() const { return *m_totalProgressLabel; }
    kit::ui::View& centerReplaySUbview() const { return *m_centerReplaySUbview; }
    kit::ui::Label& replayVerTitleLabel() const { return *m_replayVerTitleLabel; }
    kit::ui::Button& replayVerLeftBtn() const { return *m_replayVerLeftBtn; }
    kit::ui::Button& centerReplayBtn() const { return *m_centerReplayBtn; }
    kit::ui::View& playNextMediaView() const { return *m_playNextMediaView; }
    kit::ui::View& firstTipView() const { return *m_firstTipView; }
    kit::ui::View& lastPlayProgressSubview() const { return *m_lastPlayProgressSubview; }
    kit::ui::View& cellNetSubview() const { return *m_cellNetSubview; }
    kit::ui::Label& cellnetTitleLabel() const { return *m_cellnetTitleLabel; }
    kit::ui::Button& cellnetBtn() const { return *m_cellnetBtn; }
    kit::ui::View& centerView() const { return *m_centerView; }
    kit::ui::ImageView& loadWebView() const { return *m_loadWebView; }
    kit::ui::View& fullLoadingView() const { return *m_fullLoadingView; }
    VerticalProgressView& brightVerProgressView() const { return *m_brightVerProgressView; }
    VerticalProgressView& volumeVerProgressView() const { return *m_volumeVerProgressView; }

    void layoutSubviews() override;

private:
    void buildControls();
    void getPlayUrlWithUrl(const QString& url);
    void getPlayDataWithUrl(const QString& url);
    // A URL of the local web server (its host and port), as downloaded copies are played.
    static bool isLocalServerUrl(const QString& url);
    void installMovieNotificationObservers();
    void loadStateDidChange();
    void playbackStateDidChange();
    void playbackDidFinish(int reason);
    // The matching episode's index in model.play_urls (titles compared without "\n"); -1.
    int currentEpisodeIndex() const;
    void resumeUnlessBlocked();
    std::shared_ptr<kit::OneShot> afterOnMain(std::int64_t ms, std::function<void()> fn,
                                              bool holdStrongly);

    MediaPlayerDelegate* m_delegate = nullptr;
    std::shared_ptr<model::MediaModel> m_model;
    std::shared_ptr<model::CollectionModel> m_collectionModel;
    QString m_mediaName, m_mediaId, m_pid, m_mediaIndexTitle, m_mediaUrl, m_playUrl, m_localPlayUrl;
    std::int64_t m_nowTime = 0;
    double m_hisProgress = 0;
    std::uint64_t m_localPlayProgress = 0;
    double m_curVolume = 0;
    double m_lastVolume = 0;
    std::uint64_t m_lbVolume = 0;
    std::int64_t m_curOrientation = 1;
    std::int64_t m_cellNetType = 2;
    std::int64_t m_playerType = 0;

    bool m_isLocal = false;
    bool m_isHttp = false;
    bool m_isPlayEnd = false;
    bool m_isBack = false;
    bool m_fullScreen = false;
    bool m_isLockScreen = false;
    bool m_hiddenFullLoadingView = true;
    bool m_enableTapGesture = true;

    std::shared_ptr<kit::MoviePlayer> m_player;
    kit::MoviePlayerOptions m_options;
    std::unique_ptr<kit::RepeatingTimer> m_timer;
    // Every URL preparation, release and back starts a new generation: a playlist that
    // arrives for an older one is dropped.
    std::uint64_t m_loadGeneration = 0;
    kit::Observations m_observations{this};
    bool m_observing = false;

    std::shared_ptr<kit::OneShot> m_crollerHide, m_volumeHide, m_centerProgressHide;
    std::shared_ptr<MediaPlayerTimeAlertView> m_timeAlertView;

    std::shared_ptr<kit::ui::View> m_playView, m_crollerView, m_playCenterView, m_lblinkSubView,
        m_centerProgressSubview, m_centerReplaySUbview, m_playNextMediaView, m_firstTipView,
        m_lastPlayProgressSubview, m_cellNetSubview, m_centerView, m_fullLoadingView, m_playTopView,
        m_playBottomView;
    std::shared_ptr<kit::ui::Button> m_playBtn, m_centerPlayBtn, m_fullBtn, m_lockScreenBtn,
        m_leftBtnClick, m_replayVerLeftBtn, m_centerReplayBtn, m_cellnetBtn;
    std::shared_ptr<kit::ui::Slider> m_playSlider;
    std::shared_ptr<kit::ui::ProgressView> m_playProgressView, m_progressTotalView;
    std::shared_ptr<kit::ui::Label> m_curTimeLabel, m_totalTimeLabel, m_mediaNameTitleLabel,
        m_linkMediaTitleLabel, m_progressTotalLabel, m_totalProgressLabel, m_replayVerTitleLabel,
        m_cellnetTitleLabel;
    std::shared_ptr<kit::ui::ImageView> m_loadWebView;
    std::shared_ptr<VerticalProgressView> m_brightVerProgressView, m_volumeVerProgressView;
};
