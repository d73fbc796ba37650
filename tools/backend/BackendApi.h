// The backend's operations: answers every API path from the demo catalogue (JSON files in
// tools/backend/data) and keeps the state the client expects across requests: login tokens,
// favourites, history, follows, likes, comments, profile changes. Thread-safe.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace backend {

struct ApiCall {
    QString path;
    QJsonObject params;
    QString token;
    QString tokenId;
    QByteArray uploadBytes; // the "pic" part of an upload
};

struct ApiReply {
    int code = 200;
    QString msg = QStringLiteral("成功");
    QJsonValue data = QJsonValue(QJsonValue::Undefined); // encrypted into "response_key"
};

class BackendApi {
public:
    // The SMS code that binds a phone number (no SMS is ever sent).
    static constexpr const char* kDemoCaptcha = "2580";

    struct Signing {
        QString playKey;
        QString playData;
    };
    BackendApi(const QString& dataDir, Signing signing);

    // `base` is the server's own base URL, substituted for "{base}" in catalogue texts.
    ApiReply handle(const ApiCall& call, const QString& base);
    bool knowsPath(const QString& path) const;
    // What the play-key operation hands out: the text appended to playlist URLs and the referer
    // media requests must carry (empty: none required).
    void setPlayAccess(const QString& keyText, const QString& referer);

    // The id of the signed-in user for a token pair, empty when unknown.
    QString userFor(const QString& token, const QString& tokenId) const;
    int titleCount() const;

    // The successful invitations every user has for exchanges (12 unless a test sets another);
    // setting it resets the counts of the users already known too.
    void setInvitations(int count);
    // The bytes of a picture uploaded to `path` ("/static/upload/…"), empty when none.
    QByteArray uploadedPicture(const QString& path) const;
    // Every user that device login creates starts with the demo lists of user_lists.json. Tests
    // replace them: the watch history by the titles it lists (newest first, each at its demo
    // position or half way through its first episode), the favourites by reply key ("1"–"4"
    // title ids, filed by their kind when answered; "5" topic ids).
    void setHistory(const QString& userId, const QStringList& vodIds);
    void setFavourites(const QString& userId, const QJsonObject& idsByKey);

    // Keeps what users did (sign-ins, favourites, history, follows, likes, comments, phone
    // bindings, profiles and their pictures) in `path`: read now when it exists, written anew
    // (atomically, readable only by the owner) after every request that changed it. A file that
    // cannot be read back is set aside as "<path>.damaged" and the backend starts empty. Returns
    // false when the file was set aside.
    bool setStateFile(const QString& path);

private:
    // handle() without the lock and the save.
    ApiReply answer(const ApiCall& call, const QString& base);
    // The state setStateFile() keeps, and reading it back (false: not a state file). Under
    // m_mutex.
    QJsonObject savedState() const;
    bool restoreState(const QJsonObject& saved);
    void saveStateIfChanged();

    struct UserState {
        QString name;
        QString pic;
        QString mobile;
        QString countryCode;
        std::map<QString, QString> favourites;      // collect_id -> vod_id
        std::map<QString, QString> topicFavourites; // collect_id -> zt_id
        std::vector<QJsonObject> history;           // newest first, "{base}" in addresses
        std::map<QString, QString> follows;         // follow_id -> user_id
        std::map<QString, QString> likes;           // zan_id -> user_id
        bool device = false;  // signed in from a device: owns generated uploads
        int invitations = -1; // -1: the default count
        bool seeded = false;  // the demo exchange records and feedback history were added
        QJsonArray orders;    // exchange records, newest first
        QJsonArray feedbacks; // feedback reports, newest first
    };

    // The exchange centre, the picture upload and the feedback operations; nullopt for any
    // other path. Runs under m_mutex.
    std::optional<ApiReply> userCentre(const ApiCall& call, const QString& user,
                                       const QJsonObject& config, const QString& base);
    void seedUserCentre(UserState& state, const QString& base);
    int invitationsOf(const UserState& state) const;

