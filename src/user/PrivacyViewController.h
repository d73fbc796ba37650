// PrivacyViewController: "Privacy Policy": a web view under the bar that loads the privacy page
// at once. Its address is a setting ("net.privacyPage"), by default the backend's /privacy page.
#pragma once

#include "app/QRXBaseViewController.h"

#include <memory>

namespace kit::ui {
class WebView;
} // namespace kit::ui

class PrivacyViewController : public QRXBaseViewController {
public:
    QString className() const override { return QStringLiteral("PrivacyViewController"); }
    void viewDidLoad() override;

    static QString pageAddress();
    kit::ui::WebView& webView();

private:
    std::shared_ptr<kit::ui::WebView> m_webView;
};
