// APPHViewController: a plain full-screen web page presented modally, with a small capsule of
// two buttons at the top right (edit: no behaviour; close: dismiss). It reports no loading
// state and no failure; script alerts are shown, "showHUD" messages do nothing.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/WebView.h"

#include <memory>

namespace kit::ui {
class Button;
} // namespace kit::ui

class APPHViewController : public QRXBaseViewController {
public:
    APPHViewController();
    ~APPHViewController() override;
    QString className() const override { return QStringLiteral("APPHViewController"); }

    QString loadUrl() const { return m_loadUrl; }
    void setLoadUrl(const QString& url);
    kit::ui::WebView& webView();
    kit::ui::View* capsule() const { return m_capsule.get(); }

    // The platform screen's set-up only: this page has none of the base screen's bars.
    void viewDidLoad() override;
    // What the page reports reaches the user only between these two.
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The page and the capsule follow the window, also when it turns as the page is shown.
    void viewWillTransitionToSize(const QSizeF& size) override;
    void initUI();
    void editBtnClick() {}
    void backBtnClick();
    bool setRoutedValue(const QString& field, const QJsonValue& value) override;

private:
    void layoutForSize(const QSizeF& size);

    class Bridge;
    std::shared_ptr<Bridge> m_bridge;
    QString m_loadUrl;
    std::shared_ptr<kit::ui::WebView> m_webView;
    std::shared_ptr<kit::ui::View> m_capsule;
};
