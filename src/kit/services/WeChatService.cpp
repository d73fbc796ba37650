// The WeChat interface and its local implementation.
#include "kit/services/WeChatService.h"

#include "kit/services/ServiceSlot.h"

#include <QLoggingCategory>

namespace kit {

// Reaches the installed service through a slot and implements the local registration, which keeps
// the application id and reports success without contacting a messenger.
Q_LOGGING_CATEGORY(lcWeChat, "velmora.wechat")

using WeChatSlot = ServiceSlot<WeChatService, LocalWeChatService>;

WeChatService& WeChatService::shared() {
    return WeChatSlot::shared();
}
void WeChatService::install(std::shared_ptr<WeChatService> service) {
    WeChatSlot::install(std::move(service));
}

bool LocalWeChatService::registerApp(const QString& appId, const QString& universalLink) {
    m_appId = appId;
    // The universal link is only logged; nothing here keeps it.
    qCDebug(lcWeChat) << "registered with universal link" << universalLink;
    return true;
}

} // namespace kit
