// The launch advertising screen: picture, countdown, skip and click rules.
#include "promo/AdViewController.h"

#include "app/AppNotifications.h"
#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/UserModel.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

AdViewController::AdViewController() = default;

AdViewController::~AdViewController() {
    VazAvaVud::defaultObj().setIsShowAdVc(false);
}

void AdViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    navBar().setHidden(true);
    const QRectF screen = Screen::mainBounds();
    VazAvaVud& app = VazAvaVud::defaultObj();

    m_adImageView = View::make<ImageView>(QRectF(0, 0, screen.width(), screen.height()));
    m_adImageView->setBackgroundColor(UIColor::hexString("dddddd"));
    m_adImageView->setContentMode(ContentMode::ScaleAspectFill);
    m_adImageView->setClipsToBounds(true);
    m_adImageView->setUserInteractionEnabled(true);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    m_adImageView->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>([weakSelf](GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<AdViewController>(weakSelf.lock()))
                self->tapAdImageViewGesture();
        }));
    view()->addSubview(m_adImageView);

    // Usable whether or not the picture loads: it is the way out of a picture that fails.
    m_skipBtn = View::make<Button>(
        QRectF(screen.width() - 16 - 60, Screen::statusBarHeight() + 12, 60, 30));
    m_skipBtn->setCornerRadius(15);
    m_skipBtn->setBackgroundColor(QColor(0, 0, 0, 120));
    m_skipBtn->setTitle(QStringLiteral("跳过"));
    m_skipBtn->setTitleColor(Qt::white);
    m_skipBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    m_skipBtn->addTarget(ControlEvent::TouchUpInside, [weakSelf](Control&) {
        if (auto self = std::static_pointer_cast<AdViewController>(weakSelf.lock()))
            self->skipBtn();
    });
    view()->addSubview(m_skipBtn);

    const QString address = app.launchAdImageUrl();
    if (!address.isEmpty()) {
        m_adImageView->setImageWithURL(QUrl(address), QImage(), [weakSelf](bool ok) {
            if (!ok)
                return;
            if (auto self = std::static_pointer_cast<AdViewController>(weakSelf.lock()))
                self->openCountdown();
        });
    } else {
        m_skipBtn->setHidden(true);
    }
    app.setIsShowAdVc(true);
}

void AdViewController::openCountdown() {
    if (m_timer)
        return;
    m_skipBtn->setHidden(false);
    m_time = static_cast<std::int64_t>(VazAvaVud::defaultObj().launchShowTime()) + 1;
    // Each firing comes on a background queue and does its step on the main queue, where `time`
    // lives. The handler holds the screen until the last firing, so a screen closed early still
    // counts down out of sight.
    auto self = std::static_pointer_cast<AdViewController>(shared_from_this());
    m_timer = std::make_shared<kit::RepeatingTimer>(
        1000, kit::globalQueue(), [self] { kit::onMain([self] { self->countdownStep(); }); });
    m_timer->start();
}

void AdViewController::countdownStep() {
    if (!m_timer)
        return; // a firing already queued when the last one ended
    if (m_time > 1) {
        --m_time;
        m_skipBtn->setTitle(QString::number(m_time));
        return;
    }
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setLaunchAdIsShow(false);
    // Stopping the timer drops its handler's hold on this screen: keep it alive to the end here.
    auto keep = std::static_pointer_cast<AdViewController>(shared_from_this());
    std::shared_ptr<kit::RepeatingTimer> timer = std::move(m_timer);
    timer->cancel();
    if (app.isEnterBack() && !app.isLaunchClickAd()) {
        app.setIsEnterBack(false);
        dismissViewControllerAnimated(true);
        app.setIsLaunchClickAd(false);
        kit::NotificationCenter::defaultCenter().post(AppNotification::launchAdDissmissed);
    }
    m_skipBtn->setTitle(QStringLiteral("跳过"));
}

void AdViewController::skipBtn() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setLaunchAdIsShow(false);
    app.setIsLaunchClickAd(false);
    if (app.isEnterBack()) {
        app.setIsEnterBack(false);
        dismissViewControllerAnimated(true);
        return;
    }
    // During a start's countdown the button does not skip.
    if (m_time <= 1)
        app.showMain();
}

void AdViewController::tapAdImageViewGesture() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    QString address = app.launchAdUrl();
    if (address.isEmpty())
        return;
    app.setIsLaunchClickAd(true);
    const QString uid = model::UserModel::current()->token_id();
    address +=
        (address.contains(QLatin1Char('?')) ? QStringLiteral("&uid=") : QStringLiteral("?uid=")) +
        uid;
    Tools::openUrlInBrowser(address);
    app.addAdinfoWithLocation(1, app.launchAdID());
}
