// The play screen's view tree and geometry, the list, appearing and disappearing, background and
// return, full screen, rotation answers, the bar on the keyboard and leaving.
#include "player/MediaPlaySubViewController.h"

#include "app/AppNotifications.h"
#include "app/OrientationControl.h"
#include "app/VazAvaVud.h"
#include "browse/HomeChildTableViewCell.h"
#include "kit/core/DispatchQueue.h"
#include "kit/services/AnalyticsService.h"
#include "kit/services/SystemVolume.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/IdleTimer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Window.h"
#include "model/HomeChildCellModel.h"
#include "player/MediaDetailInfoView.h"
#include "player/MediaPlayerView.h"
#include "player/OMDeviceOrientationObserver.h"
#include "player/PlayerScreenState.h"
#include "player/ScrollingHeadersTableView.h"
#include "user/UserInfoCardView.h"
#include "util/ListItem.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <cmath>

using kit::ui::View;

MediaPlaySubViewController::Geometry MediaPlaySubViewController::geometry() {
    return geometryFor(kit::ui::Screen::mainBounds().size());
}

MediaPlaySubViewController::Geometry MediaPlaySubViewController::geometryFor(const QSizeF& size) {
    Geometry g;
    g.W = size.width();
    g.H = size.height();
    g.S = kit::ui::Screen::isNotched(size) ? 44 : 20;
    g.B = kit::ui::Screen::isNotched(size) ? 34 : 0;
    g.P = g.W * 9 / 16;
    return g;
}

double MediaPlaySubViewController::recommendationsHeight(double width, std::size_t count) {
    const double rows = std::ceil(double(count) / 3);
    return ((width - 6) / 3 / 123 * 190 + 10 + 36 + 10) * rows + 51 + 6;
}

// ---- building ----

void MediaPlaySubViewController::viewDidLoad() {
    MediaPlayScreen::viewDidLoad();
    VazAvaVud::defaultObj().setUrlVodid(QString());
    registNtf();
    view()->setBackgroundColor(Qt::black);
    navBar().setHidden(true);
    const Geometry g = geometry();
    if (!isOffline()) {
        // The no-network view covers what lies under the player.
        setContentFrame(QRectF(0, g.P + g.S, g.W, g.H - g.P - g.S));
        Tools::showHUD();
    }
    view()->setFrame(QRectF(0, 0, g.W, g.H));
    buildViews();
    m_curCommentPage = 1;
    if (isOffline()) {
        m_contentView->setBackgroundColor(Qt::black);
        startLocalPlayback();
    } else {
        m_contentView->addSubview(m_tableView);
    }
    if (VazAvaVud::defaultObj().netType() == 0 && !isOffline())
        m_playView->setCellNetSubViewType(0);
}

