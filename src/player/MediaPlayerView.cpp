// The player view: the engine option set, the road from an episode URL to a running player,
// release, the play buttons and the engine's notices.
#include "player/MediaPlayerView.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/core/WebAddress.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/media/MoviePlayerView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Slider.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"
#include "model/UserModel.h"
#include "player/MediaPlayerDelegate.h"
#include "player/VerPlayShareOptionView.h"
#include "store/QRXDao.h"
#include "util/Tools.h"

#include <QUrl>

#include <algorithm>

using kit::ui::Button;
using kit::ui::View;

namespace {

// Covers carriage return, line feed, tab and delete. Empty text has none, so it gives false.
bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace

// 2 fills the area and crops, 3 stretches, and any other value, such as 0, 1 or a negative one,
// falls to AspectFit.
kit::MovieScalingMode MediaPlayerView::engineScalingMode(qint64 scalMode) {
    // "默认" (0, every title's and every local copy's mode) shows the whole picture: drawn at
    // its own pixel size it would crop a large stream and leave a small one tiny.
    switch (scalMode) {
    case 2:
        return kit::MovieScalingMode::AspectFill;
    case 3:
        return kit::MovieScalingMode::Fill;
    default:
        return kit::MovieScalingMode::AspectFit;
    }
}

MediaPlayerView::MediaPlayerView(const QRectF& frame) : View(frame) {
    buildControls();
    initFullLoadingView();
    initUIIsHor(true);
    // The play button shows only once playback is possible.
    m_playBtn->setHidden(true);
    initPanGesture();
    initPanelActions();
    registNtf();
    m_lbVolume = 1;
}

// Cuts each link through which something that outlives the view could call back into it. The
// player loses its observer before shutdown, so a notice raised by the shutdown cannot reach a
// half-destroyed view.
MediaPlayerView::~MediaPlayerView() {
    removeNtf();
    m_timer.reset();
    if (m_player) {
        m_player->removeObserver(this);
        m_player->shutdown();
    }
    // Compared first, so that a panel which has since been given another delegate keeps it.
    if (m_timeAlertView && m_timeAlertView->delegate() == this)
        m_timeAlertView->setDelegate(nullptr);
    if (m_verSeletColView && m_verSeletColView->delegate() == this)
        m_verSeletColView->setDelegate(nullptr);
    if (m_verPlayOptionView && m_verPlayOptionView->delegate() == this)
        m_verPlayOptionView->setDelegate(nullptr);
    if (m_verSpeedView && m_verSpeedView->delegate() == this)
        m_verSpeedView->setDelegate(nullptr);
    for (const auto& r : {std::static_pointer_cast<kit::ui::GestureRecognizer>(m_oneceTap),
                          std::static_pointer_cast<kit::ui::GestureRecognizer>(m_doubleTap),
                          std::static_pointer_cast<kit::ui::GestureRecognizer>(m_linkPan)})
        if (r)
            r->setDelegate(nullptr);
}

// ---- properties ----

void MediaPlayerView::setIsBack(bool back) {
    m_isBack = back;
    if (back)
        ++m_loadGeneration; // a playlist still on its way starts nothing for a screen being left
}

// The flag is kept beside the view's own state because loadPlayer() reads it to decide whether the
// loading view must be brought back.
void MediaPlayerView::setHiddenFullLoadingView(bool hidden) {
    m_hiddenFullLoadingView = hidden;
    m_fullLoadingView->setHidden(hidden);
}

// Runs fn on the main queue after ms milliseconds. The callbacks capture a plain this, so
// something must vouch for the view: with holdStrongly the view is kept alive until fn has run,
// otherwise fn is skipped if the view is gone. The view must already be owned by a shared pointer.
std::shared_ptr<kit::OneShot>
MediaPlayerView::afterOnMain(std::int64_t ms, std::function<void()> fn, bool holdStrongly) {
    if (holdStrongly) {
        auto self = std::static_pointer_cast<MediaPlayerView>(sharedFromThis());
        return kit::OneShot::after(ms, kit::mainQueue(), [self, fn = std::move(fn)] { fn(); });
    }
    std::weak_ptr<View> weak = weak_from_this();
    return kit::OneShot::after(ms, kit::mainQueue(), [weak, fn = std::move(fn)] {
        if (auto self = weak.lock())
            fn();
    });
}

// Rebuilds the set from the defaults on each call, so a referer from an earlier remote load does
// not linger when a local one follows. m_isLocal must be settled before the call.
kit::MoviePlayerOptions MediaPlayerView::options() {
    m_options = kit::MoviePlayerOptions::defaultOptions();
    if (!m_isLocal) {
        // The option splits its text at line ends: a referer holding a control character
        // would add a header of its own, so it is left out.
        const QString referer = VazAvaVud::defaultObj().playRef();
        if (!hasControlCharacter(referer))
            m_options.setFormatOption(QStringLiteral("headers"),
                                      QStringLiteral("referer:%1").arg(referer));
    }
    m_options.setPlayerOption(QStringLiteral("framedrop"), 4);
    return m_options;
}

// ---- episode and loading ----

void MediaPlayerView::setCollectionModel(std::shared_ptr<model::CollectionModel> episode) {
    // A null episode clears the model but leaves the index title and the address as they were.
    // This only records the episode; loading starts elsewhere.
    m_collectionModel = std::move(episode);
    if (!m_collectionModel)
        return;
    // Line breaks are taken out without a space in their place: "A\nB" becomes "AB", which keeps
    // the title on one line.
    m_mediaIndexTitle = QString(m_collectionModel->title).remove(QLatin1Char('\n'));
    m_mediaUrl = m_collectionModel->url;
    if (m_model)
        m_model->play_index = m_mediaIndexTitle;
    afterOnMain(
        300,
        [this] {
            // Joined when the delay ends, not when the episode is set, so a media name that
            // arrives within those 300 ms is used.
            const QString text = QStringLiteral("%1 %2").arg(m_mediaName, m_mediaIndexTitle);
            m_mediaNameTitleLabel->setText(text);
            m_linkMediaTitleLabel->setText(text);
        },
        true);
}

void MediaPlayerView::setMedia_url(const QString& url) {
    m_mediaUrl = url;
    getPlayUrlWithUrl(url);
}

// Entry point for a new episode. It records the address and the resume position, releases the old
// player and sends the address on through getPlayUrlWithUrl(). The progress comes as a percentage
// and is stored as a fraction: 45 becomes 0.45.
void MediaPlayerView::mediaPlayerLoadUrl(const QString& url, std::int64_t nowTime,
                                         double progress) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    // This only changes what is shown; the load below still goes ahead.
    if (!m_isLocal && app.netType() == 0)
        setCellNetSubViewType(0);
    insertBottomAdView();
    m_nowTime = nowTime;
    m_hisProgress = progress / 100;
    m_mediaUrl = url;
    afterOnMain(
        500,
        [this] {
            if (m_lockScreenBtn->isSelected())
                lockScreenBtnClick(m_lockScreenBtn.get());
            if (m_crollerView->isHidden())
                m_crollerView->setHidden(false);
        },
        false);
    // Tests for null, not empty: an empty but non-null address still goes through the load path,
    // while a null one leaves the current player alone.
    if (!m_mediaUrl.isNull()) {
        // Must come before the fetch. deallocPlayer() moves m_loadGeneration on, so releasing
        // afterwards would make the playlist just asked for look stale.
        deallocPlayer();
        getPlayUrlWithUrl(m_mediaUrl);
    }
    initPlayAdData();
}

