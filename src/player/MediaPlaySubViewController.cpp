// The play screen: entry, the advertising and play-data chain, the choice of episode and resume
// position, the downloaded-copy offer and offline mode.
#include "player/MediaPlaySubViewController.h"

#include "app/VazAvaVud.h"
#include "download/DownloadPaths.h"
#include "kit/core/DispatchQueue.h"
#include "kit/services/SystemVolume.h"
#include "kit/ui/Button.h"
#include "kit/ui/Slider.h"
#include "model/CollectionModel.h"
#include "model/HomeChildCellModel.h"
#include "model/MediaModel.h"
#include "model/ReplyValue.h"
#include "model/SpecialModel.h"
#include "net/QZRequestManager.h"
#include "player/LBLinkManager.h"
#include "player/MediaPlayerView.h"
#include "player/OMDeviceOrientationObserver.h"
#include "store/QRXDao.h"
#include "user/UserInfoCardView.h"
#include "util/Tools.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// Takes code as a number or as numeric text, so 200 and "200" both pass; a missing code reads as 0
// and fails.
bool isSuccess(const QJsonObject& reply) {
    return reply.value(QLatin1String("code")).toVariant().toInt() == 200;
}

// A reply value as text: strings as they are, numbers without a fraction.
QString textOf(const QJsonValue& value) {
    // toInteger gives 0 for a number with a fraction, so 12.5 fails the comparison and becomes
    // "12.5" below, while 12.0 passes and becomes "12".
    if (value.isDouble() && value.toDouble() == double(value.toInteger()))
        return QString::number(value.toInteger());
    // A missing or null value ends up as empty text here.
    return value.toVariant().toString();
}

// Accepts true, 1 and "1" alike; a missing value, "0" or text that is no number counts as false.
bool flagOf(const QJsonValue& value) {
    return value.isBool() ? value.toBool() : value.toVariant().toInt() != 0;
}

// Takes its text by value, so the caller's string keeps its line breaks. Titles must pass through
// here on both sides of a comparison, or the same episode would not match itself.
QString withoutLineBreaks(QString text) {
    return text.remove(QLatin1Char('\n'));
}

} // namespace

MediaPlaySubViewController::MediaPlaySubViewController() {
    setHidesBottomBarWhenPushed(true);
}

MediaPlaySubViewController::~MediaPlaySubViewController() {
    *m_alive = false;
    // The manager is only pointed to, not owned, and its delegate may have changed since; clearing
    // it without the test would cut off the new one.
    if (m_linkManager && m_linkManager->delegate() == this)
        m_linkManager->setDelegate(nullptr);
    if (m_linkView)
        m_linkView->setDelegate(nullptr);
    // Shuts down and stops observing; leaving the screen is goBack's, never destruction's.
    // A screen that goes while full screen (its presenter dismissed under it) leaves it too.
    if (m_fullScreen)
        markFullScreen(false);
    removeNtf();
    removePlayerVc();
    // A player dropped by removePlayerVc may still be held elsewhere. This comes after that call
    // so that a player dropped just now is covered as well.
    if (auto dropped = m_droppedPlayView.lock(); dropped && dropped->delegate() == this)
        dropped->setDelegate(nullptr);
    kit::SystemVolume::shared().removeObserver(this);
    // The views are shared and may outlive the screen, so each one made is told to forget it;
    // those never created are skipped.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    if (m_mediaHeaderView)
        m_mediaHeaderView->setDelegate(nullptr);
    if (m_mediaCroView)
        m_mediaCroView->setDelegate(nullptr);
    if (m_allMediaListsSelectView)
        m_allMediaListsSelectView->setDelegate(nullptr);
}

std::weak_ptr<MediaPlaySubViewController> MediaPlaySubViewController::weakSelf() {
    // The lock gives null while no shared_ptr owns the screen, as during construction. The weak
    // pointer is then empty and each callback built on it returns without effect, so titles must
    // be set after std::make_shared has finished.
    return std::static_pointer_cast<MediaPlaySubViewController>(weak_from_this().lock());
}

// ---- entry ----