void MediaPlaySubViewController::buildViews() {
    const Geometry g = geometry();
    m_playerView = std::make_shared<View>(QRectF(0, g.S, g.W, g.P));
    m_playerView->setBackgroundColor(Qt::black);
    m_contentView = std::make_shared<View>(QRectF(0, g.P + g.S, g.W, g.H - g.P - g.S));
    m_contentView->setBackgroundColor(Qt::white);
    view()->addSubview(m_playerView);
    view()->addSubview(m_contentView);

    m_playView = std::make_shared<MediaPlayerView>(QRectF(0, 0, g.W, g.P));
    m_playView->setDelegate(this);
    m_playerView->addSubview(m_playView);

    // The system volume's slider, off screen: the player's volume swipes go through it.
    m_volumeView = std::make_shared<View>(QRectF(-1000, -100, 100, 100));
    m_volumeViewSlider = std::make_shared<kit::ui::Slider>(QRectF(0, 0, 100, 34));
    kit::SystemVolume& volume = kit::SystemVolume::shared();
    m_volumeViewSlider->setValue(volume.volume());
    m_volumeViewSlider->addTarget(kit::ui::ControlEvent::ValueChanged, [](kit::ui::Control& c) {
        kit::SystemVolume::shared().setVolume(static_cast<kit::ui::Slider&>(c).value());
    });
    std::weak_ptr<kit::ui::Slider> slider = m_volumeViewSlider;
    volume.addObserver(this, [slider](double level) {
        if (auto s = slider.lock())
            s->setValue(level);
    });
    m_volumeView->addSubview(m_volumeViewSlider);
    view()->addSubview(m_volumeView);

    m_mediaHeaderView = std::make_shared<MediaPlayHeaderView>(QRectF(0, 0, g.W, 431));
    m_mediaHeaderView->setDelegate(this);
    // The comment header scrolls away with its rows instead of staying pinned under the player.
    m_tableView = std::make_shared<ScrollingHeadersTableView>(
        QRectF(0, 0, g.W, g.H - g.P - g.S - g.B - kBarHeight));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setTableHeaderView(m_mediaHeaderView);
    m_tableView->setTableFooterView(std::make_shared<View>());
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setBackgroundColor(Qt::white);
    m_tableView->setSeparatorStyle(kit::ui::TableViewSeparatorStyle::None);
    m_tableView->registerClass<HomeChildTableViewCell>(HomeChildTableViewCell::kReuseIdentifier);
    m_tableView->registerClass<CommentDetailListTableViewCell>(
        CommentDetailListTableViewCell::kReuseIdentifier);
}

View& MediaPlaySubViewController::ensureCroView() {
    if (!m_mediaCroView) {
        const Geometry g = geometry();
        m_mediaCroView = std::make_shared<MediaPlayControllerView>(
            QRectF(0, g.H - g.B - kBarHeight - g.P - g.S, g.W, kBarHeight));
        m_mediaCroView->setDelegate(this);
        if (m_fullScreen)
            m_mediaCroView->setHidden(true);
    }
    return *m_mediaCroView;
}

// ---- the list ----

int MediaPlaySubViewController::numberOfSectionsInTableView(kit::ui::TableView&) {
    return m_commentList.empty() ? 1 : 2;
}

int MediaPlaySubViewController::numberOfRowsInSection(kit::ui::TableView&, int section) {
    return section == 0 ? 1 : int(m_commentList.size());
}

std::shared_ptr<kit::ui::TableViewCell>
MediaPlaySubViewController::cellForRowAtIndexPath(kit::ui::TableView& table,
                                                  kit::ui::IndexPath ip) {
    if (ip.section == 0) {
        auto cell = std::static_pointer_cast<HomeChildTableViewCell>(
            table.dequeueReusableCell(HomeChildTableViewCell::kReuseIdentifier, ip));
        cell->setMoreBtnHidden(true);
        cell->setDelegate(this);
        cell->setSelectionStyle(kit::ui::TableViewCellSelectionStyle::None);
        cell->setSpaceHieght(1.0);
        cell->setHomeChildModel(m_homeChildModel);
        return cell;
    }
    const CommentModelPtr* item = listItem(m_commentList, ip.row);
    if (!item)
        return nullptr;
    auto cell = std::static_pointer_cast<CommentDetailListTableViewCell>(
        table.dequeueReusableCell(CommentDetailListTableViewCell::kReuseIdentifier, ip));
    cell->setModel(*item);
    cell->setDelegate(this);
    cell->setSelectionStyle(kit::ui::TableViewCellSelectionStyle::None);
    return cell;
}

std::optional<double> MediaPlaySubViewController::heightForRowAtIndexPath(kit::ui::TableView&,
                                                                          kit::ui::IndexPath ip) {
    if (ip.section == 0)
        return recommendationsHeight(geometry().W,
                                     m_homeChildModel ? m_homeChildModel->dataArray.size() : 0);
    const CommentModelPtr* comment = listItem(m_commentList, ip.row);
    return comment && *comment ? (*comment)->textHeight : 0;
}

std::optional<double> MediaPlaySubViewController::heightForHeaderInSection(kit::ui::TableView&,
                                                                           int section) {
    return section == 0 ? 0 : kCommentHeaderHeight;
}

