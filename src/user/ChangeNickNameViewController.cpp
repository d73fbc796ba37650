// The nickname screen.
#include "user/ChangeNickNameViewController.h"

#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TextField.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;

ChangeNickNameViewController::ChangeNickNameViewController() {
    m_inputTextFiled = View::make<TextField>();
}

void ChangeNickNameViewController::setVcTitle(const QString& title) {
    m_vcTitle = title;
    setQztitle(title);
}

bool ChangeNickNameViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (field == QLatin1String("vcTitle")) {
        setVcTitle(model::ReplyValue::text(value));
        return true;
    }
    return QRXBaseViewController::setRoutedValue(field, value);
}

void ChangeNickNameViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(m_vcTitle.isEmpty() ? QStringLiteral("修改昵称") : m_vcTitle);
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("f2f2f2")));
    rightBtn().setHidden(false);
    rightBtn().setTitle(QStringLiteral("完成"));
    rightBtn().setTitleColor(UIColor::hexString(QStringLiteral("ffad43")));

    const double w = Screen::mainBounds().width();
    TextField& field = *m_inputTextFiled;
    field.setFrame(QRectF(0, Screen::navigationBarHeight() + 12, w, 48));
    field.setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    field.setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 15));
    field.setTextColor(UIColor::hexString(QStringLiteral("333333")));
    field.setPlaceholder(QStringLiteral("请输入昵称"));
    field.setLeftView(View::make<View>(QRectF(0, 0, 10, 48)));
    field.setLeftViewMode(TextFieldViewMode::Always);
    auto user = model::UserModel::current();
    field.setText(user ? user->userName() : QString());
    view()->addSubview(m_inputTextFiled);

    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->setCancelsTouchesInView(false);
    tap->addTarget([this](GestureRecognizer&) { tapGesture(); });
    view()->addGestureRecognizer(tap);
}

void ChangeNickNameViewController::viewDidAppear(bool animated) {
    QRXBaseViewController::viewDidAppear(animated);
    m_inputTextFiled->becomeFirstResponder();
}

void ChangeNickNameViewController::tapGesture() {
    Keyboard::endEditing();
}

void ChangeNickNameViewController::rightBtnClick(Button&) {
    const QString text = m_inputTextFiled->text();
    if (text.isEmpty())
        return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().userUpdateNickName(
        text,
        [weak, text](const QJsonObject& reply) {
            if (!model::ReplyValue::isSuccess(reply))
                return;
            Tools::showToast(QStringLiteral("昵称修改成功"));
            if (auto user = model::UserModel::current()) {
                user->setUserName(text);
                VazAvaVud::defaultObj().noteUserRecordEdited();
            }
            auto self = weak.lock();
            if (self && self->navigationController())
                self->navigationController()->popViewControllerAnimated(true);
        },
        [](const kit::HttpError&) {});
}
