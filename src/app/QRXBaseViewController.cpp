// The base screen: bar, status-bar style, page views, routing observers, swipe-back and the
// no-network placeholder.
#include "app/QRXBaseViewController.h"

#include "app/AppNotifications.h"
#include "app/NetworkSolutionViewController.h"
#include "app/OrientationControl.h"
#include "app/POPAnimation.h"
#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/services/AnalyticsService.h"
#include "kit/ui/AttributedText.h"
#include "kit/ui/Button.h"
#include "kit/ui/Constraint.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PercentDrivenInteractiveTransition.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "net/RequestFeedback.h"
#include "util/UIColor.h"

#include <algorithm>

using namespace kit::ui;

namespace {

// Gives derived screens a bar of their own in place of the stack's, a no-network placeholder,
// routing of pending links and payloads, and a swipe-back. The bar is built on first use, and
// values such as the title are kept so that they can be set before it exists. Links and payloads
// wait in the shared application object until a screen can open them; whoever routes one clears it
// first. For the swipe, registarget makes the screen the stack's delegate; the pan then starts a
// pop, and the stack asks back for the animation and its interactive driver.
double screenWidth() { return Screen::mainBounds().width(); }
// Top of the bar's buttons: the status band, 44 on notched screens, 20 on others.
double barTop() { return Screen::isNotched() ? 44 : 20; }

} // namespace

QRXBaseViewController::QRXBaseViewController() = default;

// Each delegate is cleared only while it still points here, because another screen of the same
// stack may have taken it over since. The weak pointers cover a stack that was destroyed first.
QRXBaseViewController::~QRXBaseViewController() {
    // The stack's gesture and the stack itself keep plain pointers to their delegates.
    if (auto gesture = m_popGestureDelegated.lock(); gesture && gesture->delegate() == this)
        gesture->setDelegate(nullptr);
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(m_navDelegated.lock());
        nav && nav->delegate() == this)
        nav->setDelegate(nullptr);
    // The view can keep the pan alive after this screen, and its delegate is a plain pointer,
    // unlike the weak one its handler holds.
    if (m_pan)
        m_pan->setDelegate(nullptr);
}

// ---- bar ---------------------------------------------------------------------------------

ImageView& QRXBaseViewController::navBar() {
    // Built on first use, so a derived screen may reach for the bar or its parts before
    // viewDidLoad adds it to the view.
    if (!m_navBar)
        buildNavBar();
    return *m_navBar;
}

// The label and the four buttons are created together with the bar, so asking for the bar first
// guarantees that the pointer is set. The button accessors below rely on the same call.
Label& QRXBaseViewController::titleLable() {
    navBar();
    return *m_titleLable;
}
Button& QRXBaseViewController::leftBtn() {
    navBar();
    return *m_leftBtn;
}
Button& QRXBaseViewController::leftBtnBack() {
    navBar();
    return *m_leftBtnBack;
}
Button& QRXBaseViewController::rightBtn() {
    navBar();
    return *m_rightBtn;
}
Button& QRXBaseViewController::subRightBtn() {
    navBar();
    return *m_subRightBtn;
}

// Created apart from the bar, at full screen size; viewDidLoad places it at the very back of the
// view.
ImageView& QRXBaseViewController::bgImageView() {
    if (!m_bgImageView) {
        const QRectF screen = Screen::mainBounds();
        m_bgImageView = std::make_shared<ImageView>(QRectF(0, 0, screen.width(), screen.height()));
    }
    return *m_bgImageView;
}