kit::ui::ViewPtr MediaPlaySubViewController::viewForHeaderInSection(kit::ui::TableView&,
                                                                    int section) {
    if (section == 0)
        return nullptr;
    const double w = geometry().W;
    auto header = std::make_shared<View>(QRectF(0, 0, w, kCommentHeaderHeight));
    header->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    // 16 high at y 18 on the phone, where the text overflows its label unclipped; here labels
    // clip, so the label keeps that centre with room for the line.
    auto label = std::make_shared<kit::ui::Label>(QRectF(12, 15, w / 2, 22));
    label->setText(QStringLiteral("评论"));
    label->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    label->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    label->setTextAlignment(Qt::AlignLeft);
    header->addSubview(label);
    return header;
}

void MediaPlaySubViewController::scrollViewDidScroll(kit::ui::ScrollView&) {
    kit::ui::Keyboard::endEditing();
}

void MediaPlaySubViewController::mediaPlayHeaderViewMediaDetailInfoBrnClick() {
    if (!m_model || m_model->vod_id.isEmpty())
        return;
    if (!m_mediaDetailView) {
        const Geometry g = geometry();
        m_mediaDetailView =
            std::make_shared<MediaDetailInfoView>(QRectF(0, 0, g.W, g.H - g.P - g.S - g.B));
    }
    m_mediaDetailView->setModel(m_model);
    if (m_mediaCroView)
        m_contentView->bringSubviewToFront(m_mediaCroView.get());
    m_contentView->addSubview(m_mediaDetailView);
}

void MediaPlaySubViewController::mediaPlayHeaderViewCommentCountClick() {
    const Geometry g = geometry();
    const double h = m_mediaHeaderView->frame().height();
    const double row = (g.W - 6) / 3 / 123 * 190 + 10 + 36 + 10;
    m_tableView->scrollRectToVisible(QRectF(0, h + row - kCommentHeaderHeight, g.W, g.H), true);
}

// ---- appearing and disappearing ----

void MediaPlaySubViewController::viewWillAppear(bool animated) {
    MediaPlayScreen::viewWillAppear(animated);
    kit::ui::IdleTimer::setDisabled(true);
    // Full screen only in a landscape window: a window turned upright while another screen
    // covered this one finds it upright again.
    if (const kit::ui::Window* window = kit::ui::Window::keyWindow();
        window && !window->isLandscape() && !isOffline() && isViewLoaded() &&
        (m_fullScreen || (m_playView && m_playView->fullScreen())))
        leaveFullScreenForExit();
    // Full screen keeps the window free to turn while another screen comes and goes over it.
    if (m_fullScreen)
        VazAvaVud::defaultObj().setAllowRotation(true);
}

void MediaPlaySubViewController::viewDidAppear(bool animated) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.getNowSecretRquest();
    MediaPlayScreen::viewDidAppear(animated); // the stack's swipe-back asks this screen
    const Geometry g = geometry();
    if (m_mediaCroView && m_keyboardHeight == 0 && !m_fullScreen)
        m_mediaCroView->setFrame(QRectF(0, g.H - g.B - kBarHeight - g.P - g.S, g.W, kBarHeight));
    if (!m_fullScreen) {
        auto weak = weakSelf();
        kit::onMain([weak] {
            if (auto self = weak.lock(); self && !self->m_fullScreen)
                self->layoutPortrait();
        });
    }
    app.resumeClosePlayTimer();
    if (m_playView && !PlayerScreenState::preRollShows(*m_playView) && !app.mediaIslinking() &&
        !PlayerScreenState::pauseAdShows(*m_playView))
        m_playView->continueMedia();
    resumeAdCountdown();
}

void MediaPlaySubViewController::layoutPortrait() {
    const Geometry g = geometry();
    if (m_playerView)
        m_playerView->setFrame(QRectF(0, g.S, g.W, g.P));
    if (m_playView)
        m_playView->setFrame(QRectF(0, 0, g.W, g.P));
    if (m_adFullSubview)
        m_adFullSubview->setFrame(QRectF(0, 0, g.W, g.P));
    layoutContent(g);
}

