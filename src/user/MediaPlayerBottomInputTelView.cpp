// The binding sheet's phone panel.
#include "user/MediaPlayerBottomInputTelView.h"

#include "app/AppNotifications.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "user/MediaPlayerBottomControl.h"
#include "user/MediaPlayerBottomInputCodeView.h"
#include "user/PhoneBinding.h"
#include "user/SheetPanelParts.h"
#include "util/Tools.h"
#include "util/UIColor.h"
#include "util/UIView.h"

using namespace kit::ui;

MediaPlayerBottomInputTelView::MediaPlayerBottomInputTelView(const QRectF& frame) : View(frame) {
    setBackgroundColor(UIColor::hexString("ffffff"));
    const double w = frame.width();
    SheetPanelParts::addHeader(*this, w, QStringLiteral("绑定手机号"), nullptr, &m_closeBtn);
    m_closeBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { closeBtnClick(); });

    m_selectAreaBtn = std::make_shared<Button>(QRectF(10, 58, 64, 40));
    m_selectAreaBtn->setTitle(QStringLiteral("+86"));
    m_selectAreaBtn->setTitleColor(UIColor::hexString("333333"));
    m_selectAreaBtn->setFont(Fonts::named("PingFangSC-Medium", 15));
    m_selectAreaBtn->addTarget(ControlEvent::TouchUpInside,
                               [this](Control&) { selectAreaBtnClick(); });
    addSubview(m_selectAreaBtn);
    addSubview(SheetPanelParts::separator(QRectF(76, 66, 0.5, 24)));

    m_inputTelTextField = std::make_shared<TextField>(QRectF(88, 58, w - 88 - 115, 40));
    m_inputTelTextField->setPlaceholder(QStringLiteral("请输入手机号"));
    m_inputTelTextField->setFont(Fonts::named("PingFangSC-Regular", 15));
    m_inputTelTextField->setTextColor(UIColor::hexString("333333"));
    addSubview(m_inputTelTextField);

    m_sendCodeBtn = std::make_shared<Button>(QRectF(w - 105, 63, 90, 30));
    m_sendCodeBtn->setTitle(QStringLiteral("获取验证码"));
    m_sendCodeBtn->setTitleColor(UIColor::hexString("ffad43"));
    m_sendCodeBtn->setFont(Fonts::named("PingFangSC-Regular", 13));
    UIView::setCornerRadius(*m_sendCodeBtn, 15);
    UIView::setBorderWidth(*m_sendCodeBtn, 1);
    UIView::setBorderColor(*m_sendCodeBtn, UIColor::hexString("ffad43"));
    m_sendCodeBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { getCodeBtnClick(); });
    addSubview(m_sendCodeBtn);
    addSubview(SheetPanelParts::separator(QRectF(15, 100, w - 30, 0.5)));

    auto tip = std::make_shared<Label>(QRectF(15, 108, w - 30, 24));
    tip->setText(QStringLiteral("绑定手机号后即可发表评论"));
    tip->setFont(Fonts::named("PingFangSC-Regular", 12));
    tip->setTextColor(UIColor::hexString("999999"));
    addSubview(tip);

    m_observations.observe(AppNotification::bottomViewCloseBtnClick, [this] {
        Keyboard::endEditing();
        removeFromSuperview();
    });
}

void MediaPlayerBottomInputTelView::closeBtnClick() {
    auto keep = sharedFromThis();
    Keyboard::endEditing();
    removeFromSuperview();
    kit::NotificationCenter::defaultCenter().post(AppNotification::bottomViewCloseBtnClick);
}

void MediaPlayerBottomInputTelView::selectAreaBtnClick() {
    Keyboard::endEditing();
    auto container = m_subView.lock();
    if (!container)
        return;
    const QRectF screen = Screen::mainBounds();
    const double b = MediaPlayerBottomControl::bottomInset();
    auto area = std::make_shared<MediaPlayerBottomSelectAreaView>(
        QRectF(0, screen.height() - 438 - b, screen.width(), 438));
    area->setDelegate(std::static_pointer_cast<MediaPlayerBottomInputTelView>(sharedFromThis()));
    container->addSubview(area);
}

void MediaPlayerBottomInputTelView::meidaPlayerBottomSelectedCountryCode(const QString& code,
                                                                         const QString&, int) {
    m_countryCode = code;
    m_selectAreaBtn->setTitle(code);
}

void MediaPlayerBottomInputTelView::getCodeBtnClick() {
    if (m_countryCode.isEmpty())
        m_countryCode = QStringLiteral("+86");
    m_tel = m_inputTelTextField->text();
    if (m_tel.isEmpty()) {
        Tools::showToast(QStringLiteral("信息不完整"));
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    QZRequestManager::manger().userSendCapWithDataDic(
        QJsonObject{{"country_code", PhoneBinding::withoutPlus(m_countryCode)}, {"mobile", m_tel}},
        [weak](const QJsonObject& reply) {
            if (!model::ReplyValue::isSuccess(reply))
                return;
            Tools::showToast(QStringLiteral("验证码发送成功"));
            if (auto self = std::static_pointer_cast<MediaPlayerBottomInputTelView>(weak.lock()))
                self->codeSent();
        },
        [](const kit::HttpError&) {});
}

void MediaPlayerBottomInputTelView::codeSent() {
    auto container = m_subView.lock();
    // A sheet closed while the request ran gets no panel.
    if (!container || !container->window() || !superview())
        return;
    Keyboard::endEditing();
    const QRectF screen = Screen::mainBounds();
    const double b = MediaPlayerBottomControl::bottomInset();
    auto code = std::make_shared<MediaPlayerBottomInputCodeView>(
        QRectF(0, screen.height() - 265 - b, screen.width(), 265));
    code->setCode(m_countryCode, m_tel);
    container->insertSubviewAbove(code, this);
}
