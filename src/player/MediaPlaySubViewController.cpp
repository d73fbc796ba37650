// The play screen, in its first form: the player only.
#include "player/MediaPlaySubViewController.h"

#include "app/OrientationControl.h"
#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/services/SystemVolume.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"
#include "net/QZRequestManager.h"
#include "player/MediaPlayerView.h"
#include "store/QRXDao.h"

#include <QJsonArray>

MediaPlaySubViewController::MediaPlaySubViewController() {
    setHidesBottomBarWhenPushed(true);
}

MediaPlaySubViewController::~MediaPlaySubViewController() {
    *m_alive = false;
    if (m_playerView) {
        m_playerView->setDelegate(nullptr);
        m_playerView->shutDownMedia();
    }
}

void MediaPlaySubViewController::setMediaId(const QString& mediaId) {
    m_mediaId = QStringLiteral("%1").arg(mediaId);
    getPlayDataWithMediaId(m_mediaId);
}

void MediaPlaySubViewController::setHistroyModel(std::shared_ptr<model::MediaModel> history) {
    m_history = std::move(history);
    if (!m_history)
        return;
    m_mediaId = m_history->vod_id;
    getPlayDataWithMediaId(m_mediaId);
}

void MediaPlaySubViewController::getPlayDataWithMediaId(const QString& mediaId) {
    std::weak_ptr<bool> alive = m_alive;
    QZRequestManager::manger().getPlayDataWithMeidaId(
        mediaId,
        [this, alive](const QJsonObject& reply) {
            if (!alive.lock() || m_left)
                return;
            if (reply.value(QLatin1String("code")).toVariant().toInt() == 200)
                applyPlayData(reply.value(QLatin1String("data")).toObject());
        },
        [this, alive](const kit::HttpError& error) {
            if (!alive.lock() || m_left)
                return;
            if (isViewLoaded()) {
                showNoneNetViewWithError(error.localizedDescription);
                m_playerView->setCellNetSubViewType(0);
            }
        });
}

void MediaPlaySubViewController::applyPlayData(const QJsonObject& data) {
    const QJsonArray list = data.value(QLatin1String("list")).toArray();
    if (list.isEmpty() || !list.first().isObject())
        return; // nothing to play
    m_model = model::MediaModel::playModelWithDic(list.first().toObject());
    m_playbackPending = true;
    if (isViewLoaded())
        startPlayback();
}

void MediaPlaySubViewController::startPlayback() {
    if (!m_playbackPending || !m_model || !m_playerView)
        return;
    m_playbackPending = false;
    MediaPlayerView& player = *m_playerView;
    const double volume = kit::SystemVolume::shared().volume();
    VazAvaVud::defaultObj().setSysVolume(volume);
    player.setMedia_id(m_mediaId);
    player.setMediaName(m_model->vod_name);
    player.setModel(m_model);
    player.setPid(m_pid);
    player.setCurVolume(volume);

    if (m_history) {
        // Opened from the server history: its episode URL, position and percentage.
        m_model->nowTime = m_history->nowTime;
        for (const auto& episode : m_model->play_urls)
            if (episode && episode->url == m_history->history_zizi) {
                player.setCollectionModel(episode);
                break;
            }
        player.setMediaName(m_history->vod_name);
        player.mediaPlayerLoadUrl(m_history->history_zizi, m_history->nowTime,
                                  m_history->play_progress.toDouble());
        return;
    }
    if (m_model->play_urls.empty() || !m_model->play_urls.front())
        return;
    const auto episode = m_model->play_urls.front();
    const QString title = QString(episode->title).remove(QLatin1Char('\n'));
    player.setCollectionModel(episode);
    m_model->play_index = title;
    store::QRXDao& dao = store::QRXDao::dao();
    const QString stored = dao.selectHavePlayProgressInTableWithModel(*m_model);
    if (stored.isEmpty()) {
        dao.insertPlayModelWithPlayUrl(episode->url, *m_model, 0);
    } else if (QString(stored).remove(QLatin1Char('\n')) == title) {
        dao.selectPlayProgressInTableWithMediaId(m_mediaId, [this](qint64 seconds) {
            m_lastPlayProgress = quint64(std::max<qint64>(0, seconds));
        });
        m_model->historyPalySeconds = m_lastPlayProgress;
    }
    player.mediaPlayerLoadUrl(episode->url, m_model->nowTime, 0);
}

