// The modal web page with its capsule of buttons.
#include "app/APPHViewController.h"

#include "app/EventViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;

// The engine reports on its own time (on the first page of a run it starts after the page may
// have been closed): a page's alerts reach the user only while the page shows.
class APPHViewController::Bridge : public WebViewDelegate {
public:
    // The controller turns this on in viewWillAppear and off in viewWillDisappear. It gates only
    // the tip below; the page and its scripts keep running while it is off.
    void setShowing(bool showing) { m_showing = showing; }
    void runJavaScriptAlertPanel(const QString& message,
                                 const std::function<void()>& completionHandler) override {
        // The tip's two button actions are empty because nothing waits for the user's choice: the
        // page gets its answer from the completionHandler call below, whichever button is tapped.
        if (m_showing)
            Tools::tipMessage(message, QStringLiteral("提示"), std::nullopt,
                              QStringLiteral("确定"), [] {}, [] {});
        // Called outside the test, so an alert that is not shown is answered as well. Moving it
        // under the condition would leave an alert raised by a hidden page without its completion
        // call.
        completionHandler();
    }

private:
    // Starts false because setLoadUrl can start a load before the screen appears; an alert raised
    // that early is answered but not shown.
    bool m_showing = false;
};

// The bridge is made with the controller, not with the web view: viewWillAppear and
// viewWillDisappear use it without a null check, and webView() hands the same object over as
// delegate.
APPHViewController::APPHViewController() : m_bridge(std::make_shared<Bridge>()) {}
APPHViewController::~APPHViewController() = default;

// Makes the web view on first use and returns the same one afterwards. Either setLoadUrl or
// viewDidLoad may come first, so the set-up, including the "showHUD" registration, must stay
// inside this test to run once.
WebView& APPHViewController::webView() {
    if (!m_webView) {
        m_webView = makePageWebView();
        m_webView->addScriptMessageHandler(QStringLiteral("showHUD"));
        // A first size only: viewDidLoad and each size change set the frame again through
        // layoutForSize.
        m_webView->setFrame(QRectF(QPointF(0, 0), Screen::mainBounds().size()));
        m_webView->setDelegate(m_bridge);
        m_webView->setBackgroundColor(Qt::white);
    }
    return *m_webView;
}

void APPHViewController::setLoadUrl(const QString& url) {
    m_loadUrl = url;
    webView().loadRequest(QUrl(url));
}

// Takes a screen parameter by its field name; false tells the caller that this screen has no such
// field. A value that is not a JSON string reads as an empty address, which is still passed to
// setLoadUrl.
bool APPHViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (field == QLatin1String("loadUrl")) {
        setLoadUrl(value.toString());
        return true;
    }
    return false;
}

void APPHViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Called for its effect: without an earlier setLoadUrl, m_webView would still be null when it
    // is added below. initUI comes after that, so the capsule lies above the page.
    webView();
    view()->addSubview(m_webView);
    initUI();
    // The web view may have been made before the window turned to show this page.
    layoutForSize(view()->bounds().size());
}

void APPHViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    m_bridge->setShowing(true);
}

void APPHViewController::viewWillDisappear(bool animated) {
    QRXBaseViewController::viewWillDisappear(animated);
    m_bridge->setShowing(false);
}

void APPHViewController::viewWillTransitionToSize(const QSizeF& size) {
    QRXBaseViewController::viewWillTransitionToSize(size);
    layoutForSize(size);
}

void APPHViewController::layoutForSize(const QSizeF& size) {
    if (m_webView)
        m_webView->setFrame(QRectF(QPointF(0, 0), size));
    // The shift is the wanted x (width - 95) minus the present x, so the top offset and size stay
    // as initUI chose them. From width 375 to 812 the capsule at x 280 moves by 812 - 95 - 280 =
    // 437, to x 717.
    if (m_capsule)
        m_capsule->setFrame(
            m_capsule->frame().translated(size.width() - 95 - m_capsule->frame().x(), 0));
}

void APPHViewController::initUI() {
    // The capsule is 87 wide and starts 95 from the right edge, which leaves a margin of 8.
    // layoutForSize repeats the 95, so the two must change together.
    const double w = Screen::mainBounds().width();
    m_capsule = View::make<View>(QRectF(w - 95, Screen::isNotched() ? 48 : 24, 87, 32));
    m_capsule->setBackgroundColor(UIColor::hexString("000000", 0.3));
    m_capsule->setCornerRadius(16);
    m_capsule->setClipsToBounds(true);
    auto edit = View::make<Button>(QRectF(0, 0, 40, 32));
    edit->setImage(Resources::image(QStringLiteral("apph_nav_edit")));
    edit->addTarget(ControlEvent::TouchUpInside, [this](Control&) { editBtnClick(); });
    m_capsule->addSubview(edit);
    // The line stands in the gap between the edit button, which ends at 40, and the close button,
    // which starts at 47. Its 6.5 above and below centre it in the height of 32.
    auto separator = View::make<View>(QRectF(43, 6.5, 0.5, 19));
    separator->setBackgroundColor(UIColor::hexString("ffffff"));
    m_capsule->addSubview(separator);
    auto close = View::make<Button>(QRectF(47, 0, 40, 32));
    close->setImage(Resources::image(QStringLiteral("apph_nav_close")));
    close->addTarget(ControlEvent::TouchUpInside, [this](Control&) { backBtnClick(); });
    m_capsule->addSubview(close);
    view()->addSubview(m_capsule);
}

void APPHViewController::backBtnClick() { dismissViewControllerAnimated(true); }
