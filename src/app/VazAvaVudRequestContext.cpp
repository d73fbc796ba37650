// The API client's view of the application controller.
#include "app/VazAvaVudRequestContext.h"

#include "app/VazAvaVud.h"
#include "kit/services/DeviceIdentity.h"
#include "model/UserModel.h"
#include "util/Tools.h"

#include <QSysInfo>

// The user is looked up on every call, so a changed sign-in shows at once. The stored token
// answers only when there is no user at all; a user whose token is empty still yields that empty
// token.
QString VazAvaVudRequestContext::token() const {
    auto user = model::UserModel::current();
    return user ? user->token() : m_stores.token();
}

// Chooses its source by the same test as token(). Keep the two in step, or a request could pair
// one account's token with another's id.
QString VazAvaVudRequestContext::tokenId() const {
    auto user = model::UserModel::current();
    return user ? user->token_id() : m_stores.tokenId();
}

QString VazAvaVudRequestContext::lastSuccessHostPath() const {
    return VazAvaVud::defaultObj().lastSuccessHostPath();
}

void VazAvaVudRequestContext::setLastSuccessHostPath(const QString& baseUrl) {
    VazAvaVud::defaultObj().setLastSuccessHostPath(baseUrl);
}

QJsonArray VazAvaVudRequestContext::hostUrls() const {
    return m_stores.hostUrls();
}

void VazAvaVudRequestContext::setHostUrls(const QJsonArray& urls) {
    m_stores.setHostUrls(urls);
}

int VazAvaVudRequestContext::netType() const {
    return static_cast<int>(VazAvaVud::defaultObj().netType());
}

// An inviter id that was set goes with the login even when it is empty; none was set: null.
std::optional<QString> VazAvaVudRequestContext::shareId() const {
    QString id = VazAvaVud::defaultObj().shareId();
    // Tests for null, not for empty: an id set to "" passes on as an empty string, while a
    // default-constructed QString becomes nullopt.
    if (id.isNull())
        return std::nullopt;
    return id;
}

QString VazAvaVudRequestContext::deviceId() const {
    return Tools::getDevice_id();
}

QString VazAvaVudRequestContext::providerDeviceId() const {
    return kit::DeviceIdentity::shared().providerIdentifier();
}

QString VazAvaVudRequestContext::deviceModel() const {
    return Tools::getCurrentDeviceModel();
}

double VazAvaVudRequestContext::systemVersion() const {
    return StoredRequestContext::versionNumber(QSysInfo::productVersion());
}