void MediaPlaySubViewController::setMediaId(const QString& mediaId) {
    m_mediaId = QStringLiteral("%1").arg(mediaId);
    getPlayAdDataWithMediaId(m_mediaId);
    getCommentCountWithMediaId(m_mediaId);
}

// A null record clears the history but leaves the current title id and asks for nothing. The
// comment count is not requested here, as applyPlayData asks for it in any case.
void MediaPlaySubViewController::setHistroyModel(std::shared_ptr<model::MediaModel> history) {
    m_history = std::move(history);
    if (!m_history)
        return;
    m_mediaId = m_history->vod_id;
    getPlayAdDataWithMediaId(m_mediaId);
}

// ---- loading ----

void MediaPlaySubViewController::getPlayAdDataWithMediaId(const QString& mediaId) {
    // The callbacks hold only this weak pointer and the id, so a pending request does not keep the
    // screen alive; m_left also stops replies for a screen that still exists but has been left.
    auto weak = weakSelf();
    QZRequestManager::manger().getMediaPlayAdSuccess(
        [weak, mediaId](const QJsonObject& reply) {
            auto self = weak.lock();
            if (!self || self->m_left)
                return;
            // Any other code leaves the stored advertising as it was, and the title still loads
            // through the call after this block.
            if (isSuccess(reply)) {
                const QJsonObject d = reply.value(QLatin1String("data")).toObject();
                VazAvaVud& app = VazAvaVud::defaultObj();
                const auto record = [&d](const char* key) {
                    return d.value(QLatin1String(key)).toObject();
                };
                // Only non-empty text counts as a type: a record whose play_ad_type is a number,
                // or which is missing altogether, leaves its flag false.
                const auto hasType = [](const QJsonObject& r) {
                    const QJsonValue type = r.value(QLatin1String("play_ad_type"));
                    return type.isString() && !type.toString().isEmpty();
                };
                // A record missing from the reply is stored as an empty object, which replaces the
                // previous title's. The flags below are worked out from the stored records, so the
                // records must be set first.
                app.setFullAdData(record("ptData"));
                app.setCenterAdData(record("ztData"));
                app.setBottomAdData(record("cardData"));
                app.setHasFullAd(hasType(app.fullAdData()));
                app.setHasCenterAd(hasType(app.centerAdData()));
                app.setHasBottomAd(hasType(app.bottomAdData()));
            }
            // Asked for only once the store is updated, because applyPlayData inserts the
            // advertising views as part of filling the screen.
            self->getPlayDataWithMediaId(mediaId);
        },
        [weak, mediaId](const kit::HttpError&) {
            // The previous title's advertising stays; the title loads all the same.
            if (auto self = weak.lock(); self && !self->m_left)
                self->getPlayDataWithMediaId(mediaId);
        });
}

void MediaPlaySubViewController::getPlayDataWithMediaId(const QString& mediaId) {
    auto weak = weakSelf();
    QZRequestManager::manger().getPlayDataWithMeidaId(
        mediaId,
        [weak](const QJsonObject& reply) {
            auto self = weak.lock();
            if (!self || self->m_left)
                return;
            if (!isSuccess(reply)) {
                // A title the backend refuses (its message is the toast): nothing more will
                // load, so the player's loading cover stops.
                self->loadViewIfNeeded();
                // The player is tested even after the view has loaded, since removePlayerVc may
                // already have dropped it.
                if (self->m_playView)
                    self->m_playView->setHiddenFullLoadingView(true);
                return;
            }
            self->applyPlayData(reply.value(QLatin1String("data")).toObject());
        },
        [weak](const kit::HttpError& error) {
            auto self = weak.lock();
            if (!self || self->m_left)
                return;
            // The failure can arrive before the view was ever shown, and the error view and the
            // player below need it loaded.
            self->loadViewIfNeeded();
            self->showNoneNetViewWithError(error.localizedDescription);
            if (self->m_playView)
                self->m_playView->setCellNetSubViewType(0);
        });
}

