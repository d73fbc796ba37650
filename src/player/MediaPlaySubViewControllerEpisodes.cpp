// The play screen's episodes and downloads: an episode chosen in the header's strip or in the
// all-episodes panel, the panel itself, the download panel for members, the download toggle of
// an episode, the usage report and the download list.
#include "player/MediaPlaySubViewController.h"

#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "download/CacheModel.h"
#include "download/MediaCacheManager.h"
#include "kit/ui/NavigationController.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "player/LBLinkManager.h"
#include "player/MediaPlayerView.h"
#include "util/Tools.h"

namespace {

// Takes a copy, so the episode's own title keeps its line breaks. Only '\n' is removed.
QString withoutLineBreaks(QString text) {
    return text.remove(QLatin1Char('\n'));
}

// With no user present the answer is false, so downloads stay closed to someone not signed in.
bool isMember() {
    const auto user = VazAvaVud::defaultObj().userModel();
    return user && user->isVip();
}

} // namespace

// ---- episode choice ----

void MediaPlaySubViewController::mediaPlayHeaderViewSelectMediaListModel(
    const model::CollectionModelPtr& episode, qint64 curIndex) {
    // Clamped before the conversion, since -1 as std::size_t would become a huge index.
    m_curPlayIndex = std::size_t(std::max<qint64>(0, curIndex));
    playChosenEpisode(episode);
}

// Both panels report here, and isDown tells them apart: in the download panel a tap toggles a
// download and leaves the playing episode and m_curPlayIndex as they are.
void MediaPlaySubViewController::allCollectMediasSelectedCollectionModel(
    const model::CollectionModelPtr& episode, qint64 curIndex) {
    if (m_allMediaListsSelectView && m_allMediaListsSelectView->isDown()) {
        if (episode)
            addDownWithZIZIStr(episode->downUrl, episode->title);
        return;
    }
    m_curPlayIndex = std::size_t(std::max<qint64>(0, curIndex));
    // An index past the list is kept, and nothing plays.
    if (m_model && curIndex >= 0 && std::size_t(curIndex) < m_model->play_urls.size())
        playChosenEpisode(episode);
}

// Needs the episode, the player and the model; if one is missing, nothing changes. The title, ids
// and models are handed over before the load at the end, so the player starts with the new
// episode's data.
void MediaPlaySubViewController::playChosenEpisode(const model::CollectionModelPtr& episode) {
    if (!episode || !m_playView || !m_model)
        return;
    MediaPlayerView& player = *m_playView;
    m_playTitle = withoutLineBreaks(episode->title);
    player.mediaPlayerWillLoadUrl();
    m_mediaHeaderView->setCurPlayTitle(m_playTitle);
    player.setMediaName(m_model->vod_name);
    player.setMedia_id(m_mediaId);
    player.setCollectionModel(episode);
    player.setModel(m_model);
    player.setPid(m_pid);
    const QString url = episode->url;
    // While linked, the link manager is given the new address too; the player below loads it in
    // either case.
    if (VazAvaVud::defaultObj().mediaIslinking())
        LBLinkManager::manager().changeLinkPlayUrl(url);
    // The pre-roll plays again before every chosen episode.
    insertAdView();
    insertCenterAdView();
    player.setCurVolume(systemVolume());
    player.mediaPlayerLoadUrl(url, 0, 0);
    // Downloads are matched by downUrl, not by the address that plays, as in addDownWithZIZIStr.
    checkLocalHasCacheWithDownUrl(episode->downUrl);
}

// ---- the episode panel ----

void MediaPlaySubViewController::mediaPlayHeaderViewAllMediaBtnClick() {
    if (!m_model || m_model->vod_id.isEmpty() || !m_contentView)
        return;
    removeAlllistView();
    const Geometry g = geometry();
    // The panel fills the space under the player. On a 360 by 640 screen that is not notched, the
    // player is 202.5 high and the top inset 20, which leaves 417.5.
    m_allMediaListsSelectView =
        std::make_shared<AllSelectCollectView>(QRectF(0, 0, g.W, g.H - g.P - g.S - g.B));
    AllSelectCollectView& panel = *m_allMediaListsSelectView;
    panel.setDelegate(this);
    panel.setModel(m_model);
    panel.setIsDown(false);
    panel.setCurPlayTitle(m_playTitle);
    // The bar is raised before the panel is added, so the panel ends up above it and covers it.
    // The download panel uses the opposite order to keep the bar in view.
    if (m_mediaCroView)
        m_contentView->bringSubviewToFront(m_mediaCroView.get());
    m_contentView->addSubview(m_allMediaListsSelectView);
}

