// The signed-in user's record and its write-through to the settings and the secret store.
#include "model/UserModel.h"

#include "kit/core/KeptSetting.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "model/ReplyValue.h"

#include <mutex>

namespace model {

namespace {

std::mutex g_currentMutex;
std::shared_ptr<UserModel> g_current;

// The signed-in user, whom clearing the settings keeps (the token pair is read here only to move
// an older installation's copy into the secret store).
const kit::KeptSetting kToken("usertoken");
const kit::KeptSetting kTokenId("usertoken_id");
const kit::KeptSetting kUserName("user_name");
const kit::KeptSetting kCountryCode("user_countrycode");
const kit::KeptSetting kTel("user_tel");
const kit::KeptSetting kEmail("user_email");
const QString kCellular = QStringLiteral("isCellularDown");

void persistSetting(const QString& key, const QString& value) {
    if (value.isNull())
        kit::Settings::standard().remove(key);
    else
        kit::Settings::standard().setReplyValue(key, value); // the fields come from replies
}

void persistSecret(const QString& account, const QString& value) {
    if (value.isNull())
        kit::SecretStore::standard().remove(UserModel::secretService(), account);
    else
        kit::SecretStore::standard().set(UserModel::secretService(), account, value);
}

// A token or token id larger than the secret store keeps is not taken at all (logged): held in
// memory only, it would sign this run in and be gone at the next start.
bool fitsSecretStore(const char* what, const QString& value) {
    const qint64 bytes = value.toUtf8().size();
    if (bytes <= kit::SecretStore::kMaxValueBytes)
        return true;
    qWarning("user: a %s of %lld bytes is not taken (more than the %lld kept); the one held "
             "before stays",
             what, static_cast<long long>(bytes),
             static_cast<long long>(kit::SecretStore::kMaxValueBytes));
    return false;
}

// The stored text of a setting, or no value when it is missing or not text.
QString storedText(const QString& key) {
    const QJsonValue v = kit::Settings::standard().value(key);
    return v.isString() ? v.toString() : QString();
}

} // namespace

std::shared_ptr<UserModel> UserModel::current() {
    std::lock_guard lock(g_currentMutex);
    if (!g_current)
        g_current = std::make_shared<UserModel>();
    return g_current;
}

void UserModel::setCurrent(std::shared_ptr<UserModel> user) {
    std::lock_guard lock(g_currentMutex);
    g_current = std::move(user);
}

QStringList UserModel::persistedSettingsKeys() {
    return {kUserName, kCountryCode, kTel, kEmail, kCellular};
}

void UserModel::setToken(const QString& value) {
    if (!fitsSecretStore("token", value))
        return;
    m_token = value;
    persistSecret(kToken, value);
}

void UserModel::setToken_id(const QString& value) {
    if (!fitsSecretStore("token id", value))
        return;
    m_token_id = value;
    persistSecret(kTokenId, value);
}

void UserModel::setUserName(const QString& value) {
    m_userName = value;
    persistSetting(kUserName, value);
}

void UserModel::setCountryCode(const QString& value) {
    m_countryCode = value;
    persistSetting(kCountryCode, value);
}

void UserModel::setTel(const QString& value) {
    m_tel = value;
    persistSetting(kTel, value);
}

void UserModel::setEmail(const QString& value) {
    m_email = value;
    persistSetting(kEmail, value);
}

void UserModel::setIsCelluar(bool value) {
    m_isCelluar = value;
    kit::Settings::standard().setValue(kCellular,
                                       value ? QStringLiteral("2222") : QStringLiteral("1111"));
}

std::shared_ptr<UserModel> UserModel::initWithDic(const QJsonObject& dic) {
    namespace RV = ReplyValue;
    std::shared_ptr<UserModel> user = current();
    user->setUserName(RV::text(dic, "username"));
    user->setVipTime(RV::text(dic, "vip_time"));
    user->setHead_portrait(RV::text(dic, "pic"));
    user->setEmail(RV::text(dic, "email"));
    user->setCountryCode(RV::text(dic, "country_code"));
    user->setTel(RV::text(dic, "mobile"));
    user->setShareSucCount(RV::text(dic, "share_num"));
    user->setShareTotalCount(RV::text(dic, "total_num"));
    // Counts below zero make no sense; a negative reading counts as none.
    user->setCollectCount(quint64(std::max<qint64>(0, RV::integer(dic, "collect_num"))));
    user->setFollowCount(quint64(std::max<qint64>(0, RV::integer(dic, "follow_num"))));
    user->setUploadMediaCount(quint64(std::max<qint64>(0, RV::integer(dic, "up_num"))));
    user->setShareURL(RV::text(dic, "share_url"));
    kit::NotificationCenter::defaultCenter().post(QStringLiteral("userinfoUpdate"));
    return user;
}

std::shared_ptr<UserModel> UserModel::copy() const {
    auto c = std::make_shared<UserModel>();
    c->setEmail(m_email);
    c->setHead_portrait(m_head_portrait);
    c->setIntegral(m_integral);
    c->setUserName(m_userName);
    c->setIsVip(m_isVip);
    c->setTel(m_tel);
    c->setIsCelluar(m_isCelluar);
    c->setShareSucCount(m_shareSucCount);
    c->setShareTotalCount(m_shareTotalCount);
    c->setShareURL(m_shareURL);
    c->setFollowCount(m_followCount);
    c->setCollectCount(m_collectCount);
    c->setUploadMediaCount(m_uploadMediaCount);
    return c;
}

void UserModel::restorePersistedFields() {
    kit::Settings& settings = kit::Settings::standard();
    kit::SecretStore& secrets = kit::SecretStore::standard();
    for (const QString& key : {kToken.key(), kTokenId.key()}) {
        if (!settings.contains(key))
            continue;
        const QString legacy = storedText(key);
        bool unreadable = false;
        const bool held = secrets.get(secretService(), key, &unreadable).has_value();
        // The old copy goes only once the secret store holds the sign-in.
        if (unreadable || (!legacy.isNull() && !held && !secrets.set(secretService(), key, legacy)))
            continue;
        settings.remove(key);
    }
    const auto secret = [&](const QString& account) {
        const std::optional<QString> v = secrets.get(secretService(), account);
        return v ? *v : QString();
    };
    setToken(secret(kToken));
    setToken_id(secret(kTokenId));
    setUserName(storedText(kUserName));
    setCountryCode(storedText(kCountryCode));
    setTel(storedText(kTel));
    setEmail(storedText(kEmail));
}

QString UserModel::description() const {
    const QString token =
        m_token.isEmpty() ? QStringLiteral("(no token)") : QStringLiteral("(token held)");
    return QStringLiteral("\n--------%1\n%2\n%3\n%4\n%5\n%6\n--------\n")
        .arg(m_userName, maskedTel(m_tel), m_email, m_head_portrait, m_integral, token);
}

QString UserModel::maskedTel(const QString& tel) {
    // Only the one run is replaced: the same four digits elsewhere in the number stay.
    if (tel.size() <= 3)
        return tel;
    if (tel.size() <= 6)
        return tel.left(3) + QStringLiteral("****");
    return tel.left(3) + QStringLiteral("****") + tel.mid(7);
}

} // namespace model
