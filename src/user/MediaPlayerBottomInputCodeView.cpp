// The binding sheet's code panel.
#include "user/MediaPlayerBottomInputCodeView.h"

#include "app/AppNotifications.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "user/SheetPanelParts.h"
#include "util/Tools.h"
#include "util/UIColor.h"
#include "util/UIView.h"

using namespace kit::ui;

MediaPlayerBottomInputCodeView::MediaPlayerBottomInputCodeView(const QRectF& frame) : View(frame) {
    setBackgroundColor(UIColor::hexString("ffffff"));
    const double w = frame.width();
    SheetPanelParts::addHeader(*this, w, QStringLiteral("输入验证码"), &m_backBtn, &m_closeBtn);
    m_backBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { leftBtnClick(); });
    m_closeBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { closeBtnClick(); });

    m_sendTitleLabel = std::make_shared<Label>(QRectF(15, 60, w - 30, 20));
    m_sendTitleLabel->setFont(Fonts::named("PingFangSC-Regular", 13));
    m_sendTitleLabel->setTextColor(UIColor::hexString("999999"));
    addSubview(m_sendTitleLabel);

    m_codeTextFiled = std::make_shared<TextField>(QRectF(15, 90, w - 30 - 115, 44));
    m_codeTextFiled->setPlaceholder(QStringLiteral("请输入验证码"));
    m_codeTextFiled->setFont(Fonts::named("PingFangSC-Regular", 15));
    m_codeTextFiled->setTextColor(UIColor::hexString("333333"));
    addSubview(m_codeTextFiled);

    m_sendBrn = std::make_shared<Button>(QRectF(w - 115, 97, 100, 30));
    m_sendBrn->setTitle(QStringLiteral("重新发送"));
    m_sendBrn->setTitleColor(UIColor::hexString("ffad43"));
    m_sendBrn->setFont(Fonts::named("PingFangSC-Regular", 13));
    m_sendBrn->setContentHorizontalAlignment(Button::HorizontalAlignment::Right);
    m_sendBrn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { sendCodeBtnClick(); });
    addSubview(m_sendBrn);
    addSubview(SheetPanelParts::separator(QRectF(15, 134, w - 30, 0.5)));

    m_submitBtn = std::make_shared<Button>(QRectF(15, 170, w - 30, 36));
    m_submitBtn->setTitle(QStringLiteral("绑定"));
    m_submitBtn->setTitleColor(UIColor::hexString("ffffff"));
    m_submitBtn->setFont(Fonts::named("PingFangSC-Medium", 16));
    UIView::setCornerRadius(*m_submitBtn, 18);
    m_submitBtn->setBackgroundColor(UIColor::hexString("ffad43"));
    m_submitBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { submitBtnClick(); });
    addSubview(m_submitBtn);

    m_observations.observe(AppNotification::bottomViewCloseBtnClick,
                           [this] { removeFromSuperview(); });
}

void MediaPlayerBottomInputCodeView::setCode(const QString& countryCode, const QString& tel) {
    m_countryCode = countryCode;
    m_tel = tel;
    m_sendTitleLabel->setText(QStringLiteral("已发送短信验证码至%1 %2")
                                  .arg(countryCode, model::UserModel::maskedTel(tel)));
    openCountdown();
}

void MediaPlayerBottomInputCodeView::openCountdown() {
    std::weak_ptr<Button> button = m_sendBrn;
    m_countdown = std::make_unique<PhoneBinding::Countdown>([button](int remaining) {
        auto b = button.lock();
        if (!b)
            return;
        b->setTitleColor(UIColor::hexString("ffad43"));
        if (remaining > 0) {
            b->setTitle(QStringLiteral("重新发送(%1)").arg(remaining, 2, 10, QLatin1Char('0')));
            b->setUserInteractionEnabled(false);
        } else {
            b->setTitle(QStringLiteral("重新发送"));
            b->setUserInteractionEnabled(true);
        }
    });
}

void MediaPlayerBottomInputCodeView::sendCodeBtnClick() {
    if (m_countryCode.isEmpty() || m_tel.isEmpty())
        return;
    std::weak_ptr<View> weak = weak_from_this();
    QZRequestManager::manger().userSendCapWithDataDic(
        QJsonObject{{"country_code", PhoneBinding::withoutPlus(m_countryCode)}, {"mobile", m_tel}},
        [weak](const QJsonObject& reply) {
            if (!model::ReplyValue::isSuccess(reply))
                return;
            Tools::showToast(QStringLiteral("验证码发送成功"));
            if (auto self = std::static_pointer_cast<MediaPlayerBottomInputCodeView>(weak.lock()))
                self->openCountdown();
        },
        [](const kit::HttpError&) {});
}

void MediaPlayerBottomInputCodeView::submitBtnClick() {
    const QString captcha = m_codeTextFiled->text();
    if (captcha.isEmpty()) {
        Tools::showToast(QStringLiteral("请输入验证码"));
        return;
    }
    bindTel(m_tel, PhoneBinding::withoutPlus(m_countryCode), captcha, false);
}

void MediaPlayerBottomInputCodeView::bindTel(const QString& tel, const QString& countryCode,
                                             const QString& capCode, bool isMust) {
    Keyboard::endEditing();
    std::weak_ptr<View> weak = weak_from_this();
    PhoneBinding::submit(
        {PhoneBinding::Mode::Bind, tel, countryCode, capCode, QStringLiteral("绑定成功")}, isMust,
        weak, [weak] {
            if (auto self = weak.lock())
                self->removeFromSuperview();
            kit::NotificationCenter::defaultCenter().post(AppNotification::bottomViewCloseBtnClick);
        });
}

void MediaPlayerBottomInputCodeView::leftBtnClick() {
    removeFromSuperview();
}

void MediaPlayerBottomInputCodeView::closeBtnClick() {
    auto keep = sharedFromThis();
    removeFromSuperview();
    kit::NotificationCenter::defaultCenter().post(AppNotification::bottomViewCloseBtnClick);
}
