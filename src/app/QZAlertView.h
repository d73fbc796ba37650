// QZAlertView: the privilege-granted alert. A card with the backend's celebration picture, a
// fixed headline and the granted membership time, and a close button whose picture also comes
// from the backend. Closing slides it off the bottom and, when a screen was given, takes that
// screen's navigation stack back to its root.
#pragma once

#include "app/CentredContent.h"
#include "kit/ui/View.h"

#include <QString>

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class ViewController;
} // namespace kit::ui

class QZAlertView : public kit::ui::View {
public:
    explicit QZAlertView(const QRectF& frame);

    // Pictures are fetched only from http and https addresses; anything else keeps the built-in
    // artwork.
    QString imageUrl() const { return m_imageUrl; }
    void setImageUrl(const QString& url);
    QString btnUrl() const { return m_btnUrl; }
    void setBtnUrl(const QString& url);
    QString vipTime() const { return m_vipTime; }
    void setVipTime(const QString& time);
    // Held weakly: a screen that has gone away is no longer popped.
    kit::ui::ViewController* curVc() const { return m_curVc.lock().get(); }
    void setCurVc(kit::ui::ViewController* curVc);

    kit::ui::ImageView& imageView() { return *m_imageView; }
    kit::ui::Button& closeBtn() { return *m_closeBtn; }
    kit::ui::Label& vipTimeLabel() { return *m_vipTimeLabel; }
    kit::ui::Label& vipTitleLabel() { return *m_vipTitleLabel; }
    kit::ui::View& cardView() { return *m_cardView; }

    void closeBtnCLick();

    // The card and its close button stay in the middle of the window through a turn.
    void layoutSubviews() override;

private:
    CentredContent m_content;
    QString m_imageUrl;
    QString m_btnUrl;
    QString m_vipTime;
    std::weak_ptr<kit::ui::ViewController> m_curVc;
    bool m_closing = false;
    std::shared_ptr<kit::ui::View> m_cardView;
    std::shared_ptr<kit::ui::ImageView> m_imageView;
    std::shared_ptr<kit::ui::Label> m_vipTitleLabel;
    std::shared_ptr<kit::ui::Label> m_vipTimeLabel;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
};
