// MediaPlayerBottomInputCodeView: the binding sheet's code panel: says where the SMS code went,
// takes the code and binds the number; its resend button carries the 59-second countdown. A bound
// number closes the whole sheet; the back button uncovers the phone panel.
#pragma once

#include "kit/core/NotificationCenter.h"
#include "kit/ui/View.h"
#include "user/PhoneBinding.h"

#include <memory>

namespace kit::ui {
class Button;
class Label;
class TextField;
} // namespace kit::ui

class MediaPlayerBottomInputCodeView : public kit::ui::View {
public:
    explicit MediaPlayerBottomInputCodeView(const QRectF& frame);

    kit::ui::Label* sendTitleLabel() const { return m_sendTitleLabel.get(); }
    kit::ui::TextField* codeTextFiled() const { return m_codeTextFiled.get(); }
    kit::ui::Button* sendBrn() const { return m_sendBrn.get(); }
    kit::ui::Button* submitBtn() const { return m_submitBtn.get(); }
    kit::ui::Button* backBtn() const { return m_backBtn.get(); }
    kit::ui::Button* closeBtn() const { return m_closeBtn.get(); }
    QString countryCode() const { return m_countryCode; }
    QString tel() const { return m_tel; }

    // Stores the dialling code (with "+") and the number, says where the code went and starts
    // the countdown.
    void setCode(const QString& countryCode, const QString& tel);
    // Phone, code without "+", SMS code, take-over flag.
    void bindTel(const QString& tel, const QString& countryCode, const QString& capCode,
                 bool isMust);

    void leftBtnClick();
    void closeBtnClick();
    void sendCodeBtnClick();
    void submitBtnClick();

private:
    void openCountdown();

    kit::Observations m_observations{&m_observations};
    std::shared_ptr<kit::ui::Label> m_sendTitleLabel;
    std::shared_ptr<kit::ui::TextField> m_codeTextFiled;
    std::shared_ptr<kit::ui::Button> m_sendBrn;
    std::shared_ptr<kit::ui::Button> m_submitBtn;
    std::shared_ptr<kit::ui::Button> m_backBtn;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
    QString m_countryCode;
    QString m_tel;
    std::unique_ptr<PhoneBinding::Countdown> m_countdown;
};
