// EventViewController: an in-application web page on the base screen: its own bar hidden, a
// floating back button that walks the page history before it leaves (and works while a page
// loads), the progress indicator while a page starts, the page title as screen title, an error
// alert (a page whose server is silent for a minute times out), and the page's script
// messages "showHUD" (nothing) and "showShareView" (the share sheet, page name "H5").
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/WebView.h"

#include <memory>

namespace kit::ui {
class Button;
} // namespace kit::ui

class EventViewController : public QRXBaseViewController {
public:
    EventViewController();
    ~EventViewController() override;
    QString className() const override { return QStringLiteral("EventViewController"); }

    QString loadUrl() const { return m_loadUrl; }
    // Stores the address and loads it (building the web view first when needed).
    void setLoadUrl(const QString& url);
    kit::ui::WebView& webView();
    kit::ui::Button& backBtn();

    void viewDidLoad() override;
    // What the page reports reaches the screen only between these two.
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The page follows the window, also when it turns as the page is shown.
    void viewWillTransitionToSize(const QSizeF& size) override;
    void leftBtnClick() override;
    bool setRoutedValue(const QString& field, const QJsonValue& value) override;

private:
    class Bridge;
    std::shared_ptr<Bridge> m_bridge;
    QString m_loadUrl;
    std::shared_ptr<kit::ui::WebView> m_webView;
    std::shared_ptr<kit::ui::Button> m_backBtn;
};

// A web view for the pages: the installed one (tests install fakes), else the browser's.
std::shared_ptr<kit::ui::WebView> makePageWebView();
