/*
 * Builds a white rounded card with a text and one confirm button, and shows it over a backdrop.
 * The caller's handler is stored first, then the card is placed on the backdrop, which is
 * remembered weakly; a tap on the button removes that backdrop and then runs the handler. The card
 * must be owned by a shared_ptr before it is shown, because showing and closing both use
 * shared_from_this().
 */
#include "download/LimitCacheCustomAlertView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "util/SlideInCard.h"
#include "util/UIColor.h"

LimitCacheCustomAlertView::LimitCacheCustomAlertView(const QRectF& frame, const QString& text)
    : View(frame) {
    setBackgroundColor(UIColor::hexString("ffffff"));
    setCornerRadius(8);
    setClipsToBounds(true);

    auto label = std::make_shared<kit::ui::Label>();
    // The 84 is a 20 margin above, 20 below and the 44 high button: a 270 by 165 card leaves 230
    // by 81 for the text.
    label->setFrame(QRectF(20, 20, frame.width() - 40, frame.height() - 84));
    label->setText(text);
    label->setFont(kit::ui::Fonts::system(15));
    label->setTextColor(UIColor::hexString("333333"));
    label->setTextAlignment(Qt::AlignHCenter);
    label->setNumberOfLines(0);
    addSubview(label);
    m_messgaeLabel = label;

    auto sure = std::make_shared<kit::ui::Button>();
    sure->setFrame(QRectF(0, frame.height() - 44, frame.width(), 44));
    sure->setTitle(QStringLiteral("确定"));
    sure->setTitleColor(UIColor::hexString("ffad43"));
    // The button belongs to this card, so a plain `this` suffices; a shared pointer here would
    // make the card keep itself alive.
    sure->addTarget(kit::ui::ControlEvent::TouchUpInside, [this](kit::ui::Control&) { sureBtnClick(); });
    addSubview(sure);
}

QRectF LimitCacheCustomAlertView::noticeFrame(const QRectF& screen) {
    // Centred, then moved down by 3: a 390 by 844 screen gives x 60 and y 342.5.
    return QRectF((screen.width() - 270) / 2, (screen.height() - 165) / 2 + 3, 270, 165);
}

void LimitCacheCustomAlertView::showAlertViewAndCompeleteHandler(std::function<void()> handler) {
    m_myHandler = std::move(handler);
    show();
}

void LimitCacheCustomAlertView::show() {
    m_bgView = SlideInCard::showOnBackdrop(shared_from_this(), 0.55);
}

void LimitCacheCustomAlertView::sureBtnClick() {
    auto keepAlive = shared_from_this(); // the backdrop held the last reference
    if (auto backdrop = m_bgView.lock())
        backdrop->removeFromSuperview();
    // Runs after the backdrop is removed, so the handler may show something else; an empty handler
    // is skipped.
    if (m_myHandler)
        m_myHandler();
}

QString LimitCacheCustomAlertView::text() const {
    auto label = m_messgaeLabel.lock();
    return label ? label->text() : QString();
}
