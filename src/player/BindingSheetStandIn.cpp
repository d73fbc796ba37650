// BindingSheetStandIn: see BindingSheetStandIn.h.
#include "player/BindingSheetStandIn.h"

#include "app/AppNotifications.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"

namespace {
// Shows a white panel with a title and a close button along the bottom edge of its view. Closing
// takes a detour: the button posts a notification, and the observer set up by make() calls
// closeBtnClick(), which detaches the view. A sheet built with the constructor alone does not
// observe, so its button would not close it.
constexpr double kPanelHeight = 150;
} // namespace

std::shared_ptr<BindingSheetStandIn> BindingSheetStandIn::make(const QRectF& frame) {
    auto sheet = std::make_shared<BindingSheetStandIn>(frame);
    // Observing needs weak_from_this(), which is still empty inside the constructor, so it waits
    // until the shared pointer exists.
    sheet->observe();
    return sheet;
}

BindingSheetStandIn::BindingSheetStandIn(const QRectF& frame) : kit::ui::View(frame) {
    m_panel = std::make_shared<kit::ui::View>();
    m_panel->setBackgroundColor(Qt::white);
    addSubview(m_panel);
    m_titleLabel = std::make_shared<kit::ui::Label>();
    m_titleLabel->setText(QStringLiteral("绑定手机号后即可发表评论"));
    m_titleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    m_titleLabel->setTextAlignment(Qt::AlignHCenter);
    m_panel->addSubview(m_titleLabel);
    m_closeBtn = std::make_shared<kit::ui::Button>();
    m_closeBtn->setImage(kit::ui::Resources::image(QStringLiteral("ic_panel_close")));
    m_closeBtn->addTarget(kit::ui::ControlEvent::TouchUpInside, [](kit::ui::Control&) {
        kit::NotificationCenter::defaultCenter().post(AppNotification::bottomViewCloseBtnClick);
    });
    m_panel->addSubview(m_closeBtn);
}

void BindingSheetStandIn::observe() {
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    m_observations.observe(AppNotification::bottomViewCloseBtnClick, [weak] {
        // The locked pointer keeps the sheet alive while it removes itself, even if its parent
        // held the last other reference.
        if (auto self = weak.lock())
            static_cast<BindingSheetStandIn&>(*self).closeBtnClick();
    });
}

void BindingSheetStandIn::closeBtnClick() {
    removeFromSuperview();
}

void BindingSheetStandIn::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    const double inset = kit::ui::Screen::homeIndicatorHeight();
    // The panel grows by the inset, so its white reaches the screen edge while the content stays
    // above the home indicator. At height 800 and inset 34 it starts at 616, is 184 high and ends
    // at 800.
    m_panel->setFrame(
        QRectF(0, size.height() - kPanelHeight - inset, size.width(), kPanelHeight + inset));
    // Leaving 44 free on both sides keeps the title centred and clear of the 44 wide close button.
    m_titleLabel->setFrame(QRectF(44, 0, std::max(0.0, size.width() - 88), 50));
    m_closeBtn->setFrame(QRectF(size.width() - 44, 3, 44, 44));
}
