// WeChat: application registration and universal-link hand-off. The messenger is not installed
// on Linux, so the local implementation keeps the registration and claims nothing.
#pragma once

#include "kit/services/WeChatMessage.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace kit {

class WeChatService {
public:
    virtual ~WeChatService() = default;

    static WeChatService& shared();
    static void install(std::shared_ptr<WeChatService> service);

    virtual bool registerApp(const QString& appId, const QString& universalLink) = 0;
    virtual bool isInstalled() const = 0;
    virtual bool handleOpenUrl(const QUrl& url) = 0;
    virtual bool handleUniversalLink(const QUrl& url) = 0;
    // Sends a message; false when it could not be handed to the messenger. The outcome arrives
    // later through the messenger's response, not here.
    virtual bool sendReq(const WeChatMessage& /*message*/) { return false; }
};

class LocalWeChatService : public WeChatService {
public:
    bool registerApp(const QString& appId, const QString& universalLink) override;
    bool isInstalled() const override { return false; }
    bool handleOpenUrl(const QUrl&) override { return false; }
    bool handleUniversalLink(const QUrl&) override { return false; }

private:
    QString m_appId;
};

} // namespace kit
