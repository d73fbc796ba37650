// The privilege-expiry notice's card and buttons.
#include "app/VipExpireView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/ViewController.h"
#include "util/SlideInCard.h"
#include "util/UIColor.h"
#include "util/UIView.h"

using namespace kit::ui;

// Builds the membership-expired notice with fixed texts and closes it on either button. Sizes
// derive from the frame given to the constructor, so that frame must already have its real size.
// The card and the close button are then given to m_content, and layoutSubviews has it follow the
// view on each pass.
VipExpireView::VipExpireView(const QRectF& frame) : View(frame) {
    const double w = frame.width();
    const double h = frame.height();
    const double cardW = w - 80;
    const double cardH = 260;
    const double closeSide = 34;
    const double closeGap = 24;
    // Centres the card, the gap and the close button as one block. At a height of 667 this gives
    // (667 - 260 - 24 - 34) / 2 = 174.5, and the button ends at 492.5, leaving the same 174.5
    // below.
    const double top = (h - cardH - closeGap - closeSide) / 2;

    m_cardView = SlideInCard::makeCard(QRectF((w - cardW) / 2, top, cardW, cardH), 8);
    addSubview(m_cardView);

    m_iconView = View::make<ImageView>(QRectF((cardW - 64) / 2, 24, 64, 64));
    m_iconView->setImageNamed(QStringLiteral("pic_vip_expire"));
    m_cardView->addSubview(m_iconView);

    m_titleLabel = View::make<Label>(QRectF(15, 100, cardW - 30, 26));
    m_titleLabel->setFont(Fonts::boldSystem(18));
    m_titleLabel->setTextColor(UIColor::hexString("333333"));
    m_titleLabel->setTextAlignment(Qt::AlignHCenter);
    m_titleLabel->setText(QStringLiteral("会员已到期"));
    m_cardView->addSubview(m_titleLabel);

    m_contentLabel = View::make<Label>(QRectF(24, 132, cardW - 48, 44));
    m_contentLabel->setFont(Fonts::system(14));
    m_contentLabel->setTextColor(UIColor::hexString("666666"));
    m_contentLabel->setTextAlignment(Qt::AlignHCenter);
    m_contentLabel->setNumberOfLines(0);
    m_contentLabel->setText(QStringLiteral("您的特权会员已到期，续费后即可继续享受会员特权"));
    m_cardView->addSubview(m_contentLabel);

    // Measured from the card's bottom: y is 260 - 64 = 196, and the 40 point height leaves 24
    // below. The radius of 20 set further down is half that height, giving round ends.
    m_rechargeBtn = View::make<Button>(QRectF(30, cardH - 64, cardW - 60, 40));
    m_rechargeBtn->setBackgroundColor(UIColor::hexString("ffaa1d"));
    m_rechargeBtn->setTitle(QStringLiteral("去续费"));
    m_rechargeBtn->setTitleColor(Qt::white);
    m_rechargeBtn->setFont(Fonts::system(16));
    m_rechargeBtn->setCornerRadius(20);
    m_rechargeBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { rechargeBtnClick(); });
    m_cardView->addSubview(m_rechargeBtn);

    m_closeBtn = View::make<Button>(
        QRectF((w - closeSide) / 2, top + cardH + closeGap, closeSide, closeSide));
    m_closeBtn->setImage(Resources::image(QStringLiteral("ic_alert_close")));
    m_closeBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { closeBtnClick(); });
    addSubview(m_closeBtn);
    m_content.placedIn(*this, {m_cardView.get(), m_closeBtn.get()});
}

void VipExpireView::setCurVc(ViewController* curVc) {
    // A null argument clears the reference. The weak pointer lets the screen go away while the
    // notice is up, after which curVc() returns null.
    m_curVc = curVc ? curVc->weak_from_this() : std::weak_ptr<ViewController>();
}

void VipExpireView::rechargeBtnClick() {
    UIView::removeSelf(*this);
}

void VipExpireView::closeBtnClick() {
    UIView::removeSelf(*this);
}

void VipExpireView::layoutSubviews() {
    // The base class lays out first, then the content follows the view's current size.
    View::layoutSubviews();
    m_content.follow(*this);
}
