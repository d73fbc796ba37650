// The privacy policy page.
#include "user/PrivacyViewController.h"

#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"
#include "kit/ui/Screen.h"
#include "kit/ui/WebView.h"
#include "kit/web/EngineWebView.h"
#include "net/NetConfig.h"

#include <QUrl>

using namespace kit::ui;

namespace {
// Shows one web page below the navigation bar, with its address taken from the settings or built
// from the fallback host.
const kit::KeptSetting kPageKey("net.privacyPage");
}

QString PrivacyViewController::pageAddress() {
    const QString configured = kit::Settings::standard().string(kPageKey);
    return configured.isEmpty() ? NetConfig::fallbackHost() + QStringLiteral("/privacy")
                                : configured;
}

// Creates the view on first use and returns the same one afterwards. If WebView::create gives
// none, an EngineWebView takes its place.
WebView& PrivacyViewController::webView() {
    if (!m_webView) {
        m_webView = WebView::create();
        if (!m_webView)
            m_webView = View::make<kit::web::EngineWebView>();
        const QRectF screen = Screen::mainBounds();
        const double bar = Screen::navigationBarHeight();
        m_webView->setFrame(QRectF(0, bar, screen.width(), screen.height() - bar));
    }
    return *m_webView;
}

void PrivacyViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(Qt::white);
    setQztitle(QStringLiteral("Privacy Policy"));
    // webView() fills m_webView, so this call has to come before the line that adds the member to
    // the page.
    webView().loadRequest(QUrl(pageAddress()));
    view()->addSubview(m_webView);
}
