// The backend's state file: what users did, kept from one run of the demo backend to the next.
#include "BackendApi.h"

#include "kit/core/AtomicFile.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdio>

namespace backend {

namespace {

// The file is ours, but a person may edit or damage it: everything read back is bounded.
constexpr qint64 kMaxStateBytes = 64 * 1024 * 1024;
// A count over one of these limits gets the whole file refused, not cut short; a count equal to
// its limit still passes.
constexpr qsizetype kMaxEntries = 100'000; // users, tokens, devices, comments, uploads
constexpr qsizetype kMaxPerUser = 10'000;  // each list of one user
// Limits the decoded picture; restoreState turns it into a base64 length before comparing.
constexpr qsizetype kMaxUploadBytes = 16 * 1024 * 1024;

QJsonObject mapToJson(const std::map<QString, QString>& map) {
    QJsonObject out;
    for (const auto& [key, value] : map)
        out.insert(key, value);
    return out;
}

// False when `value` is not an object of texts or holds more than `limit` of them.
bool mapFromJson(const QJsonValue& value, qsizetype limit, std::map<QString, QString>& out) {
    // A missing key passes and leaves `out` empty, but an explicit null is refused, being neither
    // an object nor undefined.
    if (!value.isObject() && !value.isUndefined())
        return false;
    const QJsonObject o = value.toObject();
    if (o.size() > limit)
        return false;
    // Entries ahead of a bad one are already in `out` when this returns false, so callers pass a
    // local map they drop on failure.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString())
            return false;
        out[it.key()] = it.value().toString();
    }
    return true;
}

// A missing key gives an empty array; null or any other type is refused. `out` is filled before
// its size is tested, so it must not be used after false.
bool boundedArray(const QJsonValue& value, qsizetype limit, QJsonArray& out) {
    if (!value.isArray() && !value.isUndefined())
        return false;
    out = value.toArray();
    return out.size() <= limit;
}

} // namespace

// Takes no lock, so the caller has to hold m_mutex, as setStateFile does. Both the file and the
// change test in saveStateIfChanged come from this object: a field added here must also be read in
// restoreState, or it is lost at the next start.
QJsonObject BackendApi::savedState() const {
    QJsonObject users;
    // Keyed by path, so a picture shown by two users is stored once. The match is on the end of
    // `pic` because the upload operation hands out the base URL followed by the path.
    QJsonObject uploads;
    for (const auto& [id, s] : m_state) {
        QJsonArray history;
        for (const QJsonObject& h : s.history)
            history.append(h);
        users.insert(id, QJsonObject{{"name", s.name},
                                     {"pic", s.pic},
                                     {"mobile", s.mobile},
                                     {"country_code", s.countryCode},
                                     {"favourites", mapToJson(s.favourites)},
                                     {"topic_favourites", mapToJson(s.topicFavourites)},
                                     {"history", history},
                                     {"follows", mapToJson(s.follows)},
                                     {"likes", mapToJson(s.likes)},
                                     {"device", s.device},
                                     {"invitations", s.invitations},
                                     {"seeded", s.seeded},
                                     {"orders", s.orders},
                                     {"feedbacks", s.feedbacks}});
        // Of the pictures uploaded, only those a profile still shows are worth keeping.
        for (const auto& [path, bytes] : m_uploads)
            if (!s.pic.isEmpty() && s.pic.endsWith(path))
                uploads.insert(path, QString::fromLatin1(bytes.toBase64()));
    }
    QJsonObject devices;
    for (const auto& [key, number] : m_deviceUsers)
        devices.insert(key, number);
    return QJsonObject{{"version", 1},
                       {"next_user", m_nextUser},
                       {"next_id", m_nextId},
                       {"tokens", mapToJson(m_tokens)},
                       {"device_users", devices},
                       {"users", users},
                       {"comments", m_userComments},
                       {"uploads", uploads}};
}

