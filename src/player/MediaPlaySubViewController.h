// MediaPlaySubViewController: the play screen. For now it shows only the player view at the top
// of the page: a title id loads the play data, picks the first episode with the locally stored
// resume position and plays it; a downloaded copy plays from the local web server at its stored
// position. The player's back button leaves.
#pragma once

#include "app/MediaPlayScreen.h"
#include "player/AlertListView.h"
#include "player/LBLinkManager.h"
#include "player/MediaPlayerDelegate.h"

#include <QJsonObject>

#include <memory>

class MediaPlayerView;
namespace kit::ui {
class Button;
}

class MediaPlaySubViewController : public MediaPlayScreen,
                                   public MediaPlayerDelegate,
                                   public LBLinkManagerDelegate,
                                   public AlertListViewDelegate {
public:
    MediaPlaySubViewController();
    ~MediaPlaySubViewController() override;

    void setMediaId(const QString& mediaId) override;
    void setPid(const QString& pid) override { m_pid = pid; }
    void setHistroyModel(std::shared_ptr<model::MediaModel> history) override;
    void setLastPlayProgress(std::uint64_t seconds) override { m_lastPlayProgress = seconds; }
    void setLocalPlayUrl(const QString& url) override { m_localPlayUrl = url; }
    void setLocalMediaName(const QString& name) override { m_localMediaName = name; }

    QString mediaId() const override { return m_mediaId; }
    QString localPlayUrl() const { return m_localPlayUrl; }
    std::shared_ptr<model::MediaModel> model() const { return m_model; }
    // The player view, made when the view loads.
    MediaPlayerView* playerView() const { return m_playerView.get(); }

    void getPlayDataWithMediaId(const QString& mediaId);
    // The comment action: a composer for the title, playback paused, the composer pushed.
    void commentBtnClick();
    kit::ui::Button* commentBtn() const { return m_commentBtn.get(); }
    // Saves the position, releases the player and leaves the screen.
    void goBack();

    void viewDidLoad() override;
    // Online, the window may turn while this screen is on top (the base screen forbids it).
    void viewWillAppear(bool animated) override;
    void leftBtnClick() override;
    unsigned supportedInterfaceOrientations() const override;
    // No autorotation while the player is locked.
    bool shouldAutorotate() const override { return !m_isLockScreen; }
    bool isFullScreen() const { return m_isFullScreen; }
    bool isLockScreen() const { return m_isLockScreen; }

    // MediaPlayerDelegate
    void mediaPlayerViewLeftBtnClick(kit::ui::Button* sender) override;
    void mediaPlayerViewRelaodMediaPlayDataClick() override;
    // Full screen follows the button: the window turns and the player takes the screen (or
    // width × 9/16 at the top again), then the player learns the device's orientation.
    void mediaPlayerViewFullBtnClick(kit::ui::Button* sender, bool isClickFullBtn) override;
    void mediaPlayerViewLockScreenbtnClick(kit::ui::Button* sender) override;
    // The system volume keeps the value within 0..1.
    void mediaPlayerViewVolumeChanged(double volume) override;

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

private:
    // Shows the list over the screen and searches, the glue taken for the episode playing now.
    void showLinkViewAndSearch();
    void applyPlayData(const QJsonObject& data);
    void startPlayback();
    void startLocalPlayback();

    QString m_mediaId, m_pid, m_localPlayUrl, m_localMediaName;
    std::uint64_t m_lastPlayProgress = 0;
    std::shared_ptr<model::MediaModel> m_history;
    std::shared_ptr<model::MediaModel> m_model;
    bool m_playbackPending = false;
    bool m_left = false;
    bool m_isFullScreen = false;
    bool m_isLockScreen = false;
    std::shared_ptr<MediaPlayerView> m_playerView;
    // Stands in for the comment entry under the player until the page around it is built.
    std::shared_ptr<kit::ui::Button> m_commentBtn;
    void initCommentEntry();
    LBLinkManager* m_linkManager = nullptr;
    std::shared_ptr<AlertListView> m_linkView;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
