// A WeChat service for tests: records registrations and handed links.
#pragma once

#include "kit/services/WeChatService.h"

#include <vector>

namespace kit {

// Stores what callers pass and gives fixed answers, except that isInstalled() returns a field the
// test can change. Both kinds of link go into one list, in order of arrival.
class RecordingWeChatService : public WeChatService {
public:
    bool registerApp(const QString& appId, const QString& universalLink) override {
        registrations.push_back({appId, universalLink});
        return true;
    }
    bool isInstalled() const override { return installed; }
    bool handleOpenUrl(const QUrl& url) override {
        // The link is recorded, but false tells the caller that nobody claimed it, which is also
        // the local implementation's answer.
        handledUrls.push_back(url);
        return false;
    }
    bool handleUniversalLink(const QUrl& url) override {
        handledUrls.push_back(url);
        return false;
    }
    bool sendReq(const WeChatMessage& message) override {
        sent.push_back(message);
        return true;
    }

    struct Registration {
        QString appId;
        QString universalLink;
    };
    bool installed = false;
    std::vector<Registration> registrations;
    std::vector<QUrl> handledUrls;
    std::vector<WeChatMessage> sent;
};

} // namespace kit