// Lets go of the panel and hides the bar's download area, but does not take the panel out of the
// view tree. The delegate is cleared first because the view tree may keep the panel alive after
// the reset.
void MediaPlaySubViewController::allCollectMediasSelectedDissmiss() {
    if (m_allMediaListsSelectView)
        m_allMediaListsSelectView->setDelegate(nullptr);
    m_allMediaListsSelectView.reset();
    if (m_mediaCroView)
        m_mediaCroView->setHiddenDownSubView(true);
}

void MediaPlaySubViewController::removeAlllistView() {
    if (!m_allMediaListsSelectView)
        return;
    // Must come first: the call below resets the pointer.
    m_allMediaListsSelectView->removeFromSuperview();
    allCollectMediasSelectedDissmiss();
}

// ---- downloads ----

void MediaPlaySubViewController::mediaPlayHeaderViewDownBtnClick() {
    openDownloadPanel();
}

void MediaPlaySubViewController::MediaPlayControllerViewDownBtnClick() {
    // The bar has ended editing already.
    openDownloadPanel();
}

// Membership is checked before anything else, so a non-member gets only the alert, with no report
// sent and no panel opened.
void MediaPlaySubViewController::openDownloadPanel() {
    if (!isMember()) {
        userUVipDownAlert();
        return;
    }
    if (m_mediaCroView)
        m_mediaCroView->setHiddenDownSubView(false);
    addMediaInfoWithType(QStringLiteral("2"));
    if (!m_model || m_model->vod_id.isEmpty() || !m_contentView)
        return;
    // A panel already open gives way to the new one.
    if (m_allMediaListsSelectView) {
        // Done here and not through removeAlllistView, which would hide the bar's download area
        // that was shown a few steps above.
        m_allMediaListsSelectView->setDelegate(nullptr);
        m_allMediaListsSelectView->removeFromSuperview();
    }
    const Geometry g = geometry();
    // It ends at the bar, whose download area offers the download list.
    m_allMediaListsSelectView = std::make_shared<AllSelectCollectView>(
        QRectF(0, 0, g.W, g.H - g.P - g.S - kBarHeight - g.B));
    AllSelectCollectView& panel = *m_allMediaListsSelectView;
    panel.setDelegate(this);
    panel.setModel(m_model);
    // This flag makes allCollectMediasSelectedCollectionModel treat a tap as a download toggle
    // instead of a choice to play.
    panel.setIsDown(true);
    m_contentView->addSubview(m_allMediaListsSelectView);
    panel.reloadCollectionView();
    if (m_mediaCroView)
        m_contentView->bringSubviewToFront(m_mediaCroView.get());
}

// Works as a toggle with three outcomes: an unfinished task for this address is cancelled, a
// finished one is left alone, and an unknown address is added as a new task.
void MediaPlaySubViewController::addDownWithZIZIStr(const QString& downUrl,
                                                    const QString& indexTitle) {
    if (!downUrl.startsWith(QLatin1String("http")))
        return;
    MediaCacheManager& manager = MediaCacheManager::manager();
    bool known = false;
    MediaCacheManager::Task running;
    for (const MediaCacheManager::Task& task : manager.downLoadArray()) {
        if (!task || task->downUrl() != downUrl)
            continue;
        known = true;
        // A finished match only sets known and the search goes on, so an unfinished task with the
        // same address still wins. It is cancelled after the loop, because changing the list
        // during the walk could invalidate the iterators.
        if (!task->isok()) {
            running = task;
            break;
        }
    }
    if (running) {
        running->deleteTask();
        manager.downloadCancelWithModel(running);
        Tools::showToast(QStringLiteral("已取消缓存"));
        return;
    }
    if (known)
        return; // downloaded already
    manager.addCacheTaskWithDownUrl(downUrl, indexTitle, m_model ? m_model->vod_name : QString(),
                                    m_mediaId);
}

// Both callbacks are empty: the report runs beside the download panel, and its failure neither
// shows nor holds anything up.
void MediaPlaySubViewController::addMediaInfoWithType(const QString& type) {
    QZRequestManager::manger().addMediaInfoMediaId(
        m_mediaId, type, [](const QJsonObject&) {}, [](const kit::HttpError&) {});
}

void MediaPlaySubViewController::MediaPlayControllerViewCacheListBtnClick() {
    auto screen = ScreenFactory::make(QStringLiteral("MyCacheMediaHomeViewController"));
    // Returns before the pause, so playback goes on if the factory has no such screen.
    if (!screen)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    pauseTimerOrPlay();
    if (kit::ui::NavigationController* nav = navigationController())
        nav->pushViewController(screen, true);
}
