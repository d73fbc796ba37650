// The install-attribution service: the parameters an installation was made with (the inviter
// id under "recommend" in the data, and the channel code), the registration report, and the
// links it may claim. The local implementation has no attribution: empty parameters.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace kit {

struct InstallParams {
    QJsonObject data;    // empty when the installation carries none
    QString channelCode; // empty when there is no channel
};

class InstallAttribution {
public:
    virtual ~InstallAttribution() = default;

    static InstallAttribution& shared();
    static void install(std::shared_ptr<InstallAttribution> service);

    virtual void initialise() = 0;
    // `done` runs wherever the service delivers it (the main queue for the local one).
    virtual void getInstallParams(std::function<void(const InstallParams&)> done) = 0;
    virtual void reportRegister() = 0;
    // True when the service claimed the URL or the universal link.
    virtual bool handleUrl(const QUrl& url) = 0;
    virtual bool continueUserActivity(const QUrl& webpageUrl) = 0;
};

class LocalInstallAttribution : public InstallAttribution {
public:
    void initialise() override;
    void getInstallParams(std::function<void(const InstallParams&)> done) override;
    void reportRegister() override;
    bool handleUrl(const QUrl& url) override;
    bool continueUserActivity(const QUrl& webpageUrl) override;
};

} // namespace kit