    QJsonObject listItem(const QJsonObject& title, const QString& base) const;
    QJsonObject playItem(const QJsonObject& title, const QString& base) const;
    QJsonArray titlesWhere(const std::function<bool(const QJsonObject&)>& keep,
                           const QString& base) const;
    QJsonObject titleById(const QString& vodId) const;
    // A profile as `viewer` sees it: counts from the follows and likes of every user, and the
    // titles of page `pageNo` (from 1) of the user's uploads, at most `limit` of them.
    QJsonObject userCard(const QString& userId, const QString& viewer, const QString& base,
                         int pageNo = 1, int limit = 30) const;
    // The titles `userId` uploaded (raw records): catalogue titles carrying the user's id, the
    // demo uploads of uploads.json, and for a device user the uploads made at its first login.
    QJsonArray uploadsOf(const QString& userId) const;
    // A device user's generated upload `vodId`, empty when the id is not one.
    QJsonObject deviceUpload(const QString& vodId) const;
    // The demo users' follows and the fans made up for the user with "fan_count".
    void seedPeople();
    // Follows, fans, likes, profiles and pages of other users; nullopt for other paths.
    std::optional<ApiReply> people(const ApiCall& call, const QString& user, const QString& base);
    // A history entry for a title at a position ("{base}" in its play address).
    QJsonObject historyEntry(const QString& vodId, int episode, qint64 nowMs, qint64 totalMs);
    void seedDemoLists(UserState& state);
    void fillHistory(UserState& state, const QStringList& vodIds);
    void fillFavourites(UserState& state, const QJsonObject& idsByKey);
    // The titles of the home section with `showId` (and pid `showPid` when given).
    QJsonArray popularTitles(const QString& showId, const QString& showPid,
                             const QString& base) const;
    QString nextId();
    static QJsonValue withBase(const QJsonValue& value, const QString& base);
    static QStringList idsOf(const QJsonValue& idsText);

    mutable std::mutex m_mutex;
    Signing m_signing;
    QJsonArray m_titles;
    QJsonArray m_columns;
    QJsonObject m_sections; // demo home sections by column id (sections.json)
    QJsonArray sectionsOf(const QString& pid, const QString& order, const QString& base) const;
    // The titles of a topic ("vod_ids" "*" means the whole catalogue).
    QJsonArray topicTitles(const QJsonObject& topic, const QString& base) const;
    // The topics tab's groups, newest first for order "2", hot first for "1".
    QJsonArray topicGroups(const QString& order, const QString& base) const;
    QJsonObject sectionItem(const QJsonObject& entry, bool horizontal, const QString& base) const;
    // Search results in the order an "order_val" of the search orders asks for.
    static QJsonArray searchOrdered(const QJsonArray& titles, const QString& order);
    // What a search that found nothing offers: "cData" (a horizontal section) and "zData".
    QJsonObject searchRecommendations(const QString& base) const;
    QJsonArray m_topics;
    QJsonArray m_users;
    QJsonArray m_demoUploads; // demo uploads that are not in the catalogue's lists (uploads.json)
    QJsonArray m_comments;
    QJsonArray m_userComments; // the comments users added, newest first (kept in the state file)
    QJsonObject m_config;
    QJsonObject m_userLists;              // the demo lists every new user starts with
    std::map<QString, QString> m_tokens;  // token -> user id
    std::map<QString, UserState> m_state; // user id -> state
    std::map<QString, int> m_deviceUsers; // device key -> user number
    int m_nextUser = 10001;
    int m_nextId = 90001;
    int m_invitations = 12;
    std::map<QString, QByteArray> m_uploads; // path -> bytes
    QString m_playKey;
    QString m_playReferer;
    QString m_stateFile;     // empty: nothing is kept
    QByteArray m_savedState; // what the state file holds now
};

} // namespace backend
