// EngineWebView: the web view on the Qt WebEngine browser. The page is a widget shown over the
// window at the view's frame (EmbeddedWidget); navigation, titles, script alerts and the page's
// script messages (window.webkit.messageHandlers.<name>.postMessage(body), the form pages are
// written for) reach the web view's delegate.
#pragma once

#include "kit/ui/EmbeddedWidget.h"
#include "kit/ui/WebView.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <vector>

class QWebEngineView;

namespace kit {
class OneShot;
}

namespace kit::web {

class EnginePage;
class ScriptMessageBridge;

class EngineWebView : public kit::ui::WebView {
public:
    EngineWebView();
    ~EngineWebView() override;

    void loadRequest(const QUrl& url) override;
    bool canGoBack() const override;
    void goBack() override;
    QString title() const override { return m_title; }
    QUrl url() const override;

    // The browser's widget (for tests that type into or click the page).
    QWebEngineView* engineView() const;
    bool isLive() const { return m_embedded.isLive(); }

    // The text a user reads for a failed load: the engine's error mapped to the phone's wording.
    static QString describeLoadError(int domain, int code, const QString& engineText);

    // A navigation whose server has not answered after this long (on the kit clock) is stopped
    // and fails with the phone's time-out text; the engine itself would wait for ever.
    static constexpr std::int64_t kResponseTimeoutMs = 60'000;

protected:
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }
    void didMoveToWindow() override;

private:
    friend class EnginePage;
    void installBridgeScript();
    void loadingChanged(int status, int domain, int code, const QString& errorText);
    void progressChanged(int percent);
    void responseTimedOut();
    void cancelResponseTimer();
    void pageGoing();

    kit::ui::EmbeddedWidget m_embedded;
    QPointer<QWebEngineView> m_view;
    EnginePage* m_page = nullptr;
    ScriptMessageBridge* m_bridge = nullptr;
    QString m_title;
    QStringList m_bridgedNames;
    std::shared_ptr<kit::OneShot> m_responseTimer;
    int m_startProgress = -1; // the engine's progress when the navigation started
    bool m_abandoned = false; // stopped by the time-out: the engine's own end is not reported
    // False once the page goes: the time-out and the answers still out are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<QMetaObject::Connection> m_pageSignals; // the page's signals to this view
};

} // namespace kit::web
