// EngineWebView: loading, history, titles, alerts and script messages on Qt WebEngine.
#include "kit/web/EngineWebView.h"

#include "kit/core/AppPaths.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Window.h"
#include "kit/web/ScriptMessageBridge.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPainter>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

Q_LOGGING_CATEGORY(lcWeb, "velmora.web")

namespace kit::web {

namespace {

const QString kBridgeScriptName = QStringLiteral("velmora-message-handlers");
const QString kBridgeObjectName = QStringLiteral("velmoraBridge");

// One profile for every page: cookies and storage survive a restart, as in a phone's web view.
QWebEngineProfile* sharedProfile() {
    static QPointer<QWebEngineProfile> shared;
    if (!shared) {
        shared = new QWebEngineProfile(QStringLiteral("velmora"), QCoreApplication::instance());
        shared->setPersistentStoragePath(kit::AppPaths::library() + QStringLiteral("/WebKit"));
        shared->setCachePath(kit::AppPaths::caches() + QStringLiteral("/WebKit"));
    }
    return shared;
}

// The browser's widget draws through Qt Quick, on the GL context the application shares. Where Qt
// has no GL (no GL integration for the display: QT_XCB_GL_INTEGRATION=none, an X server without
// GLX) that context is never made, and a Quick widget left on GL makes the window composite
// through a GL it cannot have: the window's first flush after a page is shown crashes. Qt Quick's
// software renderer draws the page there instead. Chosen before the first page's widget exists,
// as Qt Quick requires.
void chooseQuickRenderer() {
    static bool chosen = false; // main thread only
    if (std::exchange(chosen, true))
        return;
    const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (shared && shared->isValid())
        return;
    qCInfo(lcWeb) << "no GL context to share: web pages are drawn in software";
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

// Qt makes the native window again, at once, when the first GL-drawn widget joins it (the window
// then composites with GL); clicks the window system sends meanwhile are lost. The browser makes
// its GL-drawn surface only once its engine has started, which on the first page of a run comes
// late: mid-transition, or after the page's screen has gone. A hidden Quick widget (the kind the
// browser draws with) joins the window as the first page is asked for, so the window is made
// again then, before its screen moves; the browser's surface later joins a window that already
// composites with GL. Where pages are drawn in software the widget changes nothing.
void prepareWindowForPages() {
    static const QString kName = QStringLiteral("velmora-page-surface");
    kit::ui::Window* window = kit::ui::Window::keyWindow();
    if (!window || window->findChild<QWidget*>(kName, Qt::FindDirectChildrenOnly))
        return;
    auto* surface = new QQuickWidget(); // joined below: a parent given here would not remake
    surface->setObjectName(kName);
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    surface->hide();
    surface->setParent(window);
    surface->hide();
}

QString webChannelScript() {
    static const QString source = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcWeb) << "web channel script missing: pages cannot post messages";
            return QString();
        }
        return QString::fromUtf8(file.readAll());
    }();
    return source;
}

// window.webkit.messageHandlers.<name>.postMessage(body) for each registered name. Messages
// posted before the channel is up are queued and sent in order once it is.
QString handlersScript(const QStringList& names) {
    const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names))
                                               .toJson(QJsonDocument::Compact));
    return webChannelScript() + QStringLiteral(R"JS(
(function () {
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
  var bridge = null, queue = [], handlers = {};
  function send(name, body) {
    if (body === undefined) body = null;
    if (bridge) bridge.postMessage(name, body); else queue.push([name, body]);
  }
  %1.forEach(function (name) {
    handlers[name] = { postMessage: function (body) { send(name, body); } };
  });
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = handlers;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.%2;
    queue.forEach(function (m) { bridge.postMessage(m[0], m[1]); });
    queue = [];
  });
})();
)JS")
        .arg(list, kBridgeObjectName);
}

} // namespace