void MediaPlayerView::mediaPlayerWillLoadUrl() {
    updatePlayHistory();
    m_isHttp = false;
    deallocPlayer();
}

// Gate in front of the load. When netType() is 2 and there is no user, or the user's isCelluar()
// is false, it shows the matching panel and loads nothing.
void MediaPlayerView::getPlayUrlWithUrl(const QString& url) {
    // Kept before the gate, so the address is still on record when the load is held back here, and
    // reloadFailedEpisode() can use it later.
    m_playUrl = url;
    VazAvaVud& app = VazAvaVud::defaultObj();
    const auto user = app.userModel();
    if (app.netType() == 2 && !(user && user->isCelluar())) {
        setCellNetSubViewType(1);
        return;
    }
    getPlayDataWithUrl(url);
}

// Turns an address into one the engine can open, then calls loadPlayer(). Local addresses start at
// once; remote ones wait for their playlist. Nothing starts once the back action has been taken.
void MediaPlayerView::getPlayDataWithUrl(const QString& url) {
    if (m_isBack)
        return;
    if (!kit::isWebAddress(url)) {
        Tools::showToast(QStringLiteral("资源错误"));
        showPlayFailure();
        return;
    }
    m_isHttp = true;
    // The number names this request. A second load, deallocPlayer() or setIsBack(true) moves the
    // member on, and the reply then no longer matches: a request made as 7 is dropped once the
    // member reads 8.
    const std::uint64_t generation = ++m_loadGeneration;
    auto start = [this](const QString& engineUrl) {
        m_playBtn->setSelected(false);
        m_centerPlayBtn->setSelected(m_playBtn->isSelected());
        loadPlayer(engineUrl);
    };
    if (m_isLocal) {
        start(url);
        return;
    }
    // The playlist is fetched without blocking; a result that arrives after a newer load, a
    // release or the back action is dropped.
    const QString keyed = url + VazAvaVud::defaultObj().nowSecret();
    std::weak_ptr<View> weak = weak_from_this();
    Tools::getM3U8WithUrl(keyed, [this, weak, generation, keyed,
                                  start](std::optional<QString> playlist) {
        // The lock comes first, as the generation and the back flag are members and can be read
        // only while the view is alive. It then holds the view through the whole start.
        auto self = weak.lock();
        if (!self || generation != m_loadGeneration || m_isBack)
            return;
        // The playlist is optional and is passed on as it came, so a failed fetch also reaches
        // resolveMasterPlaylist(), and the engine is started with whatever address that returns.
        start(Tools::resolveMasterPlaylist(keyed, playlist, VazAvaVud::defaultObj().nowSecret()));
    });
}

