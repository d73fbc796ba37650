// The network help page.
#include "app/NetworkSolutionViewController.h"

#include "app/ShellServices.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"

using namespace kit::ui;

// Lays out a static help page by hand under the bar of the base screen. The running position y
// carries each paragraph's measured height to the next one and finally to the button, which passes
// control to the system settings through settingBtnClick.
void NetworkSolutionViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("解决方案"));
    View* root = view();
    root->setBackgroundColor(UIColor::hexString("ffffff"));
    const double w = Screen::mainBounds().width();
    // The bar is 88 high on notched screens and 64 on others, so the text starts at 108 or 84.
    double y = navBar().frame().bottom() + 20;
    const QStringList paragraphs = {
        QStringLiteral("您的设备未连接到网络"),
        QStringLiteral("如需连接到网络，请检查以下设置："),
        QStringLiteral("1. 打开设备的网络设置，确认已连接有线网络或无线局域网。"),
        QStringLiteral("2. 若已连接无线局域网，请检查该网络是否已接入互联网。"),
        QStringLiteral("3. 检查是否允许本应用使用网络。"),
    };
    for (int i = 0; i < paragraphs.size(); ++i) {
        auto label = std::make_shared<Label>(QRectF(20, y, w - 40, 0));
        label->setNumberOfLines(0);
        label->setFont(Fonts::named(i == 0 ? "PingFangSC-Semibold" : "PingFangSC-Regular",
                                    i == 0 ? 17 : 14));
        label->setTextColor(UIColor::hexString("333333"));
        label->setText(paragraphs[i]);
        // The label starts with zero height because its wrapped height depends on the text;
        // measuring at the final width gives the height for its frame.
        const QSizeF fit = label->sizeThatFits(QSizeF(w - 40, 1000));
        label->setFrame(QRectF(20, y, w - 40, fit.height()));
        root->addSubview(label);
        y += fit.height() + (i == 0 ? 16 : 10);
    }
    // The last paragraph already added 10 to y, so the button sits 30 below the text.
    auto settings = std::make_shared<Button>(QRectF(20, y + 20, w - 40, 40));
    settings->setCornerRadius(20);
    settings->setBackgroundColor(UIColor::hexString("ffad43"));
    settings->setTitle(QStringLiteral("去设置"));
    settings->setTitleColor(Qt::white);
    settings->setFont(Fonts::named("PingFangSC-Medium", 15));
    settings->addTarget(ControlEvent::TouchUpInside, [this](Control&) { settingBtnClick(); });
    root->addSubview(settings);
}

void NetworkSolutionViewController::settingBtnClick() { ShellServices::openSystemSettings(); }
