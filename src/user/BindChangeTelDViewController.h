// BindChangeTelDViewController: binds a phone number to the signed-in account ("绑定手机") or
// replaces the bound one ("更换手机"), the mode fixed when the screen loads by whether the user
// has a number. The user picks a country or area, types the number, asks for an SMS code (a
// 59-second resend countdown follows), types the code and submits; a 400 asks whether to take
// the number over and repeats the request with the take-over flag. On success the new number
// and token become the current user's and the screen goes back one second later. The form moves
// up while the keyboard is shown.
#pragma once

#include "app/QRXBaseViewController.h"
#include "user/AreaListViewController.h"
#include "user/PhoneBinding.h"

#include "kit/core/NotificationCenter.h"

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui
class TextFiledLeftView;

class BindChangeTelDViewController : public QRXBaseViewController, public AreaListSelectedDelegate {
public:
    static constexpr double kLogoTopSpace = 102;

    BindChangeTelDViewController();
    ~BindChangeTelDViewController() override;
    QString className() const override { return QStringLiteral("BindChangeTelDViewController"); }

    void viewDidLoad() override;

    // Actions of the form.
    void chooseAreaBtnClick();
    void getVercodeBtnClick();
    void submitBtnClick();
    void endEditTap();
    // Validate and send the bind or the change request (country code without "+").
    void bindTel(const QString& tel, const QString& countryCode, const QString& capCode,
                 bool isMust);
    void updateTel(const QString& tel, const QString& countryCode, const QString& capCode,
                   bool isMust);
    // Starts the resend countdown on the code button.
    void openCountdown();
    void vercodeLabelValueChanged();
    void areaListSelectedCountryCode(const QString& code, const QString& country,
                                     int index) override;

    // The form, once loaded.
    kit::ui::View* telSubView() const { return m_telSubView.get(); }
    kit::ui::View* verSubView() const { return m_verSubView.get(); }
    kit::ui::View* areaSubView() const { return m_areaSubView.get(); }
    kit::ui::ImageView* logo() const { return m_logo.get(); }
    kit::ui::Label* bindTelLabel() const { return m_bindTelLabel.get(); }
    kit::ui::Label* areaLabel() const { return m_areaLabel.get(); }
    kit::ui::Button* chooseAreaBtn() const { return m_chooseAreaBtn.get(); }
    TextFiledLeftView* telLabel() const { return m_telLabel.get(); }
    TextFiledLeftView* vercodeLabel() const { return m_vercodeLabel.get(); }
    kit::ui::Button* getVercodeBtn() const { return m_getVercodeBtn.get(); }
    kit::ui::Button* submitBtn() const { return m_submitBtn.get(); }
    double logoTopSpace() const { return m_logoTopSpace; }
    AreaListViewController* countryListVc() const { return m_countryListVc.get(); }
    QString countryCode() const { return m_countryCode; }

private:
    void buildForm();
    void layoutForm();
    void keyboardWillChangeFrame();
    void send(PhoneBinding::Mode mode, const QString& tel, const QString& countryCode,
              const QString& capCode, bool isMust);

    kit::Observations m_keyboard{&m_keyboard};
    std::shared_ptr<kit::ui::View> m_background;
    std::shared_ptr<kit::ui::ImageView> m_logo;
    std::shared_ptr<kit::ui::Label> m_bindTelLabel;
    std::shared_ptr<kit::ui::View> m_areaSubView;
    std::shared_ptr<kit::ui::Label> m_areaLabel;
    std::shared_ptr<kit::ui::Button> m_chooseAreaBtn;
    std::shared_ptr<kit::ui::View> m_telSubView;
    std::shared_ptr<TextFiledLeftView> m_telLabel;
    std::shared_ptr<kit::ui::View> m_verSubView;
    std::shared_ptr<TextFiledLeftView> m_vercodeLabel;
    std::shared_ptr<kit::ui::Button> m_getVercodeBtn;
    std::shared_ptr<kit::ui::Button> m_submitBtn;
    double m_logoTopSpace = kLogoTopSpace;
    std::shared_ptr<AreaListViewController> m_countryListVc;
    QString m_countryCode;
    std::unique_ptr<PhoneBinding::Countdown> m_countdown;
};