bool MediaPlayerView::isLocalServerUrl(const QString& url) {
    const QUrl target(url);
    const QUrl server(QStringLiteral("http://%1/").arg(VazAvaVud::defaultObj().localSeverPath()));
    if (!target.isValid() || target.host().isEmpty() || server.host().isEmpty())
        return false;
    return target.host().compare(server.host(), Qt::CaseInsensitive) == 0 &&
           target.port(80) == server.port(80);
}

// Replaces the current player with one for url: release, build, lay out, set mode and rate,
// observe, then play. An address on the local server also turns the view to local playback, with a
// fresh model and a move to full screen.
void MediaPlayerView::loadPlayer(const QString& url) {
    const bool local = isLocalServerUrl(url);
    // Set before options() is called, which leaves the referer header out for local playback. It
    // is not set back to false here.
    if (local)
        m_isLocal = true;
    deallocPlayer();
    clearPlayFailure();
    initTimer();
    m_player = kit::MoviePlayerFactory::make(url, options());
    m_player->setAllowsExternalPlayback(true);

    const QRectF screen = kit::ui::Screen::mainBounds();
    // Outside full screen the picture area is 16:9 across the screen width: 375 wide gives about
    // 211 high.
    const double height = m_fullScreen ? screen.height() : screen.width() / 16 * 9;
    const QRectF area(0, 0, screen.width(), height);
    m_playView->setFrame(area);
    auto engineView = m_player->view();
    engineView->setFrame(area);
    // Index 0 puts the picture beneath the controls that share the container.
    m_playView->insertSubview(engineView, 0);

    m_player->setScalingMode(engineScalingMode(m_model ? m_model->scalMode : 0));
    // A rate that is not positive (a record that never had one) plays at normal speed.
    const double rate = m_model ? m_model->playBackRate : 1.0;
    m_player->setPlaybackRate(rate > 0 ? float(rate) : 1.0f);
    m_player->setShouldAutoplay(true);
    // Observers go on before prepareToPlay(), so that no notice from the preparation is missed.
    installMovieNotificationObservers();

    // A local address never stops here, since m_isLocal was set above; the local set-up at the end
    // therefore always runs for one.
    if (m_model && m_model->isHavePlayingAd && !m_isLocal) {
        pasueMedia(); // held unprepared until continueMedia() after the pre-roll
        return;
    }
    m_player->prepareToPlay();
    m_player->play();
    if (m_hiddenFullLoadingView)
        setHiddenFullLoadingView(false);
    m_playCenterView->setHidden(true);
    m_playBtn->setHidden(true);

    if (local) {
        // The mode and rate applied earlier came from the previous model, so they are reset here
        // along with the fresh model that replaces it.
        m_player->setScalingMode(engineScalingMode(0));
        m_player->setPlaybackRate(1.0f);
        // Kept so that reloadFailedEpisode() can rebuild the address if the server comes back at
        // another place.
        m_localPlayUrl = url;
        m_mediaNameTitleLabel->setText(m_mediaName);
        m_mediaNameTitleLabel->setHidden(false);
        auto fresh = std::make_shared<model::MediaModel>();
        fresh->playBackRate = 1;
        fresh->scalMode = 0;
        m_model = fresh;
        if (!m_fullScreen)
            afterOnMain(
                100,
                [this] {
                    fullScreenMediaPlayerIsClickFull(true, m_fullBtn.get());
                    VazAvaVud::defaultObj().setOnlyRight(true);
                },
                true);
    }
}

