// The launch advertising stand-in.
#include "app/LaunchAdStandIn.h"

#include "app/AppNotifications.h"
#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

// isShowAdVc is set at the end of viewDidLoad(), so a screen whose view was never loaded leaves
// the flag alone; another screen may have set it.
LaunchAdStandIn::~LaunchAdStandIn() {
    if (m_timer)
        m_timer->cancel();
    if (isViewLoaded())
        VazAvaVud::defaultObj().setIsShowAdVc(false);
}

void LaunchAdStandIn::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    navBar().setHidden(true);
    View* root = view();
    root->setBackgroundColor(Qt::white);
    const QRectF screen = Screen::mainBounds();
    VazAvaVud& app = VazAvaVud::defaultObj();

    // The strip left under the picture is 120 high plus the home indicator. The name starts 40
    // into it and is 30 high, which leaves 50 below.
    auto picture = std::make_shared<ImageView>(
        QRectF(0, 0, screen.width(), screen.height() - 120 - Screen::homeIndicatorHeight()));
    picture->setContentMode(ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    picture->setBackgroundColor(UIColor::hexString("dddddd"));
    const QUrl url(app.launchAdImageUrl());
    // An empty address or another scheme starts no request, and the grey background stands in for
    // the picture.
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        picture->setImageWithURL(url);
    root->addSubview(picture);

    auto name = std::make_shared<Label>(
        QRectF(0, picture->frame().bottom() + 40, screen.width(), 30));
    name->setTextAlignment(Qt::AlignHCenter);
    name->setFont(Fonts::named("PingFangSC-Semibold", 18));
    name->setTextColor(UIColor::hexString("333333"));
    name->setText(app.launchAdName().isEmpty() ? QStringLiteral("Velmora影视") : app.launchAdName());
    root->addSubview(name);

    m_skipBtn = std::make_shared<Button>(
        QRectF(screen.width() - 80, Screen::statusBarHeight() + 10, 64, 28));
    m_skipBtn->setCornerRadius(14);
    m_skipBtn->setBackgroundColor(QColor(0, 0, 0, 110));
    m_skipBtn->setTitle(QStringLiteral("跳过"));
    m_skipBtn->setTitleColor(Qt::white);
    m_skipBtn->setFont(Fonts::named("PingFangSC-Regular", 13));
    // The button belongs to the screen, so its handler holds the screen weakly; a strong pointer
    // would keep both alive for good.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    m_skipBtn->addTarget(ControlEvent::TouchUpInside, [weakSelf](Control&) {
        if (auto self = std::static_pointer_cast<LaunchAdStandIn>(weakSelf.lock()))
            self->skipBtn();
    });
    root->addSubview(m_skipBtn);

    // The stand-in counts from the start of the screen rather than from the picture's arrival.
    if (app.launchAdImageUrl().isEmpty())
        m_skipBtn->setHidden(true);
    else
        openCountdown();
    app.setIsShowAdVc(true);
}

// Starts the count and ties the screen's life to it. The screen must already be owned by a
// shared_ptr, or shared_from_this() throws.
void LaunchAdStandIn::openCountdown() {
    m_skipBtn->setHidden(false);
    // The extra 1 lets the full number appear: a show time of 3 starts at 4, the first three
    // firings show 3, 2 and 1, and the fourth ends the count.
    m_time = static_cast<std::int64_t>(VazAvaVud::defaultObj().launchShowTime()) + 1;
    // This is a deliberate cycle, the screen holding itself; the end of tick() breaks it. The
    // timer's own handler stays weak, so m_keepAlive is the only reference to release.
    m_keepAlive = std::static_pointer_cast<LaunchAdStandIn>(shared_from_this());
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    m_timer = std::make_shared<kit::RepeatingTimer>(1000, kit::mainQueue(), [weakSelf] {
        if (auto self = std::static_pointer_cast<LaunchAdStandIn>(weakSelf.lock()))
            self->tick();
    });
    m_timer->start();
}

// Counts down to 1 and stops there, never reaching 0. The value 1 is also what skipBtn() tests
// for, so a press works from the moment "1" is shown.
void LaunchAdStandIn::tick() {
    if (m_time > 1) {
        --m_time;
        m_skipBtn->setTitle(QString::number(m_time));
        return;
    }
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setLaunchAdIsShow(false);
    m_timer->cancel();
    // At a start this branch is passed over: the screen stays up with its button reading "跳过"
    // again, and the press on it opens the main tab bar.
    if (app.isEnterBack() && !app.isLaunchClickAd()) {
        // Shown again after a return: it leaves by itself, the screens below untouched.
        app.setIsEnterBack(false);
        dismissViewControllerAnimated(true);
        app.setIsLaunchClickAd(false);
        kit::NotificationCenter::defaultCenter().post(AppNotification::launchAdDissmissed);
    }
    m_skipBtn->setTitle(QStringLiteral("跳过"));
    // Released after this firing has returned (the release may destroy the screen).
    kit::onMain([keep = std::move(m_keepAlive)] {});
}

// After a return a press closes the screen whatever the count. The timer is not cancelled here and
// runs to its end; its last firing then finds isEnterBack cleared, unless it was set again, and
// does not dismiss a second time. At a start a press at a count of 4 only clears the two flags.
void LaunchAdStandIn::skipBtn() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setLaunchAdIsShow(false);
    app.setIsLaunchClickAd(false);
    if (app.isEnterBack()) {
        app.setIsEnterBack(false);
        dismissViewControllerAnimated(true);
        return;
    }
    // At a start the button skips only once the count is down to 1 (or never started).
    if (m_time <= 1)
        app.showMain();
}
