// MediaPlaySubViewController: the play screen. The player sits at the top; under it a list with
// the title's header, the "猜你喜欢" recommendations and the comments, above the comment bar.
//
// Loading (MediaPlaySubViewController.cpp): setting a title id starts the advertising and
// comment-count requests at once; the advertising reply (whatever it says) leads to the play
// data, which fills the header, the recommendations and the bar, picks the episode (from a
// server history record, else from the local resume row, looked up on a global queue) and
// starts it; a finished download of that episode is offered once per run. A downloaded copy
// (offline mode) plays from the local web server at its stored position without any request.
//
// Layout and life cycle (MediaPlaySubViewControllerLayout.cpp): the view tree and its geometry,
// appearing and disappearing, background and return, full screen, rotation answers, the bar on
// the keyboard and leaving. Comments (MediaPlaySubViewControllerComments.cpp): pages of 500 with
// a load-more footer, or the empty-comments block.
//
// Casting (MediaPlaySubViewControllerCasting.cpp): the cast entry, the receiver list and the
// glue's reports. Pieces that other parts of the player fill in are reached through the hooks
// near the end (advertising views, the episode panel).
//
// Threads: main thread; only the resume lookup's database reads run on a global queue. Replies
// hold the screen weakly: make it with std::make_shared.
#pragma once

#include "app/MediaPlayScreen.h"
#include "browse/HomeChildTableCellDelegate.h"
#include "kit/ui/TableView.h"
#include "player/AlertListView.h"
#include "player/AllSelectCollectView.h"
#include "player/CommentDetailListTableViewCell.h"
#include "player/CommentModel.h"
#include "player/LBLinkManager.h"
#include "player/MediaPlayControllerView.h"
#include "player/MediaPlayHeaderView.h"
#include "player/MediaPlayerDelegate.h"
#include "promo/MediaLinkHorAdBottomView.h"
#include "promo/MediaPlayingAdSubview.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <vector>

class CommentView;
class UserInfoCardView;
class MediaDetailInfoView;
class MediaPlayerView;
class OMDeviceOrientationObserver;
namespace kit::ui {
class LoadMoreFooter;
class Slider;
} // namespace kit::ui
namespace model {
struct HomeChildCellModel;
}