void QRXBaseViewController::buildNavBar() {
    // Positions are fixed offsets from the two edges. At width 375 the right button covers 318 to
    // 362 and the second one 274 to 318, so they touch without overlapping; on the left, the back
    // button ends at 54 and the close button starts at 55.
    const double w = screenWidth();
    const bool notched = Screen::isNotched();
    const double top = barTop();
    m_navBar = std::make_shared<ImageView>(QRectF(0, 0, w, notched ? 88 : 64));
    m_navBar->setUserInteractionEnabled(true);
    m_navBar->setBackgroundColor(UIColor::hexString("333333"));

    m_titleLable =
        std::make_shared<Label>(QRectF(0, notched ? 58 : 34, w - m_titleSideSpace, 25));
    // The centre decides the final place and overrides the y given in the frame: 43 with a height
    // of 25 puts the top at 30.5. That is 1 below the centre of the buttons, which is 20 + 22 =
    // 42, or 66 on notched screens.
    m_titleLable->setCenter(QPointF(m_navBar->center().x(), notched ? 67 : 43));
    m_titleLable->setTextColor(Qt::white);
    m_titleLable->setFont(Fonts::named("PingFangSC-Semibold", 17));
    m_titleLable->setTextAlignment(Qt::AlignHCenter);
    // Picks up a title that was set before the bar existed.
    m_titleLable->setText(m_qztitle);
    m_navBar->addSubview(m_titleLable);

    m_leftBtn = std::make_shared<Button>(QRectF(10, top, 44, 44));
    m_leftBtn->setImage(Resources::image("ic_nav_back"));
    m_leftBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { leftBtnClick(); });
    m_navBar->addSubview(m_leftBtn);

    m_leftBtnBack = std::make_shared<Button>(QRectF(55, top, 60, 44));
    m_leftBtnBack->setHidden(true);
    m_leftBtnBack->setTitle(QStringLiteral("关闭"));
    m_leftBtnBack->setFont(Fonts::system(12));
    m_leftBtnBack->addTarget(ControlEvent::TouchUpInside,
                             [this](Control&) { leftBtnBackClick(); });
    m_navBar->addSubview(m_leftBtnBack);

    m_rightBtn = std::make_shared<Button>(QRectF(w - 57, top, 44, 44));
    m_rightBtn->setHidden(true);
    m_rightBtn->setFont(Fonts::named("PingFangSC-Medium", 14));
    m_rightBtn->setContentHorizontalAlignment(Button::HorizontalAlignment::Left);
    m_rightBtn->setTitleColor(UIColor::hexString("ffffff"));
    m_rightBtn->addTarget(ControlEvent::TouchUpInside,
                          [this](Control& sender) { rightBtnClick(static_cast<Button&>(sender)); });
    m_navBar->addSubview(m_rightBtn);

    m_subRightBtn = std::make_shared<Button>(QRectF(w - 101, top, 44, 44));
    m_subRightBtn->setHidden(true);
    m_subRightBtn->addTarget(ControlEvent::TouchUpInside, [this](Control& sender) {
        subRightBtnClick(static_cast<Button&>(sender));
    });
    m_navBar->addSubview(m_subRightBtn);

    // The platform default shadow opacity is 0, so the shadow is set but not drawn.
    m_navBar->setShadowOffset(QPointF(0, 5));
    m_navBar->setShadowColor(UIColor::hexString("f2f2f2"));
}

void QRXBaseViewController::viewWillTransitionToSize(const QSizeF& size) {
    ViewController::viewWillTransitionToSize(size);
    // The bar spans the screen in either orientation; its height follows the notch as built.
    const double w = size.width();
    // Without a bar there is nothing to move; one built later takes the screen width of that
    // moment. The left buttons stay put because they are measured from the left edge.
    if (m_navBar) {
        m_navBar->setFrame(QRectF(0, 0, w, m_navBar->frame().height()));
        placeTitle(w);
        // Shifting by the difference keeps y and size. Going from 375 to 667 wide, x moves by 610
        // - 318 = 292.
        m_rightBtn->setFrame(m_rightBtn->frame().translated(w - 57 - m_rightBtn->frame().x(), 0));
        m_subRightBtn->setFrame(
            m_subRightBtn->frame().translated(w - 101 - m_subRightBtn->frame().x(), 0));
    }
    if (m_bgImageView)
        m_bgImageView->setFrame(QRectF(QPointF(0, 0), size));
}

// The space is the total for both sides, not for each: 120 on a bar 375 wide leaves a title of
// 255, with 60 free on either side. Before the bar exists the value is only stored, and
// buildNavBar reads it.
void QRXBaseViewController::setTitleSideSpace(double space) {
    m_titleSideSpace = space;
    if (m_navBar)
        placeTitle(m_navBar->frame().width());
}

// Setting the width moves only the right edge, so the label is centred again afterwards; its
// vertical centre is kept. The bar must already be built.
void QRXBaseViewController::placeTitle(double barWidth) {
    QRectF title = m_titleLable->frame();
    title.setWidth(barWidth - m_titleSideSpace);
    m_titleLable->setFrame(title);
    m_titleLable->setCenter(QPointF(barWidth / 2, m_titleLable->center().y()));
}