void MediaPlaySubViewController::layoutContent(const Geometry& g) {
    // Only upright: in landscape nothing lies under the player (it fills the window).
    if (!m_contentView || isOffline() || g.W > g.H)
        return;
    // Built once for the window of the moment: a turn since then finds every part at the old
    // width, so all of them follow the window here, the list's row heights included.
    const double contentHeight = g.H - g.P - g.S;
    setContentFrame(QRectF(0, g.P + g.S, g.W, contentHeight));
    const bool widthChanged = m_contentView->frame().width() != g.W;
    m_contentView->setFrame(QRectF(0, g.P + g.S, g.W, contentHeight));
    if (m_tableView)
        m_tableView->setFrame(QRectF(0, 0, g.W, contentHeight - g.B - kBarHeight));
    if (m_mediaHeaderView) {
        QRectF header = m_mediaHeaderView->frame();
        header.setWidth(g.W);
        m_mediaHeaderView->setFrame(header);
    }
    if (m_mediaCroView && m_keyboardHeight == 0)
        m_mediaCroView->setFrame(QRectF(0, contentHeight - g.B - kBarHeight, g.W, kBarHeight));
    if (m_mediaDetailView)
        m_mediaDetailView->setFrame(QRectF(0, 0, g.W, contentHeight - g.B));
    if (m_adBottomView)
        m_adBottomView->setFrame(QRectF(0, 0, g.W, contentHeight));
    if (widthChanged && m_tableView)
        m_tableView->reloadData();
}

void MediaPlaySubViewController::viewWillTransitionToSize(const QSizeF& size) {
    MediaPlayScreen::viewWillTransitionToSize(size);
    // Landscape is full screen, where fullScreen() gives the player the window and nothing else
    // shows (a downloaded copy is landscape only). Upright, the whole screen follows the window,
    // also while full screen is still being left (the player then follows in fullScreen()).
    if (!isViewLoaded() || isOffline() || size.width() > size.height())
        return;
    const Geometry g = geometryFor(size);
    if (!m_fullScreen) {
        if (m_playerView)
            m_playerView->setFrame(QRectF(0, g.S, g.W, g.P));
        if (m_playView)
            m_playView->setFrame(QRectF(0, 0, g.W, g.P));
    }
    layoutContent(g);
}

void MediaPlaySubViewController::viewWillDisappear(bool animated) {
    MediaPlayScreen::viewWillDisappear(animated);
    kit::ui::IdleTimer::setDisabled(false);
}

void MediaPlaySubViewController::viewDidDisappear(bool animated) {
    MediaPlayScreen::viewDidDisappear(animated);
    VazAvaVud::defaultObj().pauseClosePlayTimer();
    pauseTimerOrPlay();
}

void MediaPlaySubViewController::pauseTimerOrPlay() {
    if (m_playView)
        m_playView->pasueMedia();
    pauseAdCountdown();
}

void MediaPlaySubViewController::registNtf() {
    removeNtf();
    auto& center = kit::NotificationCenter::defaultCenter();
    center.addObserver(&m_ntfToken, AppNotification::addcommentsuccess,
                       [this] { addCommentSuccess(); });
    center.addObserver(&m_ntfToken, kit::ui::Keyboard::kWillChangeFrame,
                       [this] { keyboardFrameChange(); });
    center.addObserver(&m_ntfToken, AppNotification::appEnterBackGround,
                       [this] { appEnterBackground(); });
    center.addObserver(&m_ntfToken, AppNotification::appdidbecome,
                       [this] { appDidBecomeActive(); });
    center.addObserver(&m_ntfToken, AppNotification::appWillTerminate,
                       [this] { savePositionOnLeaving(); });
}

void MediaPlaySubViewController::removeNtf() {
    kit::NotificationCenter::defaultCenter().removeObserver(&m_ntfToken);
}

void MediaPlaySubViewController::appEnterBackground() {
    pauseTimerOrPlay();
}

