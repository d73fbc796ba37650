// The signed-in user's record. Six of its text fields and its mobile-data flag write through to
// the persisted stores whenever they are assigned: the token and token id to the secret store
// (never to the plain settings, never printed), the others to the settings.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace model {

class UserModel {
public:
    // The starting values: no token, true membership and mobile-data flags, empty texts, "0"
    // share counts. Creating a record writes nothing.
    UserModel() = default;
    // Copying goes through copy(), which assigns through the persisting setters.
    UserModel(const UserModel&) = delete;
    UserModel& operator=(const UserModel&) = delete;

    // The shared record of the signed-in user. The application controller's userModel property
    // reads and replaces it through these. current() creates a record the first time.
    static std::shared_ptr<UserModel> current();
    static void setCurrent(std::shared_ptr<UserModel> user);

    // Fills the shared record from the "data" of a user-information reply through the setters,
    // posts "userinfoUpdate" and returns the shared record.
    static std::shared_ptr<UserModel> initWithDic(const QJsonObject& dic);

    // A new record with the starting values, then email, head_portrait, integral, userName,
    // isVip, tel, isCelluar, shareSucCount, shareTotalCount, shareURL and the three counts
    // assigned from this one through the setters. The token, token id, country code, vipType,
    // vipInfo and vipTime are not copied.
    std::shared_ptr<UserModel> copy() const;

    // Sets the token, token id, name, country code, phone and e-mail from their persisted
    // values through the setters (the restore at start). A token or token id still found in
    // the plain settings, as older versions kept it, moves to the secret store.
    void restorePersistedFields();

    // Diagnostics only: name, masked phone, e-mail, picture, points and whether a token is held;
    // the token and the full phone number are never part of it.
    QString description() const;

    // A phone number as screens and diagnostics show it: the fourth to seventh characters become
    // "****" ("13812341234" reads "138****1234"); a number of four to six characters reads its
    // first three and "****"; three characters or fewer stay as they are.
    static QString maskedTel(const QString& tel);

    // The settings keys this record writes (so that clearing caches can keep them).
    static QStringList persistedSettingsKeys();
    // Where the token pair lives in the secret store.
    static QString secretService() { return QStringLiteral("velmora.user"); }

    // Persisted fields: a null QString removes the stored value.
    const QString& token() const { return m_token; }
    void setToken(const QString& value);
    const QString& token_id() const { return m_token_id; }
    void setToken_id(const QString& value);
    const QString& userName() const { return m_userName; }
    void setUserName(const QString& value);
    const QString& countryCode() const { return m_countryCode; }
    void setCountryCode(const QString& value);
    const QString& tel() const { return m_tel; }
    void setTel(const QString& value);
    const QString& email() const { return m_email; }
    void setEmail(const QString& value);
    bool isCelluar() const { return m_isCelluar; }
    void setIsCelluar(bool value); // "2222" on, "1111" off under "isCellularDown"

    // Plain fields.
    const QString& integral() const { return m_integral; }
    void setIntegral(const QString& v) { m_integral = v; }
    const QString& head_portrait() const { return m_head_portrait; }
    void setHead_portrait(const QString& v) { m_head_portrait = v; }
    bool isVip() const { return m_isVip; }
    void setIsVip(bool v) { m_isVip = v; }
    qint64 vipType() const { return m_vipType; }
    void setVipType(qint64 v) { m_vipType = v; }
    const QString& vipInfo() const { return m_vipInfo; }
    void setVipInfo(const QString& v) { m_vipInfo = v; }
    const QString& vipTime() const { return m_vipTime; }
    void setVipTime(const QString& v) { m_vipTime = v; }
    const QString& shareURL() const { return m_shareURL; }
    void setShareURL(const QString& v) { m_shareURL = v; }
    const QString& shareSucCount() const { return m_shareSucCount; }
    void setShareSucCount(const QString& v) { m_shareSucCount = v; }
    const QString& shareTotalCount() const { return m_shareTotalCount; }
    void setShareTotalCount(const QString& v) { m_shareTotalCount = v; }
    quint64 followCount() const { return m_followCount; }
    void setFollowCount(quint64 v) { m_followCount = v; }
    quint64 collectCount() const { return m_collectCount; }
    void setCollectCount(quint64 v) { m_collectCount = v; }
    quint64 uploadMediaCount() const { return m_uploadMediaCount; }
    void setUploadMediaCount(quint64 v) { m_uploadMediaCount = v; }

private:
    QString m_token;
    QString m_token_id;
    QString m_userName = QStringLiteral("");
    QString m_integral = QStringLiteral("");
    QString m_head_portrait = QStringLiteral("");
    QString m_email = QStringLiteral("");
    bool m_isVip = true;
    qint64 m_vipType = 0;
    QString m_tel = QStringLiteral("");
    QString m_countryCode;
    QString m_vipInfo = QStringLiteral("");
    QString m_vipTime;
    bool m_isCelluar = true;
    QString m_shareURL = QStringLiteral("");
    QString m_shareSucCount = QStringLiteral("0");
    QString m_shareTotalCount = QStringLiteral("0");
    quint64 m_followCount = 0;
    quint64 m_collectCount = 0;
    quint64 m_uploadMediaCount = 0;
};

using UserModelPtr = std::shared_ptr<UserModel>;

} // namespace model
