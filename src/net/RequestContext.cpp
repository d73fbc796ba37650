// StoredRequestContext over kit::Settings and kit::SecretStore.
#include "net/RequestContext.h"

#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "kit/net/Reachability.h"
#include "net/NetConfig.h"

#include <QSysInfo>
#include <QUuid>

namespace {

// Supplies the user, host, network and device facts for a request, reading the secret store or the
// settings afresh on each call, while the preferred host and the inviter id live in the object.
// One holder, built on first use, owns the current context, and the static accessors at the end
// read or replace it. Since the token pair is kept in the secret store and not in members, a pair
// saved through the static storeToken is what the next token() call reads, whichever
// StoredRequestContext answers.
std::shared_ptr<RequestContext>& slot() {
    static std::shared_ptr<RequestContext> current = std::make_shared<StoredRequestContext>();
    return current;
}

// A missing entry and a failed read both come back as an empty string. Pass `unreadable` where the
// difference matters, as stableId does before it makes a new id.
QString secret(const char* service, const char* account, bool* unreadable = nullptr) {
    return kit::SecretStore::standard()
        .get(QString::fromLatin1(service), QString::fromLatin1(account), unreadable)
        .value_or(QString());
}

// Empty while the store cannot be read: a new id would sign in as a new user.
QString stableId(const char* account) {
    bool unreadable = false;
    QString id = secret("velmora.device", account, &unreadable);
    if (id.isEmpty() && !unreadable) {
        // Saved before it is returned, so the next call reads this id back instead of making
        // another.
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        kit::SecretStore::standard().set(QStringLiteral("velmora.device"),
                                         QString::fromLatin1(account), id);
    }
    return id;
}

} // namespace

QString StoredRequestContext::token() const {
    return secret("velmora.user", "usertoken");
}
QString StoredRequestContext::tokenId() const {
    return secret("velmora.user", "usertoken_id");
}

void StoredRequestContext::storeToken(const QString& token, const QString& tokenId) {
    auto& store = kit::SecretStore::standard();
    store.set(QStringLiteral("velmora.user"), QStringLiteral("usertoken"), token);
    store.set(QStringLiteral("velmora.user"), QStringLiteral("usertoken_id"), tokenId);
}

QString StoredRequestContext::lastSuccessHostPath() const {
    return m_lastSuccessHostPath;
}

void StoredRequestContext::setLastSuccessHostPath(const QString& baseUrl) {
    // The match is on the exact text: the fallback host written with an extra trailing slash would
    // count as another host and be stored.
    if (baseUrl == NetConfig::fallbackHost())
        return;
    m_lastSuccessHostPath = baseUrl;
    kit::Settings::standard().setValue(QStringLiteral("lastSuccessHostUrl"), baseUrl);
}

int StoredRequestContext::netType() const {
    auto& settings = kit::Settings::standard();
    // Presence decides, not the value, because a stored 0 is a valid type (none) and must still
    // override the monitor.
    if (settings.contains(QStringLiteral("APPNettype")))
        return static_cast<int>(settings.integer(QStringLiteral("APPNettype")));
    switch (kit::Reachability::shared().status()) {
    case kit::Reachability::Status::None:
        return 0;
    case kit::Reachability::Status::Cellular:
        return 2;
    case kit::Reachability::Status::WiFi:
        return 3;
    case kit::Reachability::Status::Unknown:
        // Leaves the switch for the shared result 1, undetermined.
        break;
    }
    return 1;
}

QJsonArray StoredRequestContext::hostUrls() const {
    return kit::Settings::standard().array(QStringLiteral("hostUrls"));
}

void StoredRequestContext::setHostUrls(const QJsonArray& urls) {
    kit::Settings::standard().setReplyValue(QStringLiteral("hostUrls"), urls);
}

std::optional<QString> StoredRequestContext::shareId() const {
    return m_shareId;
}
QString StoredRequestContext::deviceId() const {
    return stableId("device_id");
}
QString StoredRequestContext::providerDeviceId() const {
    return stableId("provider_id");
}

QString StoredRequestContext::deviceModel() const {
    return QSysInfo::kernelType() + QLatin1Char('-') + QSysInfo::currentCpuArchitecture();
}

double StoredRequestContext::systemVersion() const {
    return versionNumber(QSysInfo::productVersion());
}

double StoredRequestContext::versionNumber(const QString& text) {
    // "13.5.1" splits into 13, 5 and 1, is rejoined as "13.5" and reads 13.5; "14" has no second
    // part and reads 14. Text that does not start with a number, or is empty, gives 0.
    const QStringList parts = text.split(QLatin1Char('.'));
    QString number = parts.value(0);
    if (parts.size() > 1)
        number += QLatin1Char('.') + parts.at(1);
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0.0;
}

// Fetch the context for each use instead of keeping the reference: setCurrent may release the last
// owner of the object behind it.
RequestContext& RequestContext::current() {
    return *slot();
}

void RequestContext::setCurrent(std::shared_ptr<RequestContext> context) {
    // The replacement made for nullptr is a new object, so it starts without a preferred host or
    // inviter id.
    slot() = context ? std::move(context) : std::make_shared<StoredRequestContext>();
}