// The text is stored even without a label, and buildNavBar applies it later.
void QRXBaseViewController::setQztitle(const QString& title) {
    m_qztitle = title;
    if (m_titleLable)
        m_titleLable->setText(title);
}

// The flag also selects the status bar style, dark content over the light bar. Passing false
// changes the flag alone and leaves the colours and the back image as they are.
void QRXBaseViewController::setWhiteNav(bool white) {
    m_whiteNav = white;
    if (white) {
        setQzTitleColor(UIColor::hexString("333333"));
        setNavBarColor(UIColor::hexString("fefffe"));
        setLeftBtnImage(Resources::image("ic_nav_back_new"));
    }
}

void QRXBaseViewController::setQzTitleColor(const QColor& color) {
    m_qzTitleColor = color;
    if (m_titleLable)
        m_titleLable->setTextColor(color);
}

void QRXBaseViewController::setNavBarColor(const QColor& color) {
    m_navBarColor = color;
    if (m_navBar)
        m_navBar->setBackgroundColor(color);
}

void QRXBaseViewController::setLeftBtnImage(const QImage& image) {
    m_leftBtnImage = image;
    if (m_leftBtn)
        m_leftBtn->setImage(image);
}

// ---- no-network placeholder -------------------------------------------------------------

void QRXBaseViewController::buildNoNetworkView() {
    // Two layers: the outer view covers the content area and the inner one holds the picture, link
    // and retry button as a block. Both get their own position in showHasNoNetWorkView, since it
    // depends on the content frame.
    m_noNetwork = std::make_shared<View>();
    m_noNetwork->setBackgroundColor(UIColor::hexString("ffffff"));

    m_tipSubview = std::make_shared<View>();
    m_tipSubview->setBackgroundColor(UIColor::hexString("ffffff"));
    m_noNetwork->addSubview(m_tipSubview);

    auto picture = std::make_shared<ImageView>(Resources::image("pic_nonetwork"));
    m_tipSubview->addSubview(picture);
    // The block adds up from the top: picture to 91, link from 110 to 124, retry button from 148
    // to 178. It has to fit the height of 180 given to the inner view, so change these together.
    ConstraintMaker(*picture).top().equalToSuperview().size(91, 91).centerX().equalToSuperview();

    // One button carries both pieces of text, so a tap on the grey part opens the help page as
    // well.
    auto link = std::make_shared<Button>();
    AttributedText linkTitle;
    const QFont linkFont = Fonts::named("PingFangSC-Semibold", 13);
    linkTitle.append(QStringLiteral("网络无连接, "), UIColor::hexString("333333"), linkFont);
    linkTitle.append(QStringLiteral("查看解决方案"), UIColor::hexString("ffad43"), linkFont);
    link->setAttributedTitle(linkTitle);
    link->setFont(linkFont);
    link->setTitleColor(UIColor::hexString("ffad43"));
    link->addTarget(ControlEvent::TouchUpInside, [this](Control&) { networkSolutionBtnClick(); });
    m_tipSubview->addSubview(link);
    // Measured as a single line to give the button an explicit width; the lower bound of 1 below
    // keeps that width positive if nothing is measured.
    const double linkWidth = link->sizeThatFits(QSizeF(1000, 14)).width();
    ConstraintMaker(*link)
        .top()
        .equalTo(picture, Attribute::Bottom)
        .offset(19)
        .height()
        .equalTo(14.0)
        .width()
        .equalTo(std::max(linkWidth, 1.0))
        .centerX()
        .equalToSuperview();

    auto retry = std::make_shared<Button>();
    retry->setCornerRadius(15);
    retry->setClipsToBounds(true);
    retry->setBorderWidth(1);
    retry->setBorderColor(UIColor::hexString("ffad43"));
    retry->setFont(Fonts::named("PingFangSC-Semibold", 13));
    retry->setTitle(QStringLiteral("轻击重试"));
    retry->setTitleColor(UIColor::hexString("ffad43"));
    retry->setTitleColor(UIColor::hexString("333333"), ControlState::Highlighted);
    retry->addTarget(ControlEvent::TouchUpInside, [this](Control&) { refreshBtnClick(); });
    m_tipSubview->addSubview(retry);
    ConstraintMaker(*retry)
        .top()
        .equalTo(link, Attribute::Bottom)
        .offset(24)
        .size(90, 30)
        .centerX()
        .equalToSuperview();
}

