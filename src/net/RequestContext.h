// What the API client reads from the application controller: the signed-in user's token pair,
// the preferred host (the last host that answered with success), the network type, the saved
// host list, the inviter id and the device facts sent at login and with comments. Every
// operation is pure, so the controller's implementation cannot leave one out and still build.
// The controller installs its implementation with setCurrent(); until then StoredRequestContext
// serves, backed by the same stores the controller uses:
// clang-format off
//   token, token id   kit::SecretStore, service "velmora.user", accounts "usertoken" and
//                     "usertoken_id"
//   preferred host    memory; also written to the setting "lastSuccessHostUrl" (never read back)
//   network type      the setting "APPNettype" when stored (0 none, 1 undetermined, 2 cellular,
//                     3 Wi-Fi), else the shared reachability monitor's state
//   host list         the setting "hostUrls"
//   inviter id        memory (setShareId)
//   device id         kit::SecretStore, service "velmora.device", account "device_id" (a UUID made
//                     on first use); the provider id likewise under "provider_id"
// clang-format on
// Called on the main thread only.
#pragma once

#include <QJsonArray>
#include <QString>

#include <memory>
#include <optional>

class RequestContext {
public:
    virtual ~RequestContext() = default;

    virtual QString token() const = 0;
    virtual QString tokenId() const = 0;
    virtual QString lastSuccessHostPath() const = 0;
    // Keeps the old value when given the fallback host.
    virtual void setLastSuccessHostPath(const QString& baseUrl) = 0;
    virtual int netType() const = 0;
    virtual QJsonArray hostUrls() const = 0;
    virtual void setHostUrls(const QJsonArray& urls) = 0;
    virtual std::optional<QString> shareId() const = 0;
    // Empty when there is none to send (the store that keeps it cannot be read).
    virtual QString deviceId() const = 0;
    virtual QString providerDeviceId() const = 0;
    // The device's model name, sent as "phone_init".
    virtual QString deviceModel() const = 0;
    // The system version read as a number (13.5.1 reads 13.5).
    virtual double systemVersion() const = 0;

    static RequestContext& current();
    // Installs `context` (nullptr restores a StoredRequestContext).
    static void setCurrent(std::shared_ptr<RequestContext> context);
};

// The context of a process without the controller, over the stores listed above. The device
// model is the kernel and processor ("linux-x86_64"); the system version the product version.
class StoredRequestContext : public RequestContext {
public:
    QString token() const override;
    QString tokenId() const override;
    QString lastSuccessHostPath() const override;
    void setLastSuccessHostPath(const QString& baseUrl) override;
    int netType() const override;
    QJsonArray hostUrls() const override;
    void setHostUrls(const QJsonArray& urls) override;
    std::optional<QString> shareId() const override;
    QString deviceId() const override;
    QString providerDeviceId() const override;
    QString deviceModel() const override;
    double systemVersion() const override;

    void setShareId(std::optional<QString> shareId) { m_shareId = std::move(shareId); }
    static void storeToken(const QString& token, const QString& tokenId);
    // The version text read as the platform reads it: its leading "major.minor".
    static double versionNumber(const QString& text);

private:
    QString m_lastSuccessHostPath;
    std::optional<QString> m_shareId;
};
