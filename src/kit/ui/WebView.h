// WebView: an in-application web page. The interface carries what screens need of a browser
// view: load a URL, the page history, the page title, navigation callbacks, script alerts and
// named script messages from the page. Only http and https pages are loaded; script messages
// reach the delegate only under a registered name.
//
// The application installs the browser-engine implementation (kit/web) as the factory; tests
// install a fake through setFactory().
#pragma once

#include "kit/ui/View.h"

#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace kit::ui {

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void didStartProvisionalNavigation() {}
    virtual void didFinishNavigation() {}
    virtual void didFailProvisionalNavigation(const QString& /*errorDescription*/) {}
    // The page waits until `completionHandler` runs.
    virtual void runJavaScriptAlertPanel(const QString& /*message*/,
                                         const std::function<void()>& completionHandler) {
        completionHandler();
    }
    virtual void didReceiveScriptMessage(const QString& /*name*/, const QJsonValue& /*body*/) {}
};

class WebView : public View {
public:
    using Factory = std::function<std::shared_ptr<WebView>()>;
    // A new web view from the installed factory; nullptr when none is installed.
    static std::shared_ptr<WebView> create();
    static void setFactory(Factory factory);

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { m_delegate = std::move(delegate); }
    void addScriptMessageHandler(const QString& name) { m_handlers.insert(name); }
    bool hasScriptMessageHandler(const QString& name) const { return m_handlers.contains(name); }
    QStringList scriptMessageHandlerNames() const { return m_handlers.values(); }

    // A URL that is not http or https fails at once with didFailProvisionalNavigation.
    virtual void loadRequest(const QUrl& url) = 0;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    virtual QString title() const = 0;
    virtual QUrl url() const = 0;

    static bool isWebUrl(const QUrl& url);

protected:
    // For implementations: a message the current page posted under `name`; dropped unless the
    // name is registered and the page is an http or https one.
    void deliverScriptMessage(const QString& name, const QJsonValue& body);
    WebViewDelegate* delegate() const;
    std::shared_ptr<WebViewDelegate> delegateRef() const { return m_delegate.lock(); }

private:
    std::weak_ptr<WebViewDelegate> m_delegate;
    QSet<QString> m_handlers;
};

} // namespace kit::ui
