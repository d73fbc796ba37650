// ChangeNickNameViewController: "修改昵称": the signed-in user's name in a field, saved with the
// bar's "完成" as typed (spaces included); an empty field sends nothing. Opened by routing only.
#pragma once

#include "app/QRXBaseViewController.h"

#include <memory>

namespace kit::ui {
class TextField;
} // namespace kit::ui

class ChangeNickNameViewController : public QRXBaseViewController {
public:
    ChangeNickNameViewController();
    QString className() const override { return QStringLiteral("ChangeNickNameViewController"); }

    QString vcTitle() const { return m_vcTitle; }
    // Keeps the text and makes it the bar's title.
    void setVcTitle(const QString& title);
    // "vcTitle".
    bool setRoutedValue(const QString& field, const QJsonValue& value) override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void rightBtnClick(kit::ui::Button& button) override;
    void tapGesture();

    kit::ui::TextField& inputTextFiled() { return *m_inputTextFiled; }

private:
    QString m_vcTitle;
    std::shared_ptr<kit::ui::TextField> m_inputTextFiled;
};