void MediaPlaySubViewController::applyPlayData(const QJsonObject& d) {
    // A reply before the view exists fills the view it loads now.
    loadViewIfNeeded();
    // No player means removePlayerVc has run, so the reply is dropped before it changes any state.
    if (!m_playView)
        return;
    // Makes any resume lookup still running out of date: one started at generation 1 that comes
    // back after this has become 2 is ignored, and cannot start the old title's episode.
    ++m_loadGeneration;
    MediaPlayHeaderView& header = *m_mediaHeaderView;
    // The views of the previous reply go before insertAdView and insertCenterAdView make new ones,
    // as this method runs again on each refresh or change of title.
    removeAdView();
    m_uploadUserId = textOf(d.value(QLatin1String("user_id")));
    header.setUploadTitle(textOf(d.value(QLatin1String("username"))));
    header.setUploadUserHeaderPath(textOf(d.value(QLatin1String("pic"))));
    const bool hasAd = flagOf(d.value(QLatin1String("is_ad")));
    const QJsonValue adInfo = hasAd ? d.value(QLatin1String("ad_info")) : QJsonValue();
    const QJsonArray list = d.value(QLatin1String("list")).toArray();
    // Only the first entry of list is used. An empty list still gives a model built from an empty
    // object, because the lines below write to m_model without testing it.
    m_model = model::MediaModel::playModelWithDic(list.isEmpty() ? QJsonObject()
                                                                 : list.first().toObject());
    // Uses m_mediaId, not an id from the reply, so whoever changes the title must set that field
    // before requesting.
    getMediaCommentWithMediaId(m_mediaId);
    getCommentCountWithMediaId(m_mediaId);
    // edit_id is filled only for a collected title, from the reply's collect_id.
    if (d.value(QLatin1String("is_collect")).toVariant().toInt() != 0) {
        m_model->is_collect = true;
        m_model->edit_id = textOf(d.value(QLatin1String("collect_id")));
    } else {
        m_model->is_collect = false;
    }
    m_model->is_lengthMax = d.value(QLatin1String("vod_length")).toVariant().toInt() != 0;
    m_model->uLoginAdStr = textOf(d.value(QLatin1String("unReg")));
    m_model->uVipAdStr = textOf(d.value(QLatin1String("unVip")));
    insertAdView();
    insertCenterAdView();
    m_homeChildModel = model::HomeChildCellModel::initChildCellModelwithDic(
        QJsonObject{{"title", QStringLiteral("猜你喜欢")},
                    {"list", d.value(QLatin1String("recommenData")).toArray()}});

    MediaPlayerView& player = *m_playView;
    player.setMedia_id(m_mediaId);
    player.setMediaName(m_model->vod_name);
    player.setModel(m_model);
    player.setPid(m_pid);
    if (hasAd && adInfo.isObject())
        header.setAdDic(adInfo.toObject());
    std::vector<model::SpecialModelPtr> topics;
    if (flagOf(d.value(QLatin1String("is_zt"))))
        for (const QJsonValue& z : d.value(QLatin1String("zt_info")).toArray())
            topics.push_back(model::SpecialModel::initModelWithDic(z.toObject()));
    // Both marks are set before the header receives the model, and hasSpecial is read before the
    // topics are moved away.
    m_model->hasSpecial = !topics.empty();
    m_model->hasAd = hasAd;
    header.setSpecialArray(std::move(topics));
    header.setModel(m_model);
    VazAvaVud::defaultObj().setSysVolume(systemVolume());
    ensureCroView();
    m_mediaCroView->setModel(m_model);

    // The order of the cases matters: both start methods read play_urls without checking that it
    // has a usable first entry, and a server history record takes precedence over the local resume
    // row.
    if (m_model->play_urls.empty() || !m_model->play_urls.front()) {
        // Nothing to play; the rest of the screen still shows the title.
        showResourceError();
    } else if (m_history) {
        startFromHistory();
    } else {
        startFromLocalResume();
    }

    auto weak = weakSelf();
    // The closure tests the screen and its list again when it runs. The bar needs no test, since
    // ensureCroView has made it above.
    kit::onMain([weak] {
        auto self = weak.lock();
        if (!self || !self->m_tableView)
            return;
        self->m_tableView->reloadData();
        self->m_contentView->addSubview(self->m_mediaCroView);
    });
}