// Releases the player and returns the time labels to zero; it can be called with no player. Moving
// the generation on also drops a playlist still being fetched, so no old request can start a
// player after the release.
void MediaPlayerView::deallocPlayer() {
    ++m_loadGeneration;
    m_timer.reset();
    if (m_player) {
        // Observers go first, so the shutdown of an old player is not taken for a change in the
        // next one.
        m_player->removeObserver(this);
        m_player->shutdown();
    }
    m_curTimeLabel->setText(QStringLiteral("00:00:00"));
    m_totalTimeLabel->setText(QStringLiteral("00:00:00"));
    // The engine's view goes; the controls that share the container stay.
    const auto children = m_playView->subviews();
    for (const auto& child : children)
        if (dynamic_cast<kit::MoviePlayerView*>(child.get()))
            child->removeFromSuperview();
    m_player.reset();
}

// The buttons are cleared even without a player, so they show the paused state while nothing is
// loaded.
void MediaPlayerView::pasueMedia() {
    if (m_player)
        m_player->pause();
    m_playBtn->setSelected(false);
    m_centerPlayBtn->setSelected(false);
}

void MediaPlayerView::continueMedia() {
    // A failed episode starts again only from its play button: a resume would replay the
    // failed address unseen.
    if (m_playFailed)
        return;
    if (m_player) {
        m_player->prepareToPlay(); // starts a player held back for the pre-roll
        m_player->play();
    }
    m_playBtn->setSelected(true);
    m_centerPlayBtn->setSelected(true);
    if (m_adFullSubview)
        m_adFullSubview->resumeTimer();
}

// Serves both play buttons: the pressed one toggles and the other copies it, so the two always
// agree. After a failure the press means reload instead, and neither the selection nor the
// delegate is touched.
void MediaPlayerView::playBtnClick(Button* sender) {
    if (m_playFailed) {
        reloadFailedEpisode();
        return;
    }
    sender->setSelected(!sender->isSelected());
    Button* other = sender == m_playBtn.get() ? m_centerPlayBtn.get() : m_playBtn.get();
    other->setSelected(sender->isSelected());
    if (sender->isSelected()) {
        // The button stays selected, but the player is not started and the delegate is not told.
        if (m_model && m_model->isHavePlayingAd)
            return; // the pre-roll still holds playback
        if (m_player)
            m_player->play();
        sendPlayDelegate();
    } else {
        if (m_player)
            m_player->pause();
        sendPasueDelegate();
    }
    m_playProgressView->setProgress(m_playSlider->value());
    if (m_delegate)
        m_delegate->mediaPlayerViewPlayBtnClick(sender);
}

void MediaPlayerView::shutDownMedia() {
    if (m_player)
        m_player->shutdown();
    deallocPlayer();
}

// ---- engine notices ----

void MediaPlayerView::installMovieNotificationObservers() {
    using kit::MovieNotification;
    m_player->addObserver(this, MovieNotification::LoadStateDidChange,
                          [this](const kit::MovieNotice&) { loadStateDidChange(); });
    m_player->addObserver(this, MovieNotification::PlaybackStateDidChange,
                          [this](const kit::MovieNotice&) { playbackStateDidChange(); });
    m_player->addObserver(
        this, MovieNotification::PlaybackDidFinish,
        [this](const kit::MovieNotice& notice) { playbackDidFinish(int(notice.finishReason)); });
    m_player->addObserver(this, MovieNotification::PreparedToPlayDidChange,
                          [](const kit::MovieNotice&) {});
}

void MediaPlayerView::loadStateDidChange() {
    // A handler may call deallocPlayer(), which resets m_player; the local copy keeps the player
    // alive until this method returns.
    auto keep = m_player; // the handlers below may release it
    if (!keep)
        return;
    const unsigned state = keep->loadState();
    // The load state is a set of bits, so more than one can be on. Playthrough is tested first and
    // wins over a stall.
    if (state & kit::MovieLoadStatePlaythroughOK) {
        playLoadStatePlaythroughOK();
    } else if (state & kit::MovieLoadStateStalled) {
        m_playCenterView->setHidden(true);
        // The picture stands still while the engine waits for data: say so until it moves.
        m_loadWebView->setHidden(false);
    }
}

