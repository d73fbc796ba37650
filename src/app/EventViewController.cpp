// The in-application web page screen and its web-view callbacks.
#include "app/EventViewController.h"

#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/web/EngineWebView.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <utility>

using namespace kit::ui;

std::shared_ptr<WebView> makePageWebView() {
    if (auto view = WebView::create())
        return view;
    return View::make<kit::web::EngineWebView>();
}

// Receives the web view's callbacks for the screen. The engine reports on its own time (on the
// first page of a run it starts after the screen may have gone): what it reports reaches the
// screen only while the screen shows; a load that starts or ends meanwhile is counted, and the
// screen picks its indicator up again when it comes back.
class EventViewController::Bridge : public WebViewDelegate {
public:
    explicit Bridge(EventViewController* owner) : m_owner(owner) {}
    void detach() {
        setShowing(false);
        m_owner = nullptr;
    }
    bool isLoading() const { return m_loading; }
    // The screen came (true) or went (false): the indicator of a load in progress follows it.
    void setShowing(bool showing) {
        if (showing == m_showing)
            return;
        m_showing = showing;
        if (!m_loading)
            return;
        if (showing)
            ProgressHud::showWithMaskType(ProgressHudMaskType::None);
        else
            ProgressHud::dismiss();
    }

    void didStartProvisionalNavigation() override {
        if (!m_owner)
            return;
        // The indicator lets touches through: the floating back button must work while a page
        // loads (a server that never answers would otherwise trap the user for a minute).
        m_loading = true;
        if (m_showing)
            ProgressHud::showWithMaskType(ProgressHudMaskType::None);
    }
    void didFinishNavigation() override {
        if (!m_owner)
            return;
        m_owner->setQztitle(m_owner->webView().title());
        endLoad();
    }
    void didFailProvisionalNavigation(const QString& errorDescription) override {
        if (!m_owner)
            return;
        endLoad();
        if (!m_showing)
            return; // no alert over a screen that is not this page's
        Tools::tipMessage(
            errorDescription, QStringLiteral("提示"), std::nullopt, QStringLiteral("关闭"), [] {},
            [] {});
    }
    void runJavaScriptAlertPanel(const QString& message,
                                 const std::function<void()>& completionHandler) override {
        if (m_owner && m_showing)
            Tools::tipMessage(
                message, QStringLiteral("提示"), std::nullopt, QStringLiteral("确定"), [] {}, [] {});
        completionHandler();
    }
    void didReceiveScriptMessage(const QString& name, const QJsonValue&) override {
        if (m_owner && m_showing && name == QLatin1String("showShareView"))
            VazAvaVud::defaultObj().alertShareCustomViewWithPageName(QStringLiteral("H5"));
    }

private:
    void endLoad() {
        const bool was = std::exchange(m_loading, false);
        if (was && m_showing)
            ProgressHud::dismiss();
    }

    EventViewController* m_owner;
    bool m_loading = false;
    bool m_showing = false;
};

EventViewController::EventViewController() : m_bridge(std::make_shared<Bridge>(this)) {}

EventViewController::~EventViewController() {
    m_bridge->detach();
}

WebView& EventViewController::webView() {
    if (!m_webView) {
        m_webView = makePageWebView();
        m_webView->addScriptMessageHandler(QStringLiteral("showHUD"));
        m_webView->addScriptMessageHandler(QStringLiteral("showShareView"));
        m_webView->setFrame(QRectF(QPointF(0, 0), Screen::mainBounds().size()));
        m_webView->setDelegate(m_bridge);
        m_webView->setBackgroundColor(UIColor::hexString("333333"));
    }
    return *m_webView;
}

Button& EventViewController::backBtn() {
    if (!m_backBtn) {
        m_backBtn = View::make<Button>(QRectF(15, Screen::isNotched() ? 59 : 35, 48, 48));
        m_backBtn->setBackgroundImage(Resources::image(QStringLiteral("ic_back_special")));
        m_backBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { leftBtnClick(); });
    }
    return *m_backBtn;
}

void EventViewController::setLoadUrl(const QString& url) {
    m_loadUrl = url;
    webView().loadRequest(QUrl(url));
}

bool EventViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (field == QLatin1String("loadUrl")) {
        setLoadUrl(value.toString());
        return true;
    }
    return QRXBaseViewController::setRoutedValue(field, value);
}

void EventViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    view()->addSubview(m_webView ? m_webView : (webView(), m_webView));
    // The web view may have been made before the window turned to show this page.
    m_webView->setFrame(view()->bounds());
    navBar().setHidden(true);
    view()->addSubview(backBtn().sharedFromThis());
}

void EventViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    m_bridge->setShowing(true);
}

void EventViewController::viewWillDisappear(bool animated) {
    QRXBaseViewController::viewWillDisappear(animated);
    m_bridge->setShowing(false);
}

void EventViewController::viewWillTransitionToSize(const QSizeF& size) {
    QRXBaseViewController::viewWillTransitionToSize(size);
    if (m_webView)
        m_webView->setFrame(QRectF(QPointF(0, 0), size));
}

void EventViewController::leftBtnClick() {
    if (webView().canGoBack()) {
        webView().goBack();
        return;
    }
    QRXBaseViewController::leftBtnClick();
}