void QRXBaseViewController::showHasNoNetWorkView(bool show) {
    // A content frame of zero width turns the whole call into a no-op, for hiding as well as
    // showing. A derived screen has to set the frame before it can use the placeholder.
    if (m_contentFrame.width() == 0)
        return;
    if (show) {
        // Repeated calls reuse the placeholder already built; its constraints are made anew, so a
        // changed content frame takes effect.
        if (!m_noNetwork)
            buildNoNetworkView();
        View* root = view();
        root->addSubview(m_noNetwork);
        // The area's x is not used: the placeholder keeps to the right edge.
        ConstraintMaker::remake(*m_noNetwork)
            .top()
            .equalToSuperview()
            .offset(m_contentFrame.y())
            .width()
            .equalTo(m_contentFrame.width())
            .height()
            .equalTo(m_contentFrame.height())
            .right()
            .equalToSuperview();
        // The block is centred 100 above the middle of the area: in an area 600 high its centre is
        // at 200 and it covers 110 to 290.
        ConstraintMaker::remake(*m_tipSubview)
            .centerX()
            .equalToSuperview()
            .centerY()
            .equalToSuperview()
            .offset(-100)
            .width()
            .equalTo(screenWidth())
            .height()
            .equalTo(180.0);
        m_noNetwork->setHidden(false);
        // Runs the layout within this call, so the placeholder has its frames before control
        // returns.
        root->setNeedsLayout();
        root->layoutIfNeeded();
    } else if (m_noNetwork) {
        m_noNetwork->setHidden(true);
        m_noNetwork->removeFromSuperview();
        // Both pointers go together: the show path tests only the outer view and then uses the
        // inner one. The next show builds a fresh pair.
        m_noNetwork.reset();
        m_tipSubview.reset();
    }
}

// The error text is ignored; every failure shows the same placeholder.
void QRXBaseViewController::showNoneNetViewWithError(const QString&) { showHasNoNetWorkView(true); }
void QRXBaseViewController::showNoneNetView() { showHasNoNetWorkView(true); }
void QRXBaseViewController::hiddenNoneNetView() { showHasNoNetWorkView(false); }

// ---- hooks ---------------------------------------------------------------------------------

void QRXBaseViewController::leftBtnClick() {
    // Comes first, so that a progress indicator of this screen does not stay up after it leaves.
    RequestFeedback::current().dismissHUD();
    NavigationController* nav = navigationController();
    // The root of a stack has nothing below it to pop to, so it is dismissed like a screen without
    // a stack; from two screens up, the top one is popped.
    if (!nav || nav->viewControllers().size() < 2)
        dismissViewControllerAnimated(true);
    else
        nav->popViewControllerAnimated(true);
}

void QRXBaseViewController::refreshBtnClick() {
    // The placeholder stays while netType is 0. This only takes it down and requests no data.
    if (VazAvaVud::defaultObj().netType() != 0)
        hiddenNoneNetView();
}

void QRXBaseViewController::networkSolutionBtnClick() {
    NavigationController* nav = navigationController();
    // The help page can only be pushed, so without a stack the tap does nothing.
    if (!nav)
        return;
    auto page = std::make_shared<NetworkSolutionViewController>();
    page->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(page, true);
}

void QRXBaseViewController::remoteDataReceived() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    // Taken as a copy, because the stored payload is cleared before this one is routed.
    const QJsonObject payload = app.remoteData();
    // Kept for later while the screen on top has no navigation stack to open it on.
    if (payload.isEmpty() || !app.currentVCHasNavigationStack())
        return;
    // Cleared first: the first live screen routes the payload, the others find nothing.
    app.setRemoteData({});
    app.remoteJumpPageWithData(payload);
}

void QRXBaseViewController::initUrlSchemesVodid() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    const QString id = app.urlVodid();
    // An id that cannot be opened yet stays stored, and openPendingRoutes tries it again when a
    // base screen appears.
    if (id.isEmpty() || !app.currentVCHasNavigationStack())
        return;
    // Cleared before opening, since several loaded screens can hear the same notice: the first
    // takes the id, the next finds it empty and returns.
    app.setUrlVodid(QString());
    // The title opens where the user is looking: the first screen to hear the notice may sit
    // in another tab or below a pushed screen.
    app.enterMediaPalyerVcWithMediaId(id, app.getCurrentVC());
}