// The page: script alerts go to the web view's delegate; confirm and prompt panels, which the
// web view does not offer, answer "cancel" at once; the main frame leaves http and https never.
class EnginePage : public QWebEnginePage {
public:
    EnginePage(EngineWebView* owner, QObject* parent)
        : QWebEnginePage(sharedProfile(), parent), m_owner(owner) {}
    // The engine answers the scripts still out from the base class's destructor, next; the
    // page goes before its view when the window it is shown in is destroyed first.
    ~EnginePage() override {
        if (m_owner)
            m_owner->pageGoing();
    }
    void detach() { m_owner = nullptr; }

protected:
    void javaScriptAlert(const QUrl&, const QString& message) override {
        auto delegate = m_owner ? m_owner->delegateRef() : nullptr;
        if (!delegate)
            return;
        // The page waits until the delegate says it may go on.
        struct State {
            bool done = false;
            QPointer<QEventLoop> loop;
        };
        auto state = std::make_shared<State>();
        delegate->runJavaScriptAlertPanel(message, [state] {
            state->done = true;
            if (state->loop)
                state->loop->quit();
        });
        if (!state->done) {
            QEventLoop loop;
            state->loop = &loop;
            loop.exec();
        }
    }
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame || kit::ui::WebView::isWebUrl(url) || url.scheme() == QLatin1String("about"))
            return true;
        qCInfo(lcWeb) << "navigation to a non-web address refused:" << url.scheme();
        return false;
    }

private:
    EngineWebView* m_owner;
};

EngineWebView::EngineWebView() : m_embedded(*this) {
    chooseQuickRenderer();
    prepareWindowForPages();
    m_view = new QWebEngineView();
    m_view->setAttribute(Qt::WA_DeleteOnClose, false);
    m_page = new EnginePage(this, m_view);
    m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    m_bridge = new ScriptMessageBridge(
        [this](const QString& name, const QJsonValue& body) { deliverScriptMessage(name, body); },
        m_page);
    auto* channel = new QWebChannel(m_page);
    channel->registerObject(kBridgeObjectName, m_bridge);
    m_page->setWebChannel(channel, QWebEngineScript::MainWorld);
    m_view->setPage(m_page);
    m_pageSignals = {
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view,
                         [this](const QWebEngineLoadingInfo& info) {
                             loadingChanged(info.status(), info.errorDomain(), info.errorCode(),
                                            info.errorString());
                         }),
        QObject::connect(m_page, &QWebEnginePage::loadProgress, m_view,
                         [this](int percent) { progressChanged(percent); }),
        QObject::connect(
            m_page, &QWebEnginePage::renderProcessTerminated, m_view,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                if (auto d = delegateRef())
                    d->didFailProvisionalNavigation(QStringLiteral("网页已停止响应。"));
            }),
    };
    m_embedded.setWidget(m_view);
}

EngineWebView::~EngineWebView() {
    // A window destroyed first takes the view and the page with it; the page said so as it went.
    if (m_view) {
        m_page->detach();
        pageGoing();
    }
    m_embedded.setWidget(nullptr);
    delete m_view.data(); // the page, its channel and bridge go with it, before the profile
}

void EngineWebView::pageGoing() {
    // Nothing the page says as it goes reaches this view or its delegate. The view may be
    // in its own destructor already: it is not touched.
    *m_alive = false;
    cancelResponseTimer();
    for (const QMetaObject::Connection& connection : m_pageSignals)
        QObject::disconnect(connection);
}