void MediaPlaySubViewController::appDidBecomeActive() {
    // Playback itself stays paused; only a pre-roll countdown resumes.
    resumeAdCountdown();
}

// ---- leaving ----

void MediaPlaySubViewController::removePlayerVc() {
    if (m_adFullSubview) {
        m_adFullSubview->removeFromSuperview();
        VazAvaVud::defaultObj().setFullAdShowing(false);
    }
    m_adFullSubview.reset();
    if (!m_playView)
        return;
    // The view may still be finishing the message that led here and send one more (its casting
    // back): it keeps this screen as its delegate until the screen goes.
    m_droppedPlayView = m_playView;
    m_playView->shutDownMedia();
    m_playView->removeNtf();
    m_playView->removeFromSuperview();
    m_playView.reset();
}

void MediaPlaySubViewController::goBack() {
    if (m_left)
        return;
    m_left = true;
    leaveFullScreenForExit();
    savePositionOnLeaving();
    removePlayerVc();
    removeNtf();
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setAllowRotation(false);
    app.setFullAdShowing(false);
    kit::ui::IdleTimer::setDisabled(false);
    kit::ui::NavigationController* nav = navigationController();
    if (!nav || nav->viewControllers().size() < 2)
        dismissViewControllerAnimated(true);
    else
        nav->popViewControllerAnimated(true);
}

void MediaPlaySubViewController::savePositionOnLeaving() {
    if (m_positionSaved || !m_playView)
        return;
    m_positionSaved = true;
    // As the player's back does: a playlist still on its way starts nothing, and the player's
    // own rules decide whether there is a position to save.
    m_playView->setIsBack(true);
    m_playView->updatePlayHistory();
}

void MediaPlaySubViewController::didMoveToParentViewController(kit::ui::ViewController* parent) {
    MediaPlayScreen::didMoveToParentViewController(parent);
    // Off its stack for good, whatever took it off (a link or a title opened further up replaces
    // it, also while another screen covers it; a swipe back): the position reached is kept, as
    // the back button keeps it. A swipe back that is called off never gets here.
    if (!parent)
        savePositionOnLeaving();
}

void MediaPlaySubViewController::leaveFullScreen() {
    leaveFullScreenForExit();
}

void MediaPlaySubViewController::willMoveToParentViewController(kit::ui::ViewController* parent) {
    MediaPlayScreen::willMoveToParentViewController(parent);
    // Taken off its stack by another way than its own back (a link that opens another title
    // replaces it): the screen that shows next must not find the window turned.
    if (!parent)
        leaveFullScreenForExit();
}

void MediaPlaySubViewController::leaveFullScreenForExit() {
    // A downloaded copy is presented landscape only: its dismissal turns the window back. The
    // full screen it entered through the player ends all the same, or the next play screen
    // would build its advertising for a full screen it is not in.
    if (isOffline() || !isViewLoaded()) {
        if (m_fullScreen)
            markFullScreen(false);
        return;
    }
    // The player's own switch releases its lock and lays it out embedded; the screen's part,
    // which the player defers, runs now, before the screen goes and the deferred part with it.
    if (m_playView && m_playView->fullScreen())
        m_playView->fullScreenMediaPlayerIsClickFull(false, &m_playView->fullBtn());
    const kit::ui::Window* window = kit::ui::Window::keyWindow();
    if (m_fullScreen || (window && window->isLandscape()))
        fullScreen(false, false);
}

// ---- full screen ----

void MediaPlaySubViewController::markFullScreen(bool full) {
    m_fullScreen = full;
    VazAvaVud::defaultObj().setIsScreenFull(full);
}