void MediaPlaySubViewController::startLocalPlayback() {
    MediaPlayerView& player = *m_playerView;
    std::uint64_t seconds = 0;
    store::QRXDao::dao().selectCacheMediaProgressInTableWithUrl(
        m_localPlayUrl,
        [&seconds](qint64 stored) { seconds = quint64(std::max<qint64>(0, stored)); });
    player.setLocalPlayProgress(seconds);
    player.setMediaName(m_localMediaName);
    player.setCurVolume(kit::SystemVolume::shared().volume());
    player.loadPlayer(m_localPlayUrl);
}

void MediaPlaySubViewController::viewDidLoad() {
    MediaPlayScreen::viewDidLoad();
    VazAvaVud::defaultObj().setUrlVodid(QString());
    navBar().setHidden(true);
    view()->setBackgroundColor(Qt::black);
    const double w = kit::ui::Screen::mainBounds().width();
    m_playerView = std::make_shared<MediaPlayerView>(QRectF(0, 0, w, w * 9 / 16));
    m_playerView->setDelegate(this);
    view()->addSubview(m_playerView);
    setContentFrame(QRectF(0, w * 9 / 16, w, kit::ui::Screen::mainBounds().height() - w * 9 / 16));
    initCommentEntry();
    if (!m_localPlayUrl.isEmpty()) {
        startLocalPlayback();
        return;
    }
    if (VazAvaVud::defaultObj().netType() == 0)
        m_playerView->setCellNetSubViewType(0);
    startPlayback();
}

void MediaPlaySubViewController::viewWillAppear(bool animated) {
    MediaPlayScreen::viewWillAppear(animated);
    if (m_localPlayUrl.isEmpty())
        VazAvaVud::defaultObj().setAllowRotation(true);
}

void MediaPlaySubViewController::goBack() {
    if (m_left)
        return;
    m_left = true;
    if (m_playerView) {
        m_playerView->setIsBack(true);
        m_playerView->updatePlayHistory();
        m_playerView->shutDownMedia();
        m_playerView->removeNtf();
    }
    VazAvaVud::defaultObj().setAllowRotation(false);
    QRXBaseViewController::leftBtnClick();
}

void MediaPlaySubViewController::leftBtnClick() {
    goBack();
}

unsigned MediaPlaySubViewController::supportedInterfaceOrientations() const {
    return QRXBaseViewController::supportedInterfaceOrientations();
}

void MediaPlaySubViewController::mediaPlayerViewLeftBtnClick(kit::ui::Button*) {
    goBack();
}

void MediaPlaySubViewController::mediaPlayerViewRelaodMediaPlayDataClick() {
    getPlayDataWithMediaId(m_mediaId);
    hiddenNoneNetView();
}

void MediaPlaySubViewController::mediaPlayerViewFullBtnClick(kit::ui::Button* sender, bool) {
    std::weak_ptr<bool> alive = m_alive;
    const bool full = sender ? sender->isSelected() : m_playerView && m_playerView->fullScreen();
    kit::onMain([this, alive, full] {
        if (!alive.lock() || !m_playerView)
            return;
        if (full && m_linkView)
            m_linkView->removeFromSuperview(); // full screen has its own receiver list
        m_isFullScreen = full;
        namespace O = OrientationControl;
        // Landscape keeps the side the device was turned to (right from the button).
        const unsigned bits = !full ? O::Option::Portrait
                              : O::deviceOrientation() == O::LandscapeLeft
                                  ? O::Option::LandscapeLeft
                                  : O::Option::LandscapeRight;
        setOmSupportOrientations(bits);
        const QRectF screen = kit::ui::Screen::mainBounds();
        m_playerView->setFrame(full ? QRectF(QPointF(0, 0), screen.size())
                                    : QRectF(0, 0, screen.width(), screen.width() * 9 / 16));
        // Over everything else of the page while full.
        view()->bringSubviewToFront(m_playerView.get());
        m_playerView->setCurOrientation(O::deviceOrientation());
    });
}

void MediaPlaySubViewController::mediaPlayerViewLockScreenbtnClick(kit::ui::Button*) {
    m_isLockScreen = !m_isLockScreen;
}

void MediaPlaySubViewController::mediaPlayerViewVolumeChanged(double volume) {
    kit::SystemVolume::shared().setVolume(volume);
}