// Maps the engine's state to the number kept in m_playerType: 0 playing, 1 paused, 2 seeking, 3
// stopped, 4 interrupted, 5 anything else.
void MediaPlayerView::playbackStateDidChange() {
    auto keep = m_player;
    if (!keep)
        return;
    switch (keep->playbackState()) {
    case kit::MoviePlaybackState::Stopped:
        m_playerType = 3;
        m_centerProgressSubview->setHidden(true);
        break;
    case kit::MoviePlaybackState::Playing:
        m_playerType = 0;
        m_centerProgressSubview->setHidden(true);
        hiddenReplaySubView(true);
        break;
    case kit::MoviePlaybackState::Paused:
        m_playerType = 1;
        m_centerProgressSubview->setHidden(true);
        break;
    case kit::MoviePlaybackState::Interrupted:
        m_playerType = 4;
        break;
    case kit::MoviePlaybackState::SeekingForward:
    case kit::MoviePlaybackState::SeekingBackward:
        m_playerType = 2;
        m_loadWebView->setHidden(false);
        if (!m_fullScreen)
            m_playBtn->setHidden(true);
        break;
    default:
        m_playerType = 5;
        break;
    }
}

// A normal end goes to playCurMediaEnd() and an error to the failure display; any other reason
// does nothing.
void MediaPlayerView::playbackDidFinish(int reason) {
    auto keep = m_player;
    if (!keep)
        return;
    if (reason == int(kit::MovieFinishReason::PlaybackEnded)) {
        playCurMediaEnd();
    } else if (reason == int(kit::MovieFinishReason::PlaybackError)) {
        Tools::showToast(QStringLiteral("播放错误"));
        showPlayFailure();
        VazAvaVud& app = VazAvaVud::defaultObj();
        if (m_isLocal) {
            // Only a server that stopped is opened again: a move to another port (all a start
            // without the rights to port 80 can do) would leave every address handed out before
            // it pointing at nothing.
            if (app.localSeverPort() == 0)
                app.openLocalSever();
        } else {
            // For a remote episode a new secret is asked for after an error. getPlayDataWithUrl()
            // reads nowSecret() on each load, so a later press of the play button uses the one
            // held by then.
            app.getNowSecretRquest();
        }
    }
}

// ---- an episode that cannot play ----

void MediaPlayerView::showPlayFailure() {
    // While this is set, continueMedia() does nothing and playBtnClick() reloads.
    // clearPlayFailure() is the way back.
    m_playFailed = true;
    setHiddenFullLoadingView(true);
    m_loadWebView->setHidden(true);
    m_centerProgressSubview->setHidden(true);
    m_playBtn->setSelected(false);
    m_centerPlayBtn->setSelected(false);
    // Only the play button is left to press: there is nothing to seek in.
    m_backForwardBtn->setHidden(true);
    m_fastForwardBtn->setHidden(true);
    m_playCenterView->setHidden(false);
    if (!m_fullScreen)
        m_playBtn->setHidden(false);
    // Both the alpha and the hidden flag are set, as either one alone could still leave the
    // controls invisible.
    m_crollerView->setAlpha(1);
    m_crollerView->setHidden(false);
}

// Undoes what showPlayFailure() did to the seek buttons and the centre view. The early return
// matters because loadPlayer() calls this on every load, and without a failure those controls must
// stay as they are.
void MediaPlayerView::clearPlayFailure() {
    if (!m_playFailed)
        return;
    m_playFailed = false;
    m_backForwardBtn->setHidden(false);
    m_fastForwardBtn->setHidden(false);
    m_playCenterView->setHidden(true);
}

// Clears the failure first, so the play button acts normally again. If the new attempt also fails,
// showPlayFailure() sets the state anew.
void MediaPlayerView::reloadFailedEpisode() {
    clearPlayFailure();
    deallocPlayer();
    setHiddenFullLoadingView(false);
    if (m_isLocal)
        // Where the local server answers now: it may have been opened again on another port.
        loadPlayer(store::QRXDao::localPlayUrlOnHost(m_localPlayUrl,
                                                     VazAvaVud::defaultObj().localSeverPath()));
    else
        getPlayUrlWithUrl(m_playUrl.isEmpty() ? m_mediaUrl : m_playUrl);
}
