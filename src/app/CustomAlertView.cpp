// The confirm/cancel alert card: layout by constraints, so the text follows the title line's
// height.
#include "app/CustomAlertView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Constraint.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/TopLeftLabel.h"
#include "util/UIButton.h"
#include "util/UIColor.h"
#include "util/UIView.h"

#include <algorithm>

using namespace kit::ui;

namespace {

constexpr double kTitleHeight = 24;
constexpr double kButtonHeight = 46;
constexpr double kCardHeight = 170;

// An empty callback stays an empty action; wrapped in the lambda it would throw
// std::bad_function_call on a press.
UIButton::Callback forButton(CustomAlertView::Callback callback) {
    if (!callback)
        return {};
    return [callback = std::move(callback)](Control&) { callback(); };
}

} // namespace

CustomAlertView::CustomAlertView(const QRectF& frame) : View(frame) {
    m_infoSubView = View::make<View>();
    m_infoSubView->setBackgroundColor(Qt::white);
    UIView::setCornerRadius(*m_infoSubView, 4);
    addSubview(m_infoSubView);
    // The card keeps 35 free at each side of the frame given here, so a frame 375 wide gives a
    // card 305 wide. The width is a constant taken once, while the centre is tied to the
    // superview. The max keeps a frame narrower than 70 from asking for a negative width.
    ConstraintMaker(*m_infoSubView)
        .center()
        .equalToSuperview()
        .size(std::max(0.0, frame.width() - 70), kCardHeight);

    m_alertTitleLabel = View::make<Label>();
    m_alertTitleLabel->setFont(Fonts::boldSystem(17));
    m_alertTitleLabel->setTextColor(UIColor::hexString("000000"));
    m_alertTitleLabel->setTextAlignment(Qt::AlignHCenter);
    m_infoSubView->addSubview(m_alertTitleLabel);
    // The title's top, sides and height are fixed here, and the text below hangs on its bottom
    // edge. Only the height changes later, through setTitleLabelHeight().
    ConstraintMaker(*m_alertTitleLabel).top().equalToSuperview().offset(20);
    ConstraintMaker(*m_alertTitleLabel).left().right().equalToSuperview().inset(15);
    ConstraintMaker(*m_alertTitleLabel).height().equalTo(kTitleHeight);

    m_cancelBtn = View::make<Button>();
    m_sureBtn = View::make<Button>();
    const struct {
        std::shared_ptr<Button> button;
        const char* colour;
    } buttons[] = {{m_cancelBtn, "444444"}, {m_sureBtn, "ffaa1d"}};
    for (const auto& b : buttons) {
        b.button->setTitleColor(UIColor::hexString(b.colour));
        b.button->setFont(Fonts::system(16));
        m_infoSubView->addSubview(b.button);
        ConstraintMaker(*b.button).bottom().equalToSuperview().height().equalTo(kButtonHeight);
        // Two halves, one pinned left and the other right below, fill the card's width without a
        // constraint between the buttons.
        ConstraintMaker(*b.button).width().equalToSuperview().multipliedBy(0.5);
        // The caller's callback is wired first so that it runs before the button's own action.
        UIButton::addAction(*b.button, {});
    }
    ConstraintMaker(*m_cancelBtn).left().equalToSuperview();
    ConstraintMaker(*m_sureBtn).right().equalToSuperview();
    // The handlers capture a bare this because the alert owns its buttons; a shared pointer to the
    // alert in them would form a cycle that keeps it alive.
    m_cancelBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { cancelBtnAction(); });
    m_sureBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { sureBtnAction(); });

    // Hairlines above the buttons and between them.
    auto rule = View::make<View>();
    rule->setBackgroundColor(UIColor::hexString("e5e5e5"));
    m_infoSubView->addSubview(rule);
    ConstraintMaker(*rule).left().right().equalToSuperview();
    // Both hairlines hang on the cancel button's top edge rather than on kButtonHeight, so they
    // move with the buttons if that height changes.
    ConstraintMaker(*rule).bottom().equalTo(m_cancelBtn, Attribute::Top).height().equalTo(0.5);
    auto divider = View::make<View>();
    divider->setBackgroundColor(UIColor::hexString("e5e5e5"));
    m_infoSubView->addSubview(divider);
    ConstraintMaker(*divider).centerX().equalToSuperview().width().equalTo(0.5);
    ConstraintMaker(*divider).top().equalTo(m_cancelBtn).bottom().equalToSuperview();

    m_alertContentLabel = View::make<TopLeftLabel>();
    m_alertContentLabel->setFont(Fonts::system(14));
    m_alertContentLabel->setTextColor(UIColor::hexString("888888"));
    m_alertContentLabel->setNumberOfLines(0);
    m_infoSubView->addSubview(m_alertContentLabel);
    // The text takes what the title and the buttons leave over. With a title it runs from 20 + 24
    // + 12 = 56 down to 170 - 46 - 12 = 112, so it has 56 of height. The card does not grow for a
    // longer text.
    ConstraintMaker(*m_alertContentLabel)
        .top()
        .equalTo(m_alertTitleLabel, Attribute::Bottom)
        .offset(12);
    ConstraintMaker(*m_alertContentLabel).left().right().equalToSuperview().inset(20);
    ConstraintMaker(*m_alertContentLabel).bottom().equalTo(m_cancelBtn, Attribute::Top).offset(-12);
}

// Fills a card that the constructor has already laid out, so only the title's height, the texts
// and the two caller actions change. The actions take the places the constructor wired ahead of
// the buttons' own handlers, which is why the callback runs while the alert is still up.
void CustomAlertView::alertCustomWithTitle(const QString& title, const QString& contentInfo,
                                           const QString& sureTitle, const QString& cancelTitle,
                                           Callback cancel, Callback sure) {
    setTitleLabelHeight(title.isEmpty() ? 0 : kTitleHeight);
    m_alertTitleLabel->setText(title);
    m_alertContentLabel->setText(contentInfo);
    m_cancelBtn->setTitle(cancelTitle);
    m_sureBtn->setTitle(sureTitle);
    UIButton::addAction(*m_sureBtn, forButton(std::move(sure)));
    UIButton::addAction(*m_cancelBtn, forButton(std::move(cancel)));
}

// Reads the height back from the label's own constraints instead of keeping a copy that could
// drift from the layout. The first height constraint found counts, and without one the result is
// 0.
double CustomAlertView::titleLabelHeightConst() const {
    for (const Constraint& c : m_alertTitleLabel->constraints())
        if (c.attribute == Attribute::Height)
            return c.constant;
    return 0;
}

// No other constraint needs touching, since the text's top follows the title's bottom. Going from
// 24 to 0 moves that top from 56 to 32 while its bottom stays at 112, so the text gains 24.
void CustomAlertView::setTitleLabelHeight(double height) {
    ConstraintMaker(*m_alertTitleLabel).height().equalTo(height);
}

// A direct call only takes the alert away: the caller's callback is attached to the button, not to
// this method.
void CustomAlertView::sureBtnAction() {
    UIView::removeSelf(*this);
}

void CustomAlertView::cancelBtnAction() {
    UIView::removeSelf(*this);
}
