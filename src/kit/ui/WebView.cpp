// The web view interface's shared parts and factory.
#include "kit/ui/WebView.h"

#include "kit/core/WebAddress.h"

#include <mutex>

namespace kit::ui {

namespace {
std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
WebView::Factory& factory() {
    static WebView::Factory f;
    return f;
}
} // namespace

std::shared_ptr<WebView> WebView::create() {
    Factory f;
    {
        // Copied under the lock but run after its release, so a factory that itself calls
        // setFactory() does not deadlock on this non-recursive mutex.
        std::lock_guard lock(factoryMutex());
        f = factory();
    }
    return f ? f() : nullptr;
}

void WebView::setFactory(Factory f) {
    std::lock_guard lock(factoryMutex());
    factory() = std::move(f);
}

bool WebView::isWebUrl(const QUrl& url) {
    return kit::isWebAddress(url);
}

void WebView::deliverScriptMessage(const QString& name, const QJsonValue& body) {
    if (!m_handlers.contains(name) || !isWebUrl(url()))
        return;
    if (auto d = m_delegate.lock())
        d->didReceiveScriptMessage(name, body);
}

// The temporary shared_ptr is gone on return, so the pointer does not keep the delegate alive;
// delegateRef() holds it through a callback that may drop its last owner.
WebViewDelegate* WebView::delegate() const {
    return m_delegate.lock().get();
}

} // namespace kit::ui
