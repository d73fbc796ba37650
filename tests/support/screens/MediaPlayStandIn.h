// MediaPlayStandIn: the play screen until the real one is built: it shows the title id (or the
// local download) it was given, records the entry values for tests, and answers the
// orientation questions as the play screen does. For a title it also offers the play
// screen's download entries: "下载剧集" lists the episodes (a play-data request, sent only on
// that tap) and queues the one tapped; "缓存列表" opens the downloads home.
#pragma once

#include "app/MediaPlayScreen.h"

#include <vector>

class MediaPlayStandIn : public MediaPlayScreen {
public:
    void setMediaId(const QString& mediaId) override;
    void setPid(const QString& pid) override { m_pid = pid; }
    void setHistroyModel(std::shared_ptr<model::MediaModel> history) override;
    void setLastPlayProgress(std::uint64_t seconds) override { m_lastPlayProgress = seconds; }
    void setLocalPlayUrl(const QString& url) override;
    void setLocalMediaName(const QString& name) override { m_localMediaName = name; }

    QString mediaId() const override { return m_mediaId; }
    QString pid() const { return m_pid; }
    std::shared_ptr<model::MediaModel> histroyModel() const { return m_history; }
    std::uint64_t lastPlayProgress() const { return m_lastPlayProgress; }
    QString localPlayUrl() const { return m_localPlayUrl; }
    QString localMediaName() const { return m_localMediaName; }

    void viewDidLoad() override;
    void rightBtnClick(kit::ui::Button& button) override;
    // The episodes' download buttons, once the play data arrived (for tests).
    const std::vector<std::shared_ptr<kit::ui::Button>>& episodeButtons() const {
        return m_episodeButtons;
    }
    void showEpisodes();
    void viewWillAppear(bool animated) override;
    void viewWillTransitionToSize(const QSizeF& size) override;
    // As the play screen: a downloaded title plays in landscape only (presented); a pushed one
    // lets the window turn while it is on screen.
    unsigned supportedInterfaceOrientations() const override;
    int preferredInterfaceOrientationForPresentation() const override;

private:
    void refresh();
    QString m_mediaId;
    QString m_pid;
    std::shared_ptr<model::MediaModel> m_history;
    std::uint64_t m_lastPlayProgress = 0;
    QString m_localPlayUrl;
    QString m_localMediaName;
    std::shared_ptr<kit::ui::View> m_label;
    std::shared_ptr<kit::ui::Button> m_downloadBtn;
    std::vector<std::shared_ptr<kit::ui::Button>> m_episodeButtons;
};
