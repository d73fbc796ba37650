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
// The controls are kit views under their outlet names, built in code (MediaPlayerViewLayout.cpp);
// the numbers the two layouts change are kept in layoutConst() and applied by layoutSubviews.
// The controls' actions are in MediaPlayerViewControls.cpp, the touch gestures in
// MediaPlayerViewGestures.cpp, the GIF and picture captures in MediaPlayerViewRecording.cpp, the
// full-screen panels and the sleep-timer alert's choices in MediaPlayerViewPanels.cpp, the
// casting overlay and its device panel in MediaPlayerViewCasting.cpp, the pre-roll and bottom
// advertising in MediaPlayerViewAdvertising.cpp.
#pragma once

#include "kit/core/NotificationCenter.h"
#include "kit/media/MoviePlayerOptions.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/View.h"
#include "player/CustRecordTimerView.h"
#include "player/LBLinkManager.h"
#include "player/MediaPlayerTimeAlertView.h"
#include "player/QZSlider.h"
#include "player/VerCollectionOptionView.h"
#include "player/VerSelectCollectionView.h"
#include "player/verPlaySpeedOptionView.h"
#include "promo/MediaPlayingAdSubview.h"
#include "promo/VerGifBrowerView.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
enum class MovieScalingMode;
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
class TapGestureRecognizer;
class PanGestureRecognizer;
} // namespace ui
} // namespace kit

namespace model {
struct MediaModel;
struct CollectionModel;
} // namespace model

class MediaPlayerDelegate;
class VerPlayShareOptionView;
class VerLinkOptionView;
class VerticalProgressView;