void EngineWebView::installBridgeScript() {
    QStringList names;
    for (const QString& name : scriptMessageHandlerNames())
        names << name;
    names.sort();
    if (names == m_bridgedNames && !m_page->scripts().find(kBridgeScriptName).isEmpty())
        return;
    for (const QWebEngineScript& old : m_page->scripts().find(kBridgeScriptName))
        m_page->scripts().remove(old);
    m_bridgedNames = names;
    if (names.isEmpty())
        return;
    QWebEngineScript script;
    script.setName(kBridgeScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(handlersScript(names));
    m_page->scripts().insert(script);
}

void EngineWebView::loadRequest(const QUrl& url) {
    if (!isWebUrl(url)) {
        if (auto d = delegateRef())
            d->didFailProvisionalNavigation(describeLoadError(-1, -301, QString()));
        return;
    }
    installBridgeScript();
    // A page that sets no colour of its own is drawn on white, as in a phone's browser; the
    // view's own background shows only where there is no page.
    m_page->setBackgroundColor(Qt::white);
    m_page->load(url);
}

bool EngineWebView::canGoBack() const { return m_page->history()->canGoBack(); }

void EngineWebView::goBack() { m_page->history()->back(); }

QUrl EngineWebView::url() const { return m_page->url(); }

QWebEngineView* EngineWebView::engineView() const { return m_view.data(); }

void EngineWebView::cancelResponseTimer() {
    if (m_responseTimer)
        m_responseTimer->cancel();
    m_responseTimer.reset();
}

void EngineWebView::progressChanged(int percent) {
    qCDebug(lcWeb) << "progress" << percent;
    if (!m_responseTimer)
        return;
    if (m_startProgress < 0)
        m_startProgress = percent;
    else if (percent > m_startProgress)
        cancelResponseTimer(); // the server answered: the page loads at its own pace
}

void EngineWebView::responseTimedOut() {
    m_responseTimer.reset();
    m_abandoned = true;
    m_page->triggerAction(QWebEnginePage::Stop);
    if (auto d = delegateRef())
        d->didFailProvisionalNavigation(describeLoadError(-1, -7, QString()));
}

void EngineWebView::loadingChanged(int status, int domain, int code, const QString& errorText) {
    qCDebug(lcWeb) << "loading" << status << domain << code;
    if (status == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_abandoned = false;
        cancelResponseTimer();
        m_startProgress = -1;
        std::weak_ptr<bool> alive = m_alive;
        m_responseTimer = kit::OneShot::after(kResponseTimeoutMs, kit::mainQueue(), [this, alive] {
            if (auto a = alive.lock(); a && *a)
                responseTimedOut();
        });
    } else {
        cancelResponseTimer();
        if (m_abandoned)
            return; // the end of the load the time-out stopped, already reported
    }
    switch (status) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        if (auto d = delegateRef())
            d->didStartProvisionalNavigation();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus: {
        // The document's own title: the engine's title() falls back to the address. The answer
        // to a script still out when the page goes comes from the page's destructor: dropped.
        std::weak_ptr<bool> alive = m_alive;
        m_page->runJavaScript(QStringLiteral("document.title"), QWebEngineScript::ApplicationWorld,
                              [this, alive](const QVariant& result) {
                                  if (auto a = alive.lock(); !a || !*a)
                                      return;
                                  m_title = result.toString();
                                  if (auto d = delegateRef())
                                      d->didFinishNavigation();
                              });
        break;
    }
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // An error status with a page (404, 500) is a page like any other.
        if (domain == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            loadingChanged(QWebEngineLoadingInfo::LoadSucceededStatus, 0, 0, QString());
            break;
        }
        if (auto d = delegateRef())
            d->didFailProvisionalNavigation(describeLoadError(domain, code, errorText));
        break;
    default:
        break;
    }
}

QString EngineWebView::describeLoadError(int domain, int code, const QString& engineText) {
    if (domain == QWebEngineLoadingInfo::CertificateErrorDomain || (code <= -200 && code > -300))
        return QStringLiteral("此服务器的证书无效。");
    switch (code) {
    case -7:   // timed out
    case -118: // connection timed out
        return QStringLiteral("请求超时。");
    case -102: // connection refused
    case -104: // connection failed
    case -109: // address unreachable
        return QStringLiteral("未能连接到服务器。");
    case -105: // name not resolved
    case -137: // name resolution failed
        return QStringLiteral("未能找到使用指定主机名的服务器。");
    case -106: // internet disconnected
        return QStringLiteral("似乎已断开与互联网的连接。");
    case -100: // connection closed
    case -101: // connection reset
    case -324: // empty response
        return QStringLiteral("网络连接已中断。");
    case -107: // SSL protocol error
    case -113: // SSL version or cipher mismatch
        return QStringLiteral("发生了SSL错误，无法建立与该服务器的安全连接。");
    case -300: // invalid URL
    case -301: // disallowed scheme
    case -302: // unknown scheme
        return QStringLiteral("不支持的URL");
    default:
        return engineText.isEmpty() ? QStringLiteral("发生了未知错误。") : engineText;
    }
}

void EngineWebView::draw(QPainter& painter, const QRectF& rect) {
    m_embedded.paintPicture(painter, rect);
}

void EngineWebView::didMoveToWindow() { m_embedded.ownerMovedToWindow(); }

} // namespace kit::web