void MediaPlaySubViewController::fullScreen(bool full, bool isBtnClick) {
    markFullScreen(full);
    VazAvaVud& app = VazAvaVud::defaultObj();
    kit::ui::Keyboard::endEditing();
    const int orientation = OrientationControl::deviceOrientation();
    // Each switch watches the device anew and tells the player where it is turned.
    auto observer = std::make_unique<OMDeviceOrientationObserver>();
    std::weak_ptr<MediaPlayerView> player = m_playView;
    observer->startOrientationObserverChangeWithBlock([player](int) {
        if (auto p = player.lock())
            p->setCurOrientation(OrientationControl::deviceOrientation());
    });
    if (full) {
        if (m_linkView)
            m_linkView->removeFromSuperview(); // full screen has its own receiver list
        app.setAllowRotation(true);
        m_observer = std::move(observer);
        namespace Option = OrientationControl::Option;
        if (isBtnClick || orientation == OrientationControl::LandscapeLeft)
            setOmSupportOrientations(Option::LandscapeLeft);
        else if (orientation == OrientationControl::LandscapeRight)
            setOmSupportOrientations(Option::LandscapeRight);
        m_contentView->setHidden(true);
        if (m_mediaCroView) {
            m_mediaCroView->setHidden(true);
            m_mediaCroView->setHiddenInputBottomView(true);
        }
        updateIPhonexIsHidden(true);
        if (m_playView)
            m_playView->linkBtn().setHidden(true);
        const QRectF screen(QPointF(0, 0), kit::ui::Screen::mainBounds().size());
        m_playerView->setFrame(screen);
        if (m_playView)
            m_playView->setFrame(screen);
        if (m_infoCard)
            m_infoCard->removeFromSuperview();
    } else {
        app.setAllowRotation(false);
        m_observer = std::move(observer);
        setOmSupportOrientations(OrientationControl::Option::Portrait);
        m_contentView->setHidden(false);
        if (m_mediaCroView)
            m_mediaCroView->setHidden(false);
        if (m_playView)
            m_playView->linkBtn().setHidden(false);
        updateIPhonexIsHidden(false);
        layoutPortrait();
    }
    layoutAdViews(full);
    // Over everything else of the screen while it fills it.
    view()->bringSubviewToFront(m_playerView.get());
}

void MediaPlaySubViewController::updateIPhonexIsHidden(bool hidden) {
    if (!kit::ui::Screen::isNotched())
        return;
    m_isHomeIndicatorHidden = hidden;
    setNeedsUpdateOfHomeIndicatorAutoHidden();
}

unsigned MediaPlaySubViewController::supportedInterfaceOrientations() const {
    return isOffline() ? kit::ui::InterfaceOrientationMask::LandscapeRight
                       : kit::ui::InterfaceOrientationMask::All;
}

bool MediaPlaySubViewController::shouldAutorotate() const {
    if (isOffline() || m_localHasCacheViewIsShow)
        return false;
    return !(m_playView && m_playView->isLockScreen());
}

int MediaPlaySubViewController::preferredInterfaceOrientationForPresentation() const {
    return kit::ui::InterfaceOrientation::LandscapeRight;
}

kit::ui::StatusBarStyle MediaPlaySubViewController::preferredStatusBarStyle() const {
    return kit::ui::StatusBarStyle::LightContent;
}

// ---- keyboard ----

void MediaPlaySubViewController::keyboardFrameChange() {
    const kit::ui::Keyboard::FrameChange change = kit::ui::Keyboard::frameChange();
    auto weak = weakSelf();
    const QRectF from = change.beginFrame, to = change.endFrame;
    kit::ui::Animator::animate(change.duration, 0, change.curve, [weak, from, to] {
        if (auto self = weak.lock())
            self->willShowKeyboardFromFrame(from, to);
    });
}

void MediaPlaySubViewController::willShowKeyboardFromFrame(const QRectF&, const QRectF& to) {
    if (!m_mediaCroView)
        return;
    const Geometry g = geometry();
    if (to.y() != g.H) {
        m_keyboardHeight = to.height();
        m_mediaCroView->setFrame(QRectF(0, g.H - kKeyboardBarHeight - g.P - g.S - m_keyboardHeight,
                                        g.W, kKeyboardBarHeight));
    } else {
        m_keyboardHeight = 0;
        m_mediaCroView->setFrame(QRectF(0, g.H - g.B - kBarHeight - g.P - g.S, g.W, kBarHeight));
    }
    m_mediaCroView->layoutIfNeeded();
}
