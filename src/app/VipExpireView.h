// VipExpireView: the privilege-expiry notice. A card telling the user that the membership has
// run out, with a recharge button and a close button; both only take the notice away.
#pragma once

#include "app/CentredContent.h"
#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class ViewController;
} // namespace kit::ui

class VipExpireView : public kit::ui::View {
public:
    explicit VipExpireView(const QRectF& frame);

    // Held weakly; the notice keeps it for whoever shows it, nothing here reads it.
    kit::ui::ViewController* curVc() const { return m_curVc.lock().get(); }
    void setCurVc(kit::ui::ViewController* curVc);

    kit::ui::View& cardView() { return *m_cardView; }
    kit::ui::Label& titleLabel() { return *m_titleLabel; }
    kit::ui::Label& contentLabel() { return *m_contentLabel; }
    kit::ui::Button& rechargeBtn() { return *m_rechargeBtn; }
    kit::ui::Button& closeBtn() { return *m_closeBtn; }

    void rechargeBtnClick();
    void closeBtnClick();

    // The card and its close button stay in the middle of the window through a turn.
    void layoutSubviews() override;

private:
    CentredContent m_content;
    std::weak_ptr<kit::ui::ViewController> m_curVc;
    std::shared_ptr<kit::ui::View> m_cardView;
    std::shared_ptr<kit::ui::ImageView> m_iconView;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::Label> m_contentLabel;
    std::shared_ptr<kit::ui::Button> m_rechargeBtn;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
};
