// The privileged-member page.
#include "user/ActivityInfoDetailViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "util/UIColor.h"

using namespace kit::ui;

// Lays out a fixed page from top to bottom, with a running y that each block advances for the
// next: a picture, a headline, four lines of text and a button. Nothing is loaded from the
// network. The button's handler switches the tab bar and then goes back.
void ActivityInfoDetailViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("特权会员"));
    view()->setBackgroundColor(UIColor::hexString("333333"));
    const double w = Screen::mainBounds().width();
    const double h = Screen::mainBounds().height();
    double y = Screen::navigationBarHeight() + 24;

    auto badge = View::make<ImageView>(QRectF((w - 120) / 2, y, 120, 120));
    badge->setImageNamed(QStringLiteral("pic_vip"));
    view()->addSubview(badge);
    y += 136;
    auto headline = View::make<Label>(QRectF(20, y, w - 40, 28));
    headline->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 20));
    headline->setTextColor(UIColor::hexString("ffad43"));
    headline->setTextAlignment(Qt::AlignCenter);
    headline->setText(QStringLiteral("邀请好友，免费兑换特权会员"));
    view()->addSubview(headline);
    y += 48;
    const QStringList lines = {
        QStringLiteral("1. 好友通过您的分享链接安装并打开Velmora影视，即为邀请成功。"),
        QStringLiteral("2. 在兑换中心用邀请人数兑换1个月、半年或一年的特权会员。"),
        QStringLiteral("3. 特权会员观看影片免广告，缓存不限速。"),
        QStringLiteral("4. 兑换成功后立即生效，有效期可在兑换记录中查看。"),
    };
    // Each label is 44 high and y advances by 50, which leaves 6 points between paragraphs.
    for (const QString& line : lines) {
        auto label = View::make<Label>(QRectF(28, y, w - 56, 44));
        label->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
        label->setTextColor(UIColor::hexString("dddddd"));
        label->setNumberOfLines(0);
        label->setText(line);
        view()->addSubview(label);
        y += 50;
    }
    // The button follows the text by 24 points, but its top never goes below h - 110, which keeps
    // its lower edge at least 66 points above the screen's end. With a bar height of 64, y is 472
    // here, so on a 667-point screen the button sits at 496, since 557 is the larger value.
    m_joinNowBtn = View::make<Button>(QRectF(40, std::min(y + 24, h - 110), w - 80, 44));
    m_joinNowBtn->setTitle(QStringLiteral("立即参与"));
    m_joinNowBtn->setTitleColor(Qt::white);
    m_joinNowBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    m_joinNowBtn->setBackgroundColor(UIColor::hexString("ffad43"));
    m_joinNowBtn->setCornerRadius(22);
    m_joinNowBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { joinNowBtnClick(); });
    view()->addSubview(m_joinNowBtn);
}

void ActivityInfoDetailViewController::joinNowBtnClick() {
    TabBarController* tabs = tabBarController();
    // Without a tab bar controller of its own, the page tries the root controller; the cast gives
    // null if that is another type, and then no tab is selected.
    if (!tabs)
        tabs = dynamic_cast<TabBarController*>(ViewController::rootViewController().get());
    if (tabs)
        tabs->setSelectedIndex(2);
    // Runs whether or not a tab bar was found, so the button closes the page either way.
    leftBtnClick();
}