void MediaPlaySubViewController::showResourceError() {
    Tools::showToast(QStringLiteral("资源错误"));
}

void MediaPlaySubViewController::startFromHistory() {
    const model::MediaModel& h = *m_history;
    m_model->nowTime = h.nowTime;
    model::CollectionModelPtr episode;
    // Episodes are matched by address, and the first match wins. With no match the record's own
    // address still plays, the title shown is empty and no downloaded copy is offered, since an
    // empty address ends that check at once.
    for (const auto& e : m_model->play_urls)
        if (e && e->url == h.history_zizi) {
            episode = e;
            break;
        }
    MediaPlayerView& player = *m_playView;
    player.setCollectionModel(episode);
    player.setMediaName(h.vod_name);
    player.setCurVolume(systemVolume());
    // The backend writes the share watched as a percentage text ("40%").
    player.mediaPlayerLoadUrl(h.history_zizi, h.nowTime,
                              model::ReplyValue::realOfText(h.play_progress));
    const QString title = episode ? episode->title : QString();
    m_mediaHeaderView->setCurPlayTitle(title);
    m_playTitle = title;
    checkLocalHasCacheWithDownUrl(episode ? episode->downUrl : QString());
}

void MediaPlaySubViewController::startFromLocalResume() {
    // The database blocks: read on a global queue, apply and start on the main queue.
    // The title's first row names its first episode, as the model will once it starts.
    model::MediaModel snapshot = *m_model;
    // The snapshot is a copy, so the worker does not read m_model while the main thread may
    // replace it. The first episode is known to exist, as applyPlayData tested it.
    snapshot.play_index = withoutLineBreaks(snapshot.play_urls.front()->title);
    const QString mediaId = m_mediaId;
    // Taken on the main thread now and compared when the answer returns, to tell whether another
    // reply was applied in between.
    const std::uint64_t generation = m_loadGeneration;
    auto weak = weakSelf();
    kit::globalQueue().async([weak, snapshot, mediaId, generation] {
        store::QRXDao& dao = store::QRXDao::dao();
        const auto& list = snapshot.play_urls;
        const QString stored = dao.selectHavePlayProgressInTableWithModel(snapshot);
        // Stays 0 when the stored title matches no episode, so the first one plays. For example, a
        // stored "Part 3" finds "Part\n 3" in third place and gives index 2.
        std::size_t index = 0;
        // Empty means there was no row at all, which differs from a row whose position is 0: only
        // the latter overwrites m_lastPlayProgress further down.
        std::optional<qint64> seconds;
        if (!stored.isEmpty()) {
            // Rows hold the title without line breaks: compare both sides without them.
            const QString wanted = withoutLineBreaks(stored);
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i] && withoutLineBreaks(list[i]->title) == wanted) {
                    index = i;
                    break;
                }
            qint64 found = 0;
            dao.selectPlayProgressInTableWithMediaId(mediaId, [&found](qint64 s) { found = s; });
            seconds = found;
        } else {
            // With no row yet, one is created at position 0 under the first episode's title, which
            // the snapshot carries in play_index.
            dao.insertPlayModelWithPlayUrl(list.front()->url, snapshot, 0);
        }
        kit::onMain([weak, index, seconds, generation] {
            auto self = weak.lock();
            // The matching generation also guarantees that index fits: it was found in a copy of
            // this same model's list, and the entry there was tested for null.
            if (!self || self->m_left || !self->m_playView || self->m_loadGeneration != generation)
                return;
            model::MediaModel& m = *self->m_model;
            const model::CollectionModelPtr episode = m.play_urls.at(index);
            const QString title = withoutLineBreaks(episode->title);
            self->m_curPlayIndex = index;
            self->m_playTitle = title;
            self->m_playView->setCollectionModel(episode);
            m.play_index = title;
            self->m_mediaHeaderView->setCurPlayTitle(title);
            if (seconds) {
                // Negative positions are raised to 0 before the cast; -1 would otherwise turn into
                // 18446744073709551615 seconds.
                self->m_lastPlayProgress = std::uint64_t(std::max<qint64>(0, *seconds));
                m.historyPalySeconds = self->m_lastPlayProgress;
            }
            // While casting, the receiver is moved to the chosen episode too, or it would go on
            // with the previous address.
            if (VazAvaVud::defaultObj().mediaIslinking())
                LBLinkManager::manager().changeLinkPlayUrl(episode->url);
            self->m_playView->setCurVolume(self->systemVolume());
            // The arguments carry only nowTime and a share of 0. The stored seconds travel in the
            // model's historyPalySeconds, which is why that is set before the load.
            self->m_playView->mediaPlayerLoadUrl(episode->url, m.nowTime, 0);
            // Comes after the load because an offer pauses the player, and the pause has to apply
            // to the episode just started.
            self->checkLocalHasCacheWithDownUrl(episode->downUrl);
        });
    });
}