class MediaPlayerView : public kit::ui::View,
                        public MediaPlayerTimeAlertDelegate,
                        public VerSelectPlayColDelegate,
                        public VerGifBrowerViewDelegate,
                        public CustRecordTimerDelegate,
                        public VerOptionDelegate,
                        public VerPlaySpeedDelegate,
                        public LBLinkManagerDelegate,
                        public MediaPlayingAdSubviewDelegate,
                        public kit::ui::GestureRecognizerDelegate {
public:
    // The values the layouts change, under their constraint names (points).
    struct LayoutConst {
        double playTopViewTopSpaceConst = 0;
        double bottomCurTimeLeftSpaceConst = 9;
        double totalTimeLabelRightSpaceConst = 53;
        double selectBtnSpaceFullBtnConst = 0;
        double nextBtnWidthConst = 0;
        double playShareBtnRightSpaceConst = 8;
        double playMoreBtnWidthConst = 36;
        double fullBtnWidthConst = 40;
        double fullloadingImageWidthConst = 140;
        double lastProgressSubviewWidthConst = 221;
        double lastProgressSubviewHightConst = 39;
        double playNextMediaViewWidthConst = 110;
        // the casting overlay's
        double linkCenterBtnWidthConst = 80;
        double linkStopSpaceChangeBtnConst = -50;
        double linkVolumeSubviewWidthConst = 34;
        double linkVolumeSubviewHeightConst = 120;
        double changeBtnLeftSapceConst = 18;
        double linkSelectionBtnLeftSpaceConst = -31;
    };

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
    // Stores the flag and switches both tap recognisers.
    void setEnableTapGesture(bool enable);
    // Whether a tap or double tap on the picture acts: the taps are on and the play screen's
    // pause advertising does not show over the paused picture.
    bool tapsAct() const;
    std::int64_t cellNetType() const { return m_cellNetType; }
    double lastVolume() const { return m_lastVolume; }
    std::uint64_t lbVolume() const { return m_lbVolume; }
    void setLbVolume(std::uint64_t volume) { m_lbVolume = volume; }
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
    // An episode that could not play ("播放错误", "资源错误"): the loading covers stop and the
    // play buttons (the centre one in both layouts) load the episode again.
    void showPlayFailure();
    bool playFailed() const { return m_playFailed; }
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

    // ---- layouts, full screen, rotation, lock ----
    // true: the embedded layout; false: the full-screen layout (its controls 1 s later).
    void initUIIsHor(bool isHor);
    void initFullLoadingView();
    void initCenterView();
    void fullScreenMediaPlayerIsClickFull(bool isClickFull, kit::ui::Button* sender);
    void lockScreenBtnClick(kit::ui::Button* sender);
    void handleDeviceOrientationChange();
    // The play screen's pre-roll buttons: the layout for `full`, the full button following.
    void vcFullScreen(bool full);
    const LayoutConst& layoutConst() const { return m_const; }

    // ---- the control map ----
    void onceTapAction();
    void doubleTapAction();
    void centerPlayBtnClick(kit::ui::Button* sender) { playBtnClick(sender); }
    void backForwardBtnClick();
    void fastForwardBtnClick();
    void netxMediaBtnClick();
    void playSliderChangedAction();
    void playSliderChangedInside();
    void playSliderChangedEnd();
    void fullBtnClick(kit::ui::Button* sender) { fullScreenMediaPlayerIsClickFull(true, sender); }
    void selectCollectionBtnClick();
    void linkSelectionBtnClick();
    void closeLastProgressBtnClick() { hiddenLastPlayProgressSubview(); }
    void jumpPlayProgressBtnClick() {}
    // The episode picker, made on first use with the main screen's bounds.
    VerCollectionOptionView* verSeletColView();
    bool hasVerSeletColView() const { return m_verSeletColView != nullptr; }
    void verSelectMediaListPlayColModel(const model::CollectionModelPtr& m,
                                        qint64 curIndex) override;

    // ---- touch gestures ----
    kit::ui::TapGestureRecognizer& oneceTap() const { return *m_oneceTap; }
    kit::ui::TapGestureRecognizer& doubleTap() const { return *m_doubleTap; }
    kit::ui::PanGestureRecognizer& linkPan() const { return *m_linkPan; }
    std::uint64_t direction() const { return m_direction; }
    std::uint64_t endVideoTime() const { return m_endVideoTime; }
    bool gestureRecognizerShouldReceiveTouch(kit::ui::GestureRecognizer& recognizer,
                                             const kit::ui::Touch& touch) override;
    void touchesBegan(const kit::ui::Touch& touch) override;
    void touchesMoved(const kit::ui::Touch& touch) override;
    void touchesEnded(const kit::ui::Touch& touch) override;
    void touchesCancelled(const kit::ui::Touch& touch) override;

    // ---- advertising (MediaPlayerViewAdvertising.cpp) ----
    // The pre-roll over the player, from the full-screen episode panel: the video is held and the
    // loading cover shown until the advertisement ends.
    void insertAdView();
    // Rebuilds the bottom advertisement's windows of the episode from the stored entry.
    void initPlayAdData();
    // A new hidden bottom advertisement for the episode.
    void insertBottomAdView();
    // The window test of the progress tick (play second `seconds`).
    void mediaPlayProgress(std::uint64_t seconds);
    // Shows the bottom advertisement, or hides it and consumes the window now showing.
    void showBottomAdView(bool show);
    // Places the advertising views for the layout now on, 0.5 s after a switch.
    void fullBottomAdView();
    MediaPlayingAdSubview* adFullSubview() const { return m_adFullSubview.get(); }
    MediaPlayingAdSubview* adBottomSubview() const { return m_adBottomSubview.get(); }
    const std::vector<BottomAdModel>& bottomAdDataArray() const { return m_bottomAdDataArray; }
    std::optional<BottomAdModel> curShowAdModel() const { return m_curShowAdModel; }
    void mediaPlayingAdSubviewLeftBtnClick() override;
    void mediaPlayingAdSubviewDissmiss() override;
    void mediaPlayingCenterBottomAdViewDissmiss(std::int64_t tag) override;
    void mediaPlayingAdSubViewFullBtnClick() override;
    void mediaPlayingAdClickedWithAdUrl(const QString& url, std::int64_t urlType) override;

    // ---- GIF clips and snapshots ----
    // A recording runs from a press that started one until the release.
    bool isRecording() const { return m_isRecording; }
    // The end step has run for the last recording (it runs once per recording).
    bool isRecordEnd() const { return m_isRecordEnd; }
    // The countdown overlay and the capture preview, made on first use.
    CustRecordTimerView* recordView();
    bool hasRecordView() const { return m_recordView != nullptr; }
    VerGifBrowerView* verGifBrowerView();
    bool hasVerGifBrowerView() const { return m_verGifBrowerView != nullptr; }
    void takeGifBtnTouchDownClick(kit::ui::Button* sender);
    void takeGifBtnTouchUpInsideClick(kit::ui::Button* sender);
    void takeImageBtnClick(kit::ui::Button* sender);
    void custTimerViewEnd() override;
    void takeShortVideoEnd();
    void verGifBrowerViewDissmiss() override;
    void hiddenCorViewAnotherGifBtn();
    void showCorViewAnotherGifBtn();
    kit::ui::Button& gifBtn() const { return *m_gifBtn; }
    kit::ui::Button& pictureBtn() const { return *m_pictureBtn; }
    // ---- full-screen panels (MediaPlayerViewPanels.cpp) ----
    // The speed, option and share buttons: only in full screen; the panel is shown over
    // everything with the view's record.
    void playSpeedBtnClick();
    void playMoreBtnClick();
    void playShareBtnClick();
    // The panels, each made on first use with the main screen's bounds and kept.
    verPlaySpeedOptionView* verSpeedView();
    VerSelectCollectionView* verPlayOptionView();
    VerPlayShareOptionView* verPlayShareView();
    bool hasVerSpeedView() const { return m_verSpeedView != nullptr; }
    bool hasVerPlayOptionView() const { return m_verPlayOptionView != nullptr; }
    bool hasVerPlayShareView() const { return m_verPlayShareView != nullptr; }
    // What the option and speed panels report.
    void verOptionCollectionBtnClick(kit::ui::Button* sender,
                                     const model::MediaModelPtr& model) override;
    void verOptionTimeBtnClickWithModel(const model::MediaModelPtr& model) override;
    void verOptionScalBtnClickWithModel(const model::MediaModelPtr& model) override;
    void verOptionSuccessivePlayWithModel(const model::MediaModelPtr& model) override;
    void verSelectPlaySpeed(double speed, const model::MediaModelPtr& model) override;
    // ---- casting (MediaPlayerViewCasting.cpp) ----
    // The glue, taken on first access: its playerUrl becomes media_url and its delegate this view.
    LBLinkManager& linkManager();
    // Each cast entry of the view takes the glue again, playing episode and delegate both, so
    // that the list it opens is fed and a connection casts what plays now.
    void takeLinkManager();
    void lbLinkBtnClick();
    void verLinkBtnClicknew() { verOptionLinkBtnClick(); }
    // The full-screen cast entry (top bar and option panel): members only.
    void verOptionLinkBtnClick() override;
    void linkBackBtnClick();
    void stopLinkPlayBtnClick();
    void changeServerBtnClick();
    void heightVolumeBtnClick();
    void lowerVolumeBtnClick();
    void linSliderValueChanged();
    void linkPlayBtnClick(kit::ui::Button* sender);
    // One movement report of the overlay's drag: translation and location in playView.
    void linkPanStep(const QPointF& translation, const QPointF& location);
    // The full-screen device panel, made on first use with the main screen's bounds.
    VerLinkOptionView& verLinkView();
    bool hasVerLinkView() const { return m_verLinkView != nullptr; }
    // Made on first use; nothing shows it.
    VerticalProgressView& linkVolumeProgressView();
    bool hasLinkVolumeProgressView() const { return m_linkVolumeProgressView != nullptr; }
    void linkManagerSearchServices(const std::vector<kit::CastReceiverPtr>& services) override;
    void linkManagerLinkSuccess(const QString& name) override;
    void linkManagPlayStatus(unsigned status) override;
    void linkManagerPlayProgressInfo(const kit::CastProgress& progress) override;
    void linkManagerPlayOnError(const kit::CastError& error) override;
    kit::ui::Button& linkPlayBtn() const { return *m_linkPlayBtn; }
    kit::ui::Button& linkBackBtn() const { return *m_linkBackBtn; }
    kit::ui::Button& heightVolumeBtn() const { return *m_heightVolumeBtn; }
    kit::ui::Button& lowerVolumeBtn() const { return *m_lowerVolumeBtn; }
    kit::ui::View& linkVolumeSubview() const { return *m_linkVolumeSubview; }
    kit::ui::Label& curPlayTimeLabel() const { return *m_curPlayTimeLabel; }
    kit::ui::Label& totalPlayTimeLabel() const { return *m_totalPlayTimeLabel; }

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
    QZSlider& playSlider() const { return *m_playSlider; }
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
    kit::ui::ImageView& fullLoadingImageView() const { return *m_fullLoadingImageView; }
    kit::ui::ImageView& controlViewBgImageView() const { return *m_controlViewBgImageView; }
    kit::ui::View& playTopView() const { return *m_playTopView; }
    kit::ui::View& playBottomView() const { return *m_playBottomView; }
    kit::ui::View& centerRightSubview() const { return *m_centerRightSubview; }
    kit::ui::Button& topViewLeftBtn() const { return *m_topViewLeftBtn; }
    kit::ui::Button& playShareBtn() const { return *m_playShareBtn; }
    kit::ui::Button& playLinkBtn() const { return *m_playLinkBtn; }
    kit::ui::Button& playMoreBtn() const { return *m_playMoreBtn; }
    kit::ui::Button& linkBtn() const { return *m_linkBtn; }
    kit::ui::Button& nextMediaBtn() const { return *m_nextMediaBtn; }
    kit::ui::Button& playSpeedBtn() const { return *m_playSpeedBtn; }
    kit::ui::Button& selectCollectionBtn() const { return *m_selectCollectionBtn; }
    kit::ui::Button& backForwardBtn() const { return *m_backForwardBtn; }
    kit::ui::Button& fastForwardBtn() const { return *m_fastForwardBtn; }
    kit::ui::Button& linkSlectionBtn() const { return *m_linkSlectionBtn; }
    kit::ui::Button& firstTipCloseBtn() const { return *m_firstTipCloseBtn; }
    kit::ui::Label& lastProgressContTitleLabel() const { return *m_lastProgressContTitleLabel; }
    kit::ui::Button& jumpPlayBtn() const { return *m_jumpPlayBtn; }
    kit::ui::Label& linServerTitleLabel() const { return *m_linServerTitleLabel; }
    kit::ui::Label& linkPlayStatusLabel() const { return *m_linkPlayStatusLabel; }
    kit::ui::Button& stopLinkBtn() const { return *m_stopLinkBtn; }
    kit::ui::Button& changeServerBtn() const { return *m_changeServerBtn; }
    QZSlider& linkSlider() const { return *m_linkSlider; }
    VerticalProgressView& brightVerProgressView() const { return *m_brightVerProgressView; }
    VerticalProgressView& volumeVerProgressView() const { return *m_volumeVerProgressView; }

    void layoutSubviews() override;

private:
    void buildControls();
    // Binds the speed, more and share buttons to their panels.
    void initPanelActions();
    // The embedded layout takes every panel that is showing off the screen.
    void removeShownPanels();
    // The last steps of leaving: the progress timer and the engine go, the observers stop, and
    // the owner is told.
    void finishLeaving(kit::ui::Button* sender);
    // The overlay's styling and the controls the core does not build (initLbLinkUI).
    void initLbLinkUI();
    void layoutLinkSubviews();
    void linkPanAction();
    void initPanGesture();
    // Whether the swipe handlers may act; `cancelling` checks the shorter list.
    bool gesturesAllowed(bool cancelling) const;
    void showFullScreenControls(bool show);
    void getPlayUrlWithUrl(const QString& url);
    void getPlayDataWithUrl(const QString& url);
    // The engine's scaling for a record's scalMode (0 and 1 fit, 2 fill, 3 stretch).
    static kit::MovieScalingMode engineScalingMode(qint64 scalMode);
    // A URL of the local web server (its host and port), as downloaded copies are played.
    static bool isLocalServerUrl(const QString& url);
    void clearPlayFailure();
    void reloadFailedEpisode();
    void installMovieNotificationObservers();
    void loadStateDidChange();
    void playbackStateDidChange();
    void playbackDidFinish(int reason);
    // The matching episode's index in model.play_urls (titles compared without "\n"); -1.
    int currentEpisodeIndex() const;
    void resumeUnlessBlocked();
    // The first-use tip of full screen is to show now.
    bool firstTipDue() const;
    std::shared_ptr<kit::OneShot> afterOnMain(std::int64_t ms, std::function<void()> fn,
                                              bool holdStrongly);
    // Captures (MediaPlayerViewRecording.cpp).
    void wireCaptureButtons();
    bool recordViewOnScreen() const;
    void removeCaptureViewsForEmbeddedLayout();

    MediaPlayerDelegate* m_delegate = nullptr;
    std::shared_ptr<model::MediaModel> m_model;
    std::shared_ptr<model::CollectionModel> m_collectionModel;
    QString m_mediaName, m_mediaId, m_pid, m_mediaIndexTitle, m_mediaUrl, m_playUrl, m_localPlayUrl;
    // The last history entry posted (episode address and position in ms).
    QString m_historyPostedUrl;
    long m_historyPostedAt = -1;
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
    bool m_playFailed = false;
    // The episode ended while the first-use tip showed: the replay view waits for the tip.
    bool m_replayAfterTip = false;

    std::shared_ptr<kit::MoviePlayer> m_player;
    kit::MoviePlayerOptions m_options;
    std::unique_ptr<kit::RepeatingTimer> m_timer;
    // Every URL preparation, release and back starts a new generation: a playlist that
    // arrives for an older one is dropped.
    std::uint64_t m_loadGeneration = 0;
    kit::Observations m_observations{this};
    bool m_observing = false;

    std::shared_ptr<kit::OneShot> m_crollerHide, m_volumeHide, m_centerProgressHide, m_brightHide;
    LayoutConst m_const;
    std::shared_ptr<VerCollectionOptionView> m_verSeletColView;
    std::shared_ptr<kit::ui::TapGestureRecognizer> m_oneceTap, m_doubleTap;
    std::shared_ptr<kit::ui::PanGestureRecognizer> m_linkPan;
    QPointF m_startPoint;
    std::uint64_t m_direction = 2;
    double m_startVideoRate = 0;
    std::uint64_t m_endVideoTime = 0;
    double m_startBrightRate = 0;
    double m_startVolumeRate = 0;
    std::shared_ptr<MediaPlayerTimeAlertView> m_timeAlertView;
    // Captures.
    bool m_isRecording = false;
    bool m_isRecordEnd = true;
    std::shared_ptr<CustRecordTimerView> m_recordView;
    std::shared_ptr<VerGifBrowerView> m_verGifBrowerView;
    std::shared_ptr<verPlaySpeedOptionView> m_verSpeedView;
    std::shared_ptr<VerSelectCollectionView> m_verPlayOptionView;
    std::shared_ptr<VerPlayShareOptionView> m_verPlayShareView;
    // Advertising.
    void placeBottomAdView(bool full);
    // The size the bottom card was last placed for: a switch of layout reaches it half a second
    // later, and the layouts between keep it as it was.
    bool m_bottomAdFull = false;
    std::shared_ptr<MediaPlayingAdSubviewDelegate> asAdDelegate();
    std::shared_ptr<MediaPlayingAdSubview> m_adFullSubview, m_adBottomSubview;
    std::vector<BottomAdModel> m_bottomAdDataArray;
    std::optional<BottomAdModel> m_curShowAdModel;

    std::shared_ptr<kit::ui::View> m_playView, m_crollerView, m_playCenterView, m_lblinkSubView,
        m_centerProgressSubview, m_centerReplaySUbview, m_playNextMediaView, m_firstTipView,
        m_lastPlayProgressSubview, m_cellNetSubview, m_centerView, m_fullLoadingView, m_playTopView,
        m_playBottomView, m_centerRightSubview;
    std::shared_ptr<kit::ui::Button> m_playBtn, m_centerPlayBtn, m_fullBtn, m_lockScreenBtn,
        m_leftBtnClick, m_topViewLeftBtn, m_replayVerLeftBtn, m_centerReplayBtn, m_cellnetBtn,
        m_playShareBtn, m_playLinkBtn, m_playMoreBtn, m_linkBtn, m_nextMediaBtn, m_playSpeedBtn,
        m_selectCollectionBtn, m_backForwardBtn, m_fastForwardBtn, m_linkSlectionBtn,
        m_firstTipCloseBtn, m_jumpPlayBtn, m_closeLastSubviewBtn, m_gifBtn, m_pictureBtn,
        m_stopLinkBtn, m_changeServerBtn;
    std::shared_ptr<QZSlider> m_playSlider, m_linkSlider;
    std::shared_ptr<kit::ui::ProgressView> m_playProgressView, m_progressTotalView;
    std::shared_ptr<kit::ui::Label> m_curTimeLabel, m_totalTimeLabel, m_mediaNameTitleLabel,
        m_linkMediaTitleLabel, m_progressTotalLabel, m_totalProgressLabel, m_replayVerTitleLabel,
        m_cellnetTitleLabel, m_lastProgressContTitleLabel, m_linServerTitleLabel,
        m_linkPlayStatusLabel;
    std::shared_ptr<kit::ui::ImageView> m_loadWebView, m_fullLoadingImageView,
        m_controlViewBgImageView;
    std::shared_ptr<VerticalProgressView> m_brightVerProgressView, m_volumeVerProgressView;

    // casting
    LBLinkManager* m_linkManager = nullptr;
    std::shared_ptr<VerLinkOptionView> m_verLinkView;
    std::shared_ptr<VerticalProgressView> m_linkVolumeProgressView;
    std::shared_ptr<kit::OneShot> m_verLinkRemoval;
    std::shared_ptr<kit::ui::Button> m_linkPlayBtn, m_linkBackBtn, m_heightVolumeBtn,
        m_lowerVolumeBtn;
    std::shared_ptr<kit::ui::View> m_linkVolumeSubview;
    std::shared_ptr<kit::ui::Label> m_curPlayTimeLabel, m_totalPlayTimeLabel;
};