// Returns whether the field was taken. A qztitle that is not a string, such as a number, is
// refused and the title stays as it was.
bool QRXBaseViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (field == QLatin1String("qztitle") && value.isString()) {
        setQztitle(value.toString());
        return true;
    }
    return false;
}

void QRXBaseViewController::setOmSupportOrientations(unsigned bits) {
    // Stored before the turn, because setDeviceOrientation may at once ask the visible screen
    // which orientations it supports.
    m_omBits = bits;
    // This turns the device orientation shared by the whole application. Option::Landscape lists
    // left (3) and right (4) and gives left, the smaller; no bits at all give portrait.
    OrientationControl::setDeviceOrientation(OrientationControl::targetDeviceOrientation(bits));
}

// With no option bits the mask is 0, and OrientationControl then leaves the window as it is while
// this screen answers for it.
unsigned QRXBaseViewController::supportedInterfaceOrientations() const {
    return OrientationControl::getInterfaceMaskFromRotateOrientation(omSupportOrientations());
}

// ---- life cycle ---------------------------------------------------------------------------

void QRXBaseViewController::viewDidLoad() {
    // The stack's own bar would otherwise appear together with the one built here.
    if (NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(true, true);
    // Listening starts once the view has loaded, so a screen that was never shown takes no part in
    // routing. The handlers hold a plain pointer to this screen and must not outlive it.
    m_observations.observe(AppNotification::remotentfreceive, [this] { remoteDataReceived(); });
    m_observations.observe(AppNotification::UrlSchemesVodid, [this] { initUrlSchemesVodid(); });
    view()->addSubview(navBar().sharedFromThis());
    // Index 0 puts the background behind the bar and behind anything a derived screen has added
    // already.
    view()->insertSubview(bgImageView().sharedFromThis(), 0);
}

void QRXBaseViewController::viewWillAppear(bool) {
    // A stack pushed before the view loaded hides its bar now.
    if (NavigationController* nav = navigationController(); nav && !nav->isNavigationBarHidden())
        nav->setNavigationBarHidden(true, false);
    // Reset on each appearance, so a derived screen that wants rotation has to allow it after
    // calling this method.
    VazAvaVud::defaultObj().setAllowRotation(false);
    // Paired with endLogPageView in viewWillDisappear under the same className; an override of
    // either method should call the base one to keep the pair complete.
    kit::AnalyticsService::shared().beginLogPageView(className());
}

void QRXBaseViewController::viewDidAppear(bool) {
    if (NavigationController* nav = navigationController()) {
        auto gesture = nav->interactivePopGestureRecognizerPtr();
        // The gesture belongs to the stack and is shared by its screens, so the one now showing
        // takes over as delegate. The weak copy lets the destructor release it.
        gesture->setDelegate(this);
        m_popGestureDelegated = gesture;
    }
    openPendingRoutes();
}

void QRXBaseViewController::openPendingRoutes() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (app.urlVodid().isEmpty() && app.remoteData().isEmpty())
        return;
    // A link or payload that came while a screen without a navigation stack was on top opens
    // once one is back. A dismissed screen still counts as presented while its presenter
    // appears, so look after the current block.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The block holds only a weak pointer, so a screen destroyed before it runs is neither kept
    // alive nor touched.
    kit::onMain([weak] {
        auto self = std::dynamic_pointer_cast<QRXBaseViewController>(weak.lock());
        if (!self)
            return;
        // Both calls repeat their own checks, so whatever was routed in the meantime is not opened
        // twice.
        self->initUrlSchemesVodid();
        self->remoteDataReceived();
    });
}

void QRXBaseViewController::viewWillDisappear(bool) {
    kit::AnalyticsService::shared().endLogPageView(className());
}

// Covers the ways of leaving that bypass leftBtnClick, such as the swipe.
void QRXBaseViewController::viewDidDisappear(bool) { RequestFeedback::current().dismissHUD(); }

StatusBarStyle QRXBaseViewController::preferredStatusBarStyle() const {
    return m_whiteNav ? StatusBarStyle::DarkContent : StatusBarStyle::LightContent;
}

