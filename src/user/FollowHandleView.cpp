// The unfollow sheet.
#include "user/FollowHandleView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "user/TopRoundedView.h"
#include "util/SlideInCard.h"
#include "util/UIColor.h"
#include "util/UIView.h"

using namespace kit::ui;

namespace {

// Builds and runs a modal sheet with two buttons in a panel at the bottom. The constructor creates
// the views once; after that showIn can be called repeatedly, and each call attaches the sheet to
// a host, refreshes the panel height through viewAdd and starts the slide from below the screen.
// Both buttons and the background tap end in close, and the confirm button then also informs the
// delegate.
constexpr double kPanelHeight = 112;
constexpr double kCornerRadius = 12;
constexpr double kRowHeight = 55;
constexpr double kGap = 6;

std::shared_ptr<Button> sheetButton(const QString& title, const QString& colour) {
    auto button = View::make<Button>();
    button->setTitle(title);
    button->setTitleColor(UIColor::hexString(colour));
    button->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 16));
    return button;
}

} // namespace

FollowHandleView::FollowHandleView(const QRectF& frame) : View(frame) {
    m_bottomSubView = View::make<TopRoundedView>(kCornerRadius, QColor(0xff, 0xff, 0xff));
    m_cacnelFollowBtn = sheetButton(QStringLiteral("不再关注"), QStringLiteral("ff5a5a"));
    m_gap = View::make<View>();
    m_gap->setBackgroundColor(UIColor::hexString(QStringLiteral("f2f2f2")));
    m_cancelBtn = sheetButton(QStringLiteral("取消"), QStringLiteral("333333"));
    m_bottomSubView->addSubview(m_cacnelFollowBtn);
    m_bottomSubView->addSubview(m_gap);
    m_bottomSubView->addSubview(m_cancelBtn);
    addSubview(m_bottomSubView);
    // The handlers hold a plain this because the view owns the buttons; a shared pointer here
    // would form a cycle and keep the sheet alive.
    m_cacnelFollowBtn->addTarget(ControlEvent::TouchUpInside,
                                 [this](Control&) { cacnelFollowBtnClick(); });
    m_cancelBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { cancelBtnClick(); });
    layoutSubviews();
}

void FollowHandleView::viewAdd() {
    m_bottomSubViewHeight = kPanelHeight + Screen::homeIndicatorHeight();
    // showIn runs this on each showing, so the flag keeps a second recogniser from being added.
    // The tap cannot be set up in the constructor, where weak_from_this is still empty.
    if (!m_tapInstalled) {
        m_tapInstalled = true;
        auto tap = std::make_shared<TapGestureRecognizer>();
        std::weak_ptr<View> weak = weak_from_this();
        tap->addTarget([weak](GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<FollowHandleView>(weak.lock()))
                self->close();
        });
        addGestureRecognizer(tap);
    }
    layoutSubviews();
}

void FollowHandleView::layoutSubviews() {
    const QRectF b = bounds();
    // The panel sticks to the bottom edge: with bounds 800 high and a home indicator of 20, it is
    // 132 high and starts at 668.
    m_bottomSubView->setFrame(
        QRectF(0, b.height() - m_bottomSubViewHeight, b.width(), m_bottomSubViewHeight));
    m_cacnelFollowBtn->setFrame(QRectF(0, 0, b.width(), kRowHeight));
    m_gap->setFrame(QRectF(0, kRowHeight, b.width(), kGap));
    // The cancel row takes what is left of the 112, that is 112 - 55 - 6 = 51. The home
    // indicator's height is not shared out, so it stays as a blank strip below the buttons.
    m_cancelBtn->setFrame(
        QRectF(0, kRowHeight + kGap, b.width(), kPanelHeight - kRowHeight - kGap));
}

void FollowHandleView::showIn(View& host) {
    const QRectF screen = Screen::mainBounds();
    host.addSubview(sharedFromThis());
    viewAdd();
    setFrame(QRectF(0, screen.height() + 146, screen.width(), screen.height()));
    SlideInCard::slideIn(sharedFromThis(), 0.4);
}

void FollowHandleView::close() {
    UIView::removeSelf(*this);
}

void FollowHandleView::cancelBtnClick() {
    close();
}

void FollowHandleView::cacnelFollowBtnClick() {
    close();
    // The delegate is held weakly and may be gone by now, hence the null test.
    if (FollowHandleDelegate* delegate = m_delegate.get())
        delegate->followHandleCacnelFollowClick();
}
