// The face-to-face invitation page.
#include "promo/ShareFaceQRViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"

using namespace kit::ui;

// Builds a dark page with a white card holding the code image and its caption, and a back button
// of its own because the navigation bar is hidden.
void ShareFaceQRViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    navBar().setHidden(true);
    const QRectF screen = Screen::mainBounds();
    const double w = screen.width();
    view()->setBackgroundColor(UIColor::hexString("2b2b2b"));

    // The card is centred across the screen but starts 200 above its middle and is 340 tall, so
    // its own centre lies 30 higher. On a 375 by 812 screen it starts at x 47.5 and runs from y
    // 206 to 546.
    auto card = View::make<View>(QRectF((w - 280) / 2, screen.height() / 2 - 200, 280, 340));
    card->setBackgroundColor(Qt::white);
    card->setCornerRadius(18);
    view()->addSubview(card);
    m_codeImageView = View::make<ImageView>(QRectF(20, 24, 240, 240));
    m_codeImageView->setContentMode(ContentMode::ScaleAspectFit);
    // The stored image is read just once, here. setCodeImage does not touch the view, so the code
    // has to be set before the view loads.
    m_codeImageView->setImage(m_codeImage);
    card->addSubview(m_codeImageView);
    m_tipLabel = View::make<Label>(QRectF(0, 284, 280, 30));
    m_tipLabel->setText(
        QStringLiteral("%1%2").arg(QStringLiteral("扫码下载"), QStringLiteral("Velmora影视")));
    m_tipLabel->setTextColor(UIColor::hexString("f6af37"));
    m_tipLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 18));
    m_tipLabel->setTextAlignment(Qt::AlignHCenter);
    card->addSubview(m_tipLabel);

    auto back = View::make<Button>(QRectF(4, Screen::statusBarHeight(), 44, 44));
    back->setImage(Resources::image(QStringLiteral("ic_nav_back")));
    back->addTarget(ControlEvent::TouchUpInside, [this](Control&) { shareLeftBtnClick(); });
    view()->addSubview(back);
}
