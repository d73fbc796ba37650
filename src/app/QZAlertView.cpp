// The privilege-granted alert's card, its backend pictures and its close.
#include "app/QZAlertView.h"

#include "kit/core/WebAddress.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/ViewController.h"
#include "util/SlideInCard.h"
#include "util/UIColor.h"
#include "util/UIView.h"

#include <QUrl>

using namespace kit::ui;

namespace {

// Builds a privilege alert from a card and a close button below it, with every position worked out
// once from the frame given to the constructor. The setters then fill in pictures and text in any
// order; each keeps the raw value for its getter and updates the control at once. Both picture
// setters pass their address through the same web-only filter and name a built-in image to fall
// back on. A tap on the button ends in closeBtnCLick, which removes the alert before it touches
// the navigation stack.
const char* const kPicturePlaceholder = "pic_vip_granted";
const char* const kCloseImage = "ic_alert_close";

// The address when it is a web one; an empty URL otherwise, so that file, data or resource
// addresses from a reply never reach the loader (the placeholder stays).
QUrl webAddress(const QString& text) {
    // Trimming keeps a stray space or newline around a good address from making strict parsing
    // reject it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return kit::isWebAddress(url) ? url : QUrl();
}

} // namespace

QZAlertView::QZAlertView(const QRectF& frame) : View(frame) {
    const double w = frame.width();
    const double h = frame.height();
    const double cardW = w - 60;
    const double pictureH = cardW * 0.72;
    const double cardH = pictureH + 96;
    const double closeSide = 34;
    const double closeGap = 24;
    // Centres card, gap and button as one block. For a 375 by 667 frame the card is 315 wide and
    // 322.8 high, so top is (667 - 322.8 - 24 - 34) / 2 = 143.1, and the button ends at 523.9,
    // leaving 143.1 below.
    const double top = (h - cardH - closeGap - closeSide) / 2;

    m_cardView = SlideInCard::makeCard(QRectF((w - cardW) / 2, top, cardW, cardH), 8);
    addSubview(m_cardView);

    m_imageView = View::make<ImageView>(QRectF(0, 0, cardW, pictureH));
    m_imageView->setContentMode(ContentMode::ScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    m_imageView->setImageNamed(kPicturePlaceholder);
    m_cardView->addSubview(m_imageView);

    m_vipTitleLabel = View::make<Label>(QRectF(15, pictureH + 18, cardW - 30, 26));
    m_vipTitleLabel->setFont(Fonts::boldSystem(18));
    m_vipTitleLabel->setTextColor(UIColor::hexString("333333"));
    m_vipTitleLabel->setTextAlignment(Qt::AlignHCenter);
    m_vipTitleLabel->setText(QStringLiteral("恭喜您获得特权会员"));
    m_cardView->addSubview(m_vipTitleLabel);

    m_vipTimeLabel = View::make<Label>(QRectF(15, pictureH + 52, cardW - 30, 22));
    m_vipTimeLabel->setFont(Fonts::system(15));
    m_vipTimeLabel->setTextColor(UIColor::hexString("ffaa1d"));
    m_vipTimeLabel->setTextAlignment(Qt::AlignHCenter);
    m_cardView->addSubview(m_vipTimeLabel);

    m_closeBtn = View::make<Button>(
        QRectF((w - closeSide) / 2, top + cardH + closeGap, closeSide, closeSide));
    m_closeBtn->setImage(Resources::image(kCloseImage));
    m_closeBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { closeBtnCLick(); });
    addSubview(m_closeBtn);
    // Must follow the placing of both views. The picture and labels are left out because they are
    // subviews of the card and move with it.
    m_content.placedIn(*this, {m_cardView.get(), m_closeBtn.get()});
}

void QZAlertView::layoutSubviews() {
    View::layoutSubviews();
    m_content.follow(*this);
}

void QZAlertView::setImageUrl(const QString& url) {
    m_imageUrl = url;
    // An empty address still goes through the loader: it cancels a picture still on its way and
    // leaves the built-in artwork up.
    m_imageView->setImageWithURL(webAddress(url), Resources::image(kPicturePlaceholder));
}

void QZAlertView::setBtnUrl(const QString& url) {
    m_btnUrl = url;
    m_closeBtn->setImageWithURL(webAddress(url), Normal, Resources::image(kCloseImage));
}

void QZAlertView::setVipTime(const QString& time) {
    m_vipTime = time;
    m_vipTimeLabel->setText(time);
}

void QZAlertView::setCurVc(ViewController* curVc) {
    // A screen not owned by a shared pointer yields an empty weak pointer here, so closing then
    // pops nothing.
    m_curVc = curVc ? curVc->weak_from_this() : std::weak_ptr<ViewController>();
}

void QZAlertView::closeBtnCLick() {
    // The flag is never cleared, so one alert closes once: a second tap during the removal can't
    // pop the stack again.
    if (m_closing)
        return;
    m_closing = true;
    UIView::removeSelf(*this);
    // The locked pointer keeps the screen alive until the pop call returns.
    if (auto screen = m_curVc.lock())
        if (NavigationController* nav = screen->navigationController())
            nav->popToRootViewControllerAnimated(true);
}