// Reads everything into locals and moves it into the members only after the last check, so a false
// return leaves the backend as it was. Comments go in front of m_comments, so a second successful
// call would add them again.
bool BackendApi::restoreState(const QJsonObject& saved) {
    if (saved.value(QLatin1String("version")).toInt() != 1)
        return false;
    std::map<QString, QString> tokens;
    if (!mapFromJson(saved.value(QLatin1String("tokens")), kMaxEntries, tokens))
        return false;
    const QJsonObject devices = saved.value(QLatin1String("device_users")).toObject();
    const QJsonObject users = saved.value(QLatin1String("users")).toObject();
    const QJsonObject uploads = saved.value(QLatin1String("uploads")).toObject();
    QJsonArray comments;
    if (devices.size() > kMaxEntries || users.size() > kMaxEntries ||
        uploads.size() > kMaxEntries ||
        !boundedArray(saved.value(QLatin1String("comments")), kMaxEntries, comments))
        return false;

    std::map<QString, int> deviceUsers;
    // Ends past every number known here: with m_nextUser at 1, a saved next_user of 5 and a device
    // holding 7, the result is 8.
    int nextUser = std::max(m_nextUser, saved.value(QLatin1String("next_user")).toInt());
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        // Text and fractions also come out as -1, so the one test below refuses them along with
        // negative numbers.
        const int number = it.value().toInt(-1);
        if (number < 0)
            return false;
        deviceUsers[it.key()] = number;
        nextUser = std::max(nextUser, number + 1);
    }
    std::map<QString, UserState> state;
    for (auto it = users.begin(); it != users.end(); ++it) {
        const QJsonObject u = it.value().toObject();
        UserState s;
        s.name = u.value(QLatin1String("name")).toString();
        s.pic = u.value(QLatin1String("pic")).toString();
        s.mobile = u.value(QLatin1String("mobile")).toString();
        s.countryCode = u.value(QLatin1String("country_code")).toString();
        s.device = u.value(QLatin1String("device")).toBool();
        // A missing count becomes -1, which invitationsOf reads as "use the shared count"; 0 would
        // mean the user has none left.
        s.invitations = u.value(QLatin1String("invitations")).toInt(-1);
        s.seeded = u.value(QLatin1String("seeded")).toBool();
        QJsonArray history;
        if (!it.value().isObject() ||
            !mapFromJson(u.value(QLatin1String("favourites")), kMaxPerUser, s.favourites) ||
            !mapFromJson(u.value(QLatin1String("topic_favourites")), kMaxPerUser,
                         s.topicFavourites) ||
            !mapFromJson(u.value(QLatin1String("follows")), kMaxPerUser, s.follows) ||
            !mapFromJson(u.value(QLatin1String("likes")), kMaxPerUser, s.likes) ||
            !boundedArray(u.value(QLatin1String("history")), kMaxPerUser, history) ||
            !boundedArray(u.value(QLatin1String("orders")), kMaxPerUser, s.orders) ||
            !boundedArray(u.value(QLatin1String("feedbacks")), kMaxPerUser, s.feedbacks))
            return false;
        for (const QJsonValue& h : history)
            s.history.push_back(h.toObject());
        state[it.key()] = std::move(s);
    }
    std::map<QString, QByteArray> pictures;
    for (auto it = uploads.begin(); it != uploads.end(); ++it) {
        // The length is tested before decoding. 16777216 / 3 is 5592405, and times 4 plus 4 that
        // gives 22369624, exactly the padded base64 length of a picture of the full 16 MiB.
        const QString encoded = it.value().toString();
        if (!it.key().startsWith(QLatin1String("/static/upload/")) ||
            encoded.size() > kMaxUploadBytes / 3 * 4 + 4)
            return false;
        pictures[it.key()] = QByteArray::fromBase64(encoded.toLatin1());
    }

    m_tokens = std::move(tokens);
    m_deviceUsers = std::move(deviceUsers);
    m_state = std::move(state);
    m_uploads = std::move(pictures);
    m_nextUser = nextUser;
    // The counter never moves back, so ids handed out in an earlier run are not given out again.
    m_nextId = std::max(m_nextId, saved.value(QLatin1String("next_id")).toInt());
    m_userComments = comments;
    // Users' comments come before the catalogue's, newest first, as when they were added.
    for (qsizetype i = comments.size() - 1; i >= 0; --i)
        m_comments.prepend(comments.at(i));
    return true;
}

// False means that an existing file could not be used. m_stateFile stays set even then, so later
// saves go to the same path.
bool BackendApi::setStateFile(const QString& path) {
    std::lock_guard lock(m_mutex);
    m_stateFile = path;
    QFile file(path);
    if (!file.exists()) {
        // Written at the first change: the folder it goes in may not be made yet.
        m_savedState = QJsonDocument(savedState()).toJson(QJsonDocument::Compact);
        return true;
    }
    bool good = false;
    // The size test comes first so that an oversized file is not loaded at all. An empty file
    // fails in the parser and counts as damaged.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxStateBytes) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxStateBytes), &error);
        good =
            error.error == QJsonParseError::NoError && doc.isObject() && restoreState(doc.object());
    }
    file.close();
    if (good) {
        // The baseline is the state written out again, not the bytes read; otherwise mere spacing
        // in a hand-edited file would look like a change.
        m_savedState = QJsonDocument(savedState()).toJson(QJsonDocument::Compact);
        return true;
    }
    // Kept for a look, never silently overwritten; the backend goes on with a fresh state.
    const QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    QFile::rename(path, aside);
    std::fprintf(stderr, "velmora-backend: the state file %s cannot be read; set aside as %s\n",
                 qPrintable(path), qPrintable(aside));
    m_savedState = QJsonDocument(savedState()).toJson(QJsonDocument::Compact);
    return false;
}

void BackendApi::saveStateIfChanged() {
    if (m_stateFile.isEmpty())
        return;
    // QJsonObject keeps its keys sorted, so an unchanged state gives the same bytes and causes no
    // write.
    const QByteArray bytes = QJsonDocument(savedState()).toJson(QJsonDocument::Compact);
    if (bytes == m_savedState)
        return;
    QString error;
    // The baseline moves only after a successful write; after a failure the bytes still differ, so
    // the next call tries again.
    if (kit::writeFileAtomically(m_stateFile, bytes, &error, 0600))
        m_savedState = bytes;
    else
        std::fprintf(stderr, "velmora-backend: cannot write the state file %s: %s\n",
                     qPrintable(m_stateFile), qPrintable(error));
}

} // namespace backend
