// The API client's view of the application controller: the signed-in user's token pair, the
// preferred host, the network type, the inviter id and the device identifiers sent at login.
#pragma once

#include "net/RequestContext.h"

class VazAvaVudRequestContext : public RequestContext {
public:
    QString token() const override;
    QString tokenId() const override;
    QString lastSuccessHostPath() const override;
    void setLastSuccessHostPath(const QString& baseUrl) override;
    int netType() const override;
    std::optional<QString> shareId() const override;
    // The persisted device id (kept in the secret store) and the identifier provider's id.
    QString deviceId() const override;
    QString providerDeviceId() const override;
};