void MediaPlaySubViewController::checkLocalHasCacheWithDownUrl(const QString& downUrl) {
    if (downUrl.isEmpty() || !m_playView)
        return;
    // A row whose title names no folder on disk (damaged text) offers no copy to watch.
    const std::optional<store::CacheMediaRow> copy = store::QRXDao::dao().selectLocalHasCacheWithUrl(
        downUrl, [](const store::CacheMediaRow& row) {
            return QFileInfo(DownloadPaths::folderPath(row.vod_title)).isDir();
        });
    if (!copy)
        return;
    // The flag is up from before the pause until one of the two buttons is pressed; both handlers
    // lower it.
    m_localHasCacheViewIsShow = true;
    m_playView->pasueMedia();
    auto weak = weakSelf();
    // Address and title are copied into the closure, because the button is pressed long after the
    // looked-up row has gone.
    const QString url = copy->localPlayUrl;
    const QString title = copy->vod_title;
    Tools::tipMessage(
        QStringLiteral("此视频已下载完成，观看本地视频更流畅"), QStringLiteral(" "),
        QStringLiteral("去观看"), QStringLiteral("忽略"),
        [weak, url, title] {
            auto self = weak.lock();
            if (!self)
                return;
            // Playback here stays paused on this path, as the copy opens in a player screen of its
            // own; only the other button continues it.
            VazAvaVud::defaultObj().enterMediaPlayerVcWithLocalModel(url, title, self.get());
            self->m_localHasCacheViewIsShow = false;
        },
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_localHasCacheViewIsShow = false;
            // The player may have been dropped while the message was open.
            if (self->m_playView)
                self->m_playView->continueMedia();
        });
}

void MediaPlaySubViewController::startLocalPlayback() {
    // The stored position, 0 when there is none. The copy plays also when the lookup answers
    // nothing at all (a database without the positions table), not only on its success.
    qint64 seconds = 0;
    // The local is captured by reference and read right after the call, so this counts on the
    // lookup answering before it returns. Moving it to another queue would need a different way to
    // hand the value back.
    store::QRXDao::dao().selectCacheMediaProgressInTableWithUrl(
        m_localPlayUrl, [&seconds](qint64 stored) { seconds = stored; });
    MediaPlayerView& player = *m_playView;
    // Position and name go in before loadPlayer starts the copy. The player is used untested, so
    // this may be called only while it exists.
    player.setLocalPlayProgress(std::uint64_t(std::max<qint64>(0, seconds)));
    player.setMediaName(m_localMediaName);
    player.loadPlayer(m_localPlayUrl);
}

void MediaPlaySubViewController::refreshBtnClick() {
    MediaPlayScreen::refreshBtnClick();
    // With netType 0 nothing is requested and the screen stays as the base class left it.
    if (VazAvaVud::defaultObj().netType() == 0)
        return;
    if (m_playView)
        m_playView->setCellNetSubViewType(2);
    // Restarts the whole chain from the advertising, not just the play data, so a successful
    // refresh runs applyPlayData again in full.
    getPlayAdDataWithMediaId(m_mediaId);
}

void MediaPlaySubViewController::mediaPlayerViewRelaodMediaPlayDataClick() {
    getPlayAdDataWithMediaId(m_mediaId);
    hiddenNoneNetView();
}