// ---- swipe-back -----------------------------------------------------------------------------

bool QRXBaseViewController::gestureRecognizerShouldBegin(GestureRecognizer&) {
    // Answers for the stack's own gesture and for the pan of registarget, since this screen is the
    // delegate of both.
    NavigationController* nav = navigationController();
    if (!nav || nav->viewControllers().size() == 1)
        return false;
    // Tests the device and not the window: face up also refuses the swipe, even though it leaves
    // the window upright.
    return OrientationControl::deviceOrientation() == OrientationControl::Portrait;
}

void QRXBaseViewController::popVc() {
    if (NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

// Call it once the screen is on its stack and owned by a shared pointer. Without a stack the swipe
// does nothing, and without an owner the weak pointer below is empty and the handler returns at
// once.
void QRXBaseViewController::registarget() {
    NavigationController* nav = navigationController();
    if (nav) {
        // As the stack's delegate, this screen supplies the animation for pops started by a button
        // too, not just for the swipe.
        nav->setDelegate(this);
        m_navDelegated = nav->shared_from_this();
    }
    view()->setUserInteractionEnabled(true);
    // The view, and with it the gesture, may outlive this screen (a transition holds it).
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    m_pan = std::make_shared<PanGestureRecognizer>([weakSelf](GestureRecognizer& recognizer) {
        auto self = std::static_pointer_cast<QRXBaseViewController>(weakSelf.lock());
        if (!self)
            return;
        auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
        self->customControllerPopHandle(pan.state(), pan.translationInView(self->view()).x());
    });
    m_pan->setDelegate(this);
    m_pan->attach(*view());
}

void QRXBaseViewController::customControllerPopHandle(GestureState state, double translationX) {
    // The one-screen test applies when the swipe begins: once this screen's pop is under way the
    // stack already holds one screen fewer, and the swipe must still be carried to its end.
    NavigationController* nav = navigationController();
    // Progress is the dragged share of the view's width, and a view without width counts as 0 to
    // avoid dividing by zero.
    const double width = view()->bounds().width();
    double progress = width > 0 ? translationX / width : 0;
    if (state == GestureState::Began) {
        if (!nav || nav->viewControllers().size() == 1)
            return;
        // Must exist before popVc, because the pop asks
        // interactionControllerForAnimationController for it; with a null driver the pop would not
        // follow the finger.
        m_interactiveTransition = std::make_shared<PercentDrivenInteractiveTransition>();
        popVc();
        return;
    }
    // A drag back past the starting point counts as 0, so the screen never slides off to the left.
    progress = std::clamp(progress, 0.0, 1.0);
    // A swipe refused when it began has no transition, and the rest of its events are dropped
    // here.
    if (!m_interactiveTransition)
        return;
    if (state == GestureState::Changed) {
        m_interactiveTransition->updateInteractiveTransition(progress);
    } else if (state == GestureState::Ended || state == GestureState::Cancelled) {
        // Moved out first, so the member is already empty when the transition ends and a later pop
        // does not pick up a used driver; the local keeps it alive during the call.
        auto transition = std::move(m_interactiveTransition);
        // At width 375, a drag of 200 gives 0.53 and finishes the pop, while 150 gives 0.4 and
        // cancels it. Exactly half cancels. A gesture ending as Cancelled is judged by the same
        // distance.
        if (progress > 0.5)
            transition->finishInteractiveTransition();
        else
            transition->cancelInteractiveTransition();
    }
}

std::shared_ptr<ViewControllerAnimatedTransitioning>
QRXBaseViewController::animationControllerForOperation(NavigationController&,
                                                       NavigationOperation operation,
                                                       ViewController&, ViewController&) {
    // The screens passed in do not matter; the kind of operation alone decides, and a push gets no
    // custom animation.
    if (operation == NavigationOperation::Pop)
        return std::make_shared<POPAnimation>();
    return nullptr;
}

std::shared_ptr<PercentDrivenInteractiveTransition>
QRXBaseViewController::interactionControllerForAnimationController(
    NavigationController&, ViewControllerAnimatedTransitioning& animator) {
    // The driver is set only during a swipe. A pop from the back button gets null here and plays
    // its 0.3 s unattended.
    if (dynamic_cast<POPAnimation*>(&animator))
        return m_interactiveTransition;
    return nullptr;
}
