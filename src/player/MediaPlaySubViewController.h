// MediaPlaySubViewController: the play screen. For now it shows only the player view at the top
// of the page: a title id loads the play data, picks the first episode with the locally stored
// resume position and plays it; a downloaded copy plays from the local web server at its stored
// position. The player's back button leaves.
#pragma once

#include "app/MediaPlayScreen.h"
#include "player/MediaPlayerDelegate.h"

#include <QJsonObject>

#include <memory>

class MediaPlayerView;

class MediaPlaySubViewController : public MediaPlayScreen, public MediaPlayerDelegate {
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
    // Saves the position, releases the player and leaves the screen.
    void goBack();

    void viewDidLoad() override;
    void leftBtnClick() override;
    unsigned supportedInterfaceOrientations() const override;

    // MediaPlayerDelegate
    void mediaPlayerViewLeftBtnClick(kit::ui::Button* sender) override;
    void mediaPlayerViewRelaodMediaPlayDataClick() override;

private:
    void applyPlayData(const QJsonObject& data);
    void startPlayback();
    void startLocalPlayback();

    QString m_mediaId, m_pid, m_localPlayUrl, m_localMediaName;
    std::uint64_t m_lastPlayProgress = 0;
    std::shared_ptr<model::MediaModel> m_history;
    std::shared_ptr<model::MediaModel> m_model;
    bool m_playbackPending = false;
    bool m_left = false;
    std::shared_ptr<MediaPlayerView> m_playerView;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