double MediaPlaySubViewController::systemVolume() const {
    // Reads 0 until the slider exists, and that 0 is then what the player and the application
    // store receive as volume.
    return m_volumeViewSlider ? m_volumeViewSlider->value() : 0;
}

// ---- the player's messages ----

void MediaPlaySubViewController::mediaPlayerViewLeftBtnClick(kit::ui::Button*) {
    goBack();
}

void MediaPlaySubViewController::mediaPlayerViewFullBtnClick(kit::ui::Button* sender,
                                                             bool isClickFullBtn) {
    auto weak = weakSelf();
    // The button's state is read now rather than inside the closure, which may run later, when the
    // sender could be gone or switched again. Without a sender the player's own state decides.
    const bool full = sender ? sender->isSelected() : m_playView && m_playView->fullScreen();
    kit::onMain([weak, full, isClickFullBtn] {
        auto self = weak.lock();
        if (!self || !self->m_playView)
            return;
        // The episode panel goes first, so it is not left over the screen while the layout
        // changes.
        self->removeAlllistView();
        self->fullScreen(full, isClickFullBtn);
    });
}

void MediaPlaySubViewController::mediaPlayerViewLockScreenbtnClick(kit::ui::Button*) {
    m_isLockScreen = !m_isLockScreen;
}

void MediaPlaySubViewController::mediaPlayerViewPlayTimeEndWithType(std::int64_t) {
    // The end of playback leaves full screen as an automatic change, hence false for the button
    // argument.
    if (m_fullScreen)
        fullScreen(false, false);
}

void MediaPlaySubViewController::mediaPlayerViewVolumeChanged(double volume) {
    if (!m_volumeViewSlider)
        return;
    // The value is set before the action is sent, so handlers of ValueChanged read the new volume.
    m_volumeViewSlider->setValue(float(volume));
    m_volumeViewSlider->sendActions(kit::ui::ControlEvent::ValueChanged);
}

void MediaPlaySubViewController::didPlayNextMediaWithPlayUrl(const QString&,
                                                             const QString& downUrl) {
    // The player has already moved to the next episode; all that remains is to look for a
    // downloaded copy of it.
    checkLocalHasCacheWithDownUrl(downUrl);
}

void MediaPlaySubViewController::mediaPlayerViewVerControlSelectSetPlayTitle(
    const QString& title, std::uint64_t curIndex) {
    m_curPlayIndex = curIndex;
    // The episode panel marks the episode by this title: it follows the player's own moves too.
    m_playTitle = withoutLineBreaks(title);
    // The header gets the title as it came, while m_playTitle above is kept without line breaks.
    if (m_mediaHeaderView)
        m_mediaHeaderView->setCurPlayTitle(title);
    // Another episode plays: the pause advertising shown over the last one goes with it.
    if (m_adCenterSubview && !m_adCenterSubview->isHidden())
        showCenterAdVew(false);
}

void MediaPlaySubViewController::homeChildTableCellMediaListCellClick(kit::ui::IndexPath ip) {
    // A negative row is refused before the cast to an unsigned index, where -1 would become a huge
    // number.
    if (!m_homeChildModel || ip.row < 0 || ip.row >= int(m_homeChildModel->dataArray.size()))
        return;
    const model::MediaModelPtr title = m_homeChildModel->dataArray[std::size_t(ip.row)];
    if (!title || !m_playView)
        return;
    // Shows the loading cover at once; if the backend refuses the new title,
    // getPlayDataWithMediaId takes it away again.
    m_playView->setHiddenFullLoadingView(false);
    // The record must go before the request: applyPlayData would otherwise choose startFromHistory
    // and play the previous title's address under the new one.
    m_history.reset();
    m_commentList.clear();
    m_curCommentPage = 1;
    // Set before requesting, because applyPlayData takes the id for the player and the comments
    // from this field.
    m_mediaId = title->vod_id;
    m_playView->mediaPlayerWillLoadUrl();
    getPlayAdDataWithMediaId(title->vod_id);
}
