// MediaPlayerBottomInputTelView: the binding sheet's first panel: the dialling code (the area
// button), the phone number and the button that asks for an SMS code. A code sent opens the
// code panel above it; the area button opens the area panel. The close button closes the sheet.
#pragma once

#include "kit/core/NotificationCenter.h"
#include "kit/ui/View.h"
#include "user/MediaPlayerBottomSelectAreaView.h"

#include <memory>

namespace kit::ui {
class Button;
class TextField;
} // namespace kit::ui

class MediaPlayerBottomInputTelView : public kit::ui::View,
                                      public MediaPlayerBottomSelectAreaDelegate {
public:
    explicit MediaPlayerBottomInputTelView(const QRectF& frame);

    // The container the area and code panels go into (the sheet holding this panel).
    void setSubView(std::weak_ptr<kit::ui::View> container) { m_subView = std::move(container); }
    kit::ui::TextField* inputTelTextField() const { return m_inputTelTextField.get(); }
    kit::ui::Button* sendCodeBtn() const { return m_sendCodeBtn.get(); }
    kit::ui::Button* selectAreaBtn() const { return m_selectAreaBtn.get(); }
    kit::ui::Button* closeBtn() const { return m_closeBtn.get(); }
    // The chosen dialling code with its "+" (empty until chosen or a code is asked for).
    QString countryCode() const { return m_countryCode; }
    // The number taken when the code was asked for.
    QString tel() const { return m_tel; }

    void closeBtnClick();
    void selectAreaBtnClick();
    void getCodeBtnClick();
    void meidaPlayerBottomSelectedCountryCode(const QString& code, const QString& country,
                                              int index) override;

private:
    void codeSent();

    kit::Observations m_observations{&m_observations};
    std::shared_ptr<kit::ui::TextField> m_inputTelTextField;
    std::shared_ptr<kit::ui::Button> m_sendCodeBtn;
    std::shared_ptr<kit::ui::Button> m_selectAreaBtn;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
    std::weak_ptr<kit::ui::View> m_subView;
    QString m_countryCode;
    QString m_tel;
};