class MediaPlaySubViewController : public MediaPlayScreen,
                                   public MediaPlayerDelegate,
                                   public MediaPlayHeaderViewDelegate,
                                   public MediaPlayControllerViewDelegate,
                                   public HomeChildTableCellDelegate,
                                   public CommentCellDelegate,
                                   public kit::ui::TableViewDataSource,
                                   public kit::ui::TableViewDelegate,
                                   public LBLinkManagerDelegate,
                                   public AlertListViewDelegate,
                                   public AllCollectMediasDelegate,
                                   public MediaLinkHorAdBottomDelegate,
                                   public MediaPlayingAdSubviewDelegate {
public:
    static constexpr int kCommentPageSize = 500;
    static constexpr double kCommentHeaderHeight = 52;
    static constexpr double kBarHeight = 49;
    static constexpr double kKeyboardBarHeight = 103;
    static constexpr double kEmptyCommentsHeight = 168;

    // The screen's geometry now: W × H, status bar S, home indicator B, player P = W × 9 / 16.
    struct Geometry {
        double W = 0, H = 0, S = 0, B = 0, P = 0;
    };
    static Geometry geometry();
    // The same for a screen of `size` (a window turning to it).
    static Geometry geometryFor(const QSizeF& size);
    // Height of the recommendations row for `count` titles on a screen `width` wide.
    static double recommendationsHeight(double width, std::size_t count);

    MediaPlaySubViewController();
    ~MediaPlaySubViewController() override;

    // ---- entry ----
    // Starts the advertising and comment-count requests.
    void setMediaId(const QString& mediaId) override;
    void setPid(const QString& pid) override { m_pid = pid; }
    // Takes the record's title id and starts the advertising request.
    void setHistroyModel(std::shared_ptr<model::MediaModel> history) override;
    void setLastPlayProgress(std::uint64_t seconds) override { m_lastPlayProgress = seconds; }
    void setLocalPlayUrl(const QString& url) override { m_localPlayUrl = url; }
    void setLocalMediaName(const QString& name) override { m_localMediaName = name; }

    QString mediaId() const override { return m_mediaId; }
    QString pid() const { return m_pid; }
    std::shared_ptr<model::MediaModel> histroyModel() const { return m_history; }
    std::uint64_t lastPlayProgress() const { return m_lastPlayProgress; }
    QString localPlayUrl() const { return m_localPlayUrl; }
    bool isOffline() const { return !m_localPlayUrl.isEmpty(); }
    std::shared_ptr<model::MediaModel> model() const { return m_model; }
    std::shared_ptr<model::HomeChildCellModel> homeChildModel() const { return m_homeChildModel; }
    QString playTitle() const { return m_playTitle; }
    std::size_t curPlayIndex() const { return m_curPlayIndex; }
    QString uploadUserId() const { return m_uploadUserId; }
    bool localHasCacheViewIsShow() const { return m_localHasCacheViewIsShow; }

    // ---- loading ----
    void getPlayAdDataWithMediaId(const QString& mediaId);
    void getPlayDataWithMediaId(const QString& mediaId);
    // Offers a finished download of the episode (once per download URL per run).
    void checkLocalHasCacheWithDownUrl(const QString& downUrl);
    void refreshBtnClick() override;

    // ---- views ----
    kit::ui::View* playerView() const { return m_playerView.get(); }
    // The player, made when the view loads; nullptr after removePlayerVc.
    MediaPlayerView* playView() const { return m_playView.get(); }
    kit::ui::View* contentView() const { return m_contentView.get(); }
    kit::ui::TableView* tableView() const { return m_tableView.get(); }
    MediaPlayHeaderView* mediaHeaderView() const { return m_mediaHeaderView.get(); }
    // The bar, made with the first play data.
    MediaPlayControllerView* mediaCroView() const { return m_mediaCroView.get(); }
    MediaDetailInfoView* mediaDetailView() const { return m_mediaDetailView.get(); }
    kit::ui::View* volumeView() const { return m_volumeView.get(); }
    kit::ui::Slider* volumeViewSlider() const { return m_volumeViewSlider.get(); }
    OMDeviceOrientationObserver* observer() const { return m_observer.get(); }

    // ---- comments ----
    const std::vector<CommentModelPtr>& commentList() const { return m_commentList; }
    long curCommentPage() const { return m_curCommentPage; }
    CommentView* commentView() const { return m_commentView.get(); }
    kit::ui::LoadMoreFooter* commentFooter() const { return m_footer.get(); }
    void getMediaCommentWithMediaId(const QString& mediaId);
    void refreshCommentData();
    void footerRefreshAction();
    void getCommentCountWithMediaId(const QString& mediaId);
    void addCommentSuccess();

    // ---- layout, life cycle ----
    bool fullScreen() const { return m_fullScreen; }
    bool isLockScreen() const { return m_isLockScreen; }
    double keyboardHeight() const { return m_keyboardHeight; }
    void fullScreen(bool full, bool isBtnClick);
    // The screen's full-screen state and the application's flag that the advertising views
    // read, written together here and nowhere else: every way into and out of full screen
    // (the player's switch, a downloaded copy's landscape, leaving, going away) passes here.
    void markFullScreen(bool full);
    void updateIPhonexIsHidden(bool hidden);
    void keyboardFrameChange();
    void willShowKeyboardFromFrame(const QRectF& from, const QRectF& to);
    void registNtf();
    void removeNtf();
    void appEnterBackground();
    void appDidBecomeActive();
    void pauseTimerOrPlay();
    // Leaves: dismissed when its stack holds fewer than 2 screens, else popped.
    void goBack();
    // Leaves full screen at once and turns the window back upright, for a screen on its way out
    // (the one below supports portrait only).
    void leaveFullScreenForExit();
    void leaveFullScreen() override;
    void willMoveToParentViewController(kit::ui::ViewController* parent) override;
    void didMoveToParentViewController(kit::ui::ViewController* parent) override;
    // Saves the position reached, once for the screen, whichever way it is left (back, taken
    // off its stack, the end of the program): the player's rules decide whether there is one.
    void savePositionOnLeaving();
    // Shuts the player down and drops it.
    void removePlayerVc();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void leftBtnClick() override { goBack(); }
    void viewWillTransitionToSize(const QSizeF& size) override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;
    int preferredInterfaceOrientationForPresentation() const override;
    kit::ui::StatusBarStyle preferredStatusBarStyle() const override;
    bool prefersStatusBarHidden() const override { return false; }
    bool prefersHomeIndicatorAutoHidden() const override { return m_isHomeIndicatorHidden; }
    kit::ui::StatusBarAnimation preferredStatusBarUpdateAnimation() const override {
        return kit::ui::StatusBarAnimation::Fade;
    }

    // ---- table ----
    int numberOfSectionsInTableView(kit::ui::TableView&) override;
    int numberOfRowsInSection(kit::ui::TableView&, int section) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;
    std::optional<double> heightForHeaderInSection(kit::ui::TableView&, int section) override;
    kit::ui::ViewPtr viewForHeaderInSection(kit::ui::TableView&, int section) override;
    void scrollViewDidScroll(kit::ui::ScrollView& scrollView) override;

    // ---- MediaPlayerDelegate ----
    void mediaPlayerViewLeftBtnClick(kit::ui::Button* sender) override;
    void mediaPlayerViewFullBtnClick(kit::ui::Button* sender, bool isClickFullBtn) override;
    void mediaPlayerViewLockScreenbtnClick(kit::ui::Button* sender) override;
    void mediaPlayerViewPlayTimeEndWithType(std::int64_t type) override;
    // Sets the system volume through the volume slider.
    void mediaPlayerViewVolumeChanged(double volume) override;
    void mediaPlayerViewRelaodMediaPlayDataClick() override;
    void didPlayNextMediaWithPlayUrl(const QString& url, const QString& downUrl) override;
    void mediaPlayerViewVerControlSelectSetPlayTitle(const QString& title,
                                                     std::uint64_t curIndex) override;

    // ---- header, bar, recommendations, comment rows ----
    void mediaPlayHeaderViewMediaDetailInfoBrnClick() override;
    void mediaPlayHeaderViewCommentCountClick() override;
    void MediaPlayControllerViewCommentBtnClick() override;
    void homeChildTableCellMediaListCellClick(kit::ui::IndexPath indexPath) override;
    bool answersMediaListCellClick() const override { return true; }

    // ---- casting (MediaPlaySubViewControllerCasting.cpp) ----
    // The glue, taken on first use: its playerUrl becomes the player's media_url and its
    // delegate this screen.
    LBLinkManager& linkManager();
    // The receiver list, made once with the screen's bounds, this screen its delegate.
    AlertListView& linkView();
    bool hasLinkView() const { return m_linkView != nullptr; }
    // Members only (the member alert otherwise): the list over the screen, then a search.
    void mediaPlayerViewLbLinkBtnClick() override;
    void mediaPlayerViewLinkVolumeChanged(std::uint64_t volume) override;
    void mediaPlayerViewLinkPlayTimeChanged(double fraction) override;
    void mediaPlayerViewLinkStopPlay() override;
    void mediaPlayerViewChangePlay() override;
    void mediaPlayerViewLinkBackBtnClick() override;
    void mediaPlayerViewLinkPlayBtnClick(kit::ui::Button* sender) override;
    void linkManagerSearchServices(const std::vector<kit::CastReceiverPtr>& services) override;
    void linkManagerLinkSuccess(const QString& name) override;
    void linkManagPlayStatus(unsigned status) override;
    void linkManagerPlayProgressInfo(const kit::CastProgress& progress) override;
    void linkManagerPlayOnError(const kit::CastError& error) override;
    void alertListViewLinkHelperBtnClick() override;
    // The member alert of the cast and download entries.
    void userUVipDownAlert();

    // ---- episodes and downloads (MediaPlaySubViewControllerEpisodes.cpp) ----
    // The open episode panel, or nullptr.
    AllSelectCollectView* allMediaListsSelectView() const {
        return m_allMediaListsSelectView.get();
    }
    void mediaPlayHeaderViewSelectMediaListModel(const model::CollectionModelPtr& episode,
                                                 qint64 curIndex) override;
    void allCollectMediasSelectedCollectionModel(const model::CollectionModelPtr& episode,
                                                 qint64 curIndex) override;
    void mediaPlayHeaderViewAllMediaBtnClick() override;
    void allCollectMediasSelectedDissmiss() override;
    // Takes the episode panel away (before a full-screen switch).
    void removeAlllistView();
    void mediaPlayHeaderViewDownBtnClick() override;
    void MediaPlayControllerViewDownBtnClick() override;
    void MediaPlayControllerViewCacheListBtnClick() override;
    // Cancels the first unfinished task of `downUrl`, or adds one; only http(s) addresses.
    void addDownWithZIZIStr(const QString& downUrl, const QString& indexTitle);
    void addMediaInfoWithType(const QString& type);

    // ---- favourites, cards and the other actions (MediaPlaySubViewControllerActions.cpp) ----
    void mediaPlayHeaderViewCollecBtnClick(kit::ui::Button& button) override;
    void MediaPlayControllerViewCollecBtnClick(kit::ui::Button& button) override;
    void mediaPlayerViewVerControlAddCollectionBtnClick(
        kit::ui::Button* button, const std::shared_ptr<model::MediaModel>&) override;
    // `rollback` puts the buttons and is_collect back when the change is not made.
    void addCollection(std::function<void()> rollback = {});
    void deleCollection(std::function<void()> rollback = {});
    void mediaPlayHeaderViewUploderInfoBtnClick() override;
    void commentCellDidSelectWithUserId(const QString& userId) override;
    void addCardViewWithUserId(const QString& userId, const QString& userType);
    // The user card over the screen, or nullptr.
    UserInfoCardView* infoCard() const { return m_infoCard.get(); }
    void mediaPlayHeaderViewFeedBackClick() override;
    void mediaPlayHeaderViewShareBtnClick() override;
    void MediaPlayControllerViewShareBtnClick() override;
    void mediaPlayHeaderViewSpecailViewClick(const QJsonObject& data) override;
    void checkUserTel();
    void mediaPlayerViewPresentVc(kit::ui::ViewController* screen) override;
    void mediaPlayPaused() override;
    void sendPlayConutine() override;
    void willPlayNextMedia() override;
    // The casting strip over the content area (one at a time), from the advertising store.
    void addBottomAdView();
    MediaLinkHorAdBottomView* adBottomView() const { return m_adBottomView.get(); }
    void mediaLinkHorAdBottomCloseBtnClick() override;

    // ---- in-player advertising (MediaPlaySubViewControllerAds.cpp); none offline ----
    // The pre-roll over the player area; it holds playback until it reports its end.
    void insertAdView();
    // The pause advertisement, made hidden in the player area.
    void insertCenterAdView();
    void showCenterAdVew(bool show);
    // Drops both views and gives the player its taps back.
    void removeAdView();
    MediaPlayingAdSubview* adFullSubview() const { return m_adFullSubview.get(); }
    MediaPlayingAdSubview* adCenterSubview() const { return m_adCenterSubview.get(); }
    void mediaPlayingAdSubviewLeftBtnClick() override;
    void mediaPlayingAdSubviewDissmiss() override;
    void mediaPlayingCenterBottomAdViewDissmiss(std::int64_t tag) override;
    void mediaPlayingAdSubViewFullBtnClick() override;
    void mediaPlayingAdClickedWithAdUrl(const QString& url, std::int64_t urlType) override;

private:
    // Shows the list over the screen and searches, the glue taken for the episode playing now.
    void showLinkViewAndSearch();
    std::weak_ptr<MediaPlaySubViewController> weakSelf();
    void applyPlayData(const QJsonObject& data);
    void startFromHistory();
    void startFromLocalResume();
    void startLocalPlayback();
    void showResourceError();
    double systemVolume() const;
    void buildViews();
    kit::ui::View& ensureCroView();
    void layoutPortrait();
    // The content under the player (list, header, bar, detail and strip) for a screen `g`.
    void layoutContent(const Geometry& g);
    void applyComments(const QJsonObject& reply, bool firstPage);
    // Steps of an episode choice once curPlayIndex is set: the player loads it from 0.
    void playChosenEpisode(const model::CollectionModelPtr& episode);
    // The download panel for members, the member alert for anybody else.
    void openDownloadPanel();
    void toggleCollection(kit::ui::Button& button);
    // The advertising views follow the layout, the countdown the screen's state.
    void layoutAdViews(bool full);
    void pauseAdCountdown();
    void resumeAdCountdown();

    // entry and title
    QString m_mediaId, m_pid, m_localPlayUrl, m_localMediaName;
    std::uint64_t m_lastPlayProgress = 0;
    std::shared_ptr<model::MediaModel> m_history;
    std::shared_ptr<model::MediaModel> m_model;
    std::shared_ptr<model::HomeChildCellModel> m_homeChildModel;
    QString m_playTitle;
    std::size_t m_curPlayIndex = 0;
    QString m_uploadUserId;
    bool m_localHasCacheViewIsShow = false;
    bool m_left = false;
    bool m_positionSaved = false;
    // Counts play-data replies applied, so a resume lookup of an older one is dropped.
    std::uint64_t m_loadGeneration = 0;

    // layout
    bool m_fullScreen = false;
    bool m_isHomeIndicatorHidden = false;
    double m_keyboardHeight = 0;
    bool m_isLockScreen = false;
    std::unique_ptr<OMDeviceOrientationObserver> m_observer;

    // views
    std::shared_ptr<kit::ui::View> m_playerView, m_contentView, m_volumeView;
    std::shared_ptr<MediaPlayerView> m_playView;
    std::weak_ptr<MediaPlayerView> m_droppedPlayView; // after removePlayerVc, while it lives
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<MediaPlayHeaderView> m_mediaHeaderView;
    std::shared_ptr<MediaPlayControllerView> m_mediaCroView;
    std::shared_ptr<MediaDetailInfoView> m_mediaDetailView;
    std::shared_ptr<kit::ui::Slider> m_volumeViewSlider;

    // comments
    long m_curCommentPage = 1;
    std::vector<CommentModelPtr> m_commentList;
    std::shared_ptr<CommentView> m_commentView;
    std::shared_ptr<kit::ui::LoadMoreFooter> m_footer;

    // casting
    LBLinkManager* m_linkManager = nullptr;
    std::shared_ptr<AlertListView> m_linkView;
    // episodes, cards, strip
    std::shared_ptr<AllSelectCollectView> m_allMediaListsSelectView;
    std::shared_ptr<UserInfoCardView> m_infoCard;
    std::shared_ptr<MediaLinkHorAdBottomView> m_adBottomView;
    std::shared_ptr<MediaPlayingAdSubview> m_adFullSubview, m_adCenterSubview;

    // Cleared on destruction: the casting replies' guard.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // The owner of this screen's own notice observations (the base screen keeps its own).
    char m_ntfToken = 0;
};
