// What the API client reads from the application controller: the signed-in user's token pair,
// the preferred host (the last host that answered with success), the network type, the saved
// host list, the inviter id and the device facts sent at login. The controller implements this
// interface and installs itself with setCurrent(); until then the default below serves, backed
// by the same stores the controller uses:
//   token, token id   kit::SecretStore, service "velmora.user", accounts "usertoken",
//   "usertoken_id" preferred host    memory; also written to the setting "lastSuccessHostUrl"
//   (never read back) network type      the setting "APPNettype" when stored (0 none, 1
//   undetermined, 2 cellular,
//                     3 Wi-Fi), else the shared reachability monitor's state
//   host list         the setting "hostUrls"
//   inviter id        memory (setShareId)
//   device id         kit::SecretStore, service "velmora.device", account "device_id" (a UUID made
//                     on first use); the provider id likewise under "provider_id"
// Called on the main thread only.
#pragma once

#include <QJsonArray>
#include <QString>

#include <memory>
#include <optional>

class RequestContext {
public:
    virtual ~RequestContext() = default;

    virtual QString token() const;
    virtual QString tokenId() const;
    virtual QString lastSuccessHostPath() const;
    // Keeps the old value when given the fallback host.
    virtual void setLastSuccessHostPath(const QString& baseUrl);
    virtual int netType() const;
    virtual QJsonArray hostUrls() const;
    virtual void setHostUrls(const QJsonArray& urls);
    virtual std::optional<QString> shareId() const;
    virtual QString deviceId() const;
    virtual QString providerDeviceId() const;
    virtual QString deviceModel() const;
    // The system version read as a number (13.5.1 reads 13.5).
    virtual double systemVersion() const;

    // Default-store helpers (not part of what the controller must provide).
    void setShareId(std::optional<QString> shareId) { m_shareId = std::move(shareId); }
    static void storeToken(const QString& token, const QString& tokenId);

    static RequestContext& current();
    static void setCurrent(std::shared_ptr<RequestContext> context);

private:
    QString m_lastSuccessHostPath;
    std::optional<QString> m_shareId;
};
