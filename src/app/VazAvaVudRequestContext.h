// The API client's view of the application controller: the signed-in user's token pair, the
// preferred host, the network type, the inviter id, the device identifiers sent at login and the
// device facts sent with comments. The saved host list and the signed-out token pair come from
// the stores every process shares.
#pragma once

#include "net/RequestContext.h"

class VazAvaVudRequestContext : public RequestContext {
public:
    QString token() const override;
    QString tokenId() const override;
    QString lastSuccessHostPath() const override;
    void setLastSuccessHostPath(const QString& baseUrl) override;
    int netType() const override;
    QJsonArray hostUrls() const override;
    void setHostUrls(const QJsonArray& urls) override;
    std::optional<QString> shareId() const override;
    // The persisted device id (kept in the secret store) and the identifier provider's id.
    QString deviceId() const override;
    QString providerDeviceId() const override;
    // The model name from the known-device table (Tools::getCurrentDeviceModel).
    QString deviceModel() const override;
    double systemVersion() const override;

private:
    StoredRequestContext m_stores;
};
