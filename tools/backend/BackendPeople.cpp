// The backend's people: profiles with counts that follow the follows and likes of every user,
// uploads paged from page 1, follows lists, fans paged from page 0, follow and like records.
#include "BackendApi.h"

#include "ApiReplies.h"

#include <algorithm>

namespace backend {

namespace {

// Device users sign in from 10001 on; each starts with this many uploads of its own.
constexpr int kFirstDeviceUser = 10001;
constexpr int kDeviceUploads = 35;
// The made-up fans of a demo user have ids from here on.
constexpr int kFirstFan = 30001;
constexpr qint64 kMaxPageSize = 100;

// A page of `all`: `pageNo` counted from `firstPage`, `limit` entries (1 to 100).
QJsonArray pageOf(const QJsonArray& all, const QString& pageText, const QString& limitText,
                  int firstPage, int defaultLimit) {
    bool good = false;
    qint64 pageNo = pageText.toLongLong(&good);
    if (!good || pageNo < firstPage)
        pageNo = firstPage;
    qint64 size = limitText.toLongLong(&good);
    if (!good || size < 1)
        size = defaultLimit;
    size = std::min(size, kMaxPageSize);
    // Bounded so that no page number can overflow the first index.
    const qint64 first = std::min<qint64>(pageNo - firstPage, all.size()) * size;
    QJsonArray out;
    for (qint64 i = first; i < all.size() && i < first + size; ++i)
        out.append(all.at(i));
    return out;
}

bool isDeviceUserId(qint64 uid) {
    return uid >= kFirstDeviceUser && uid < 20000;
}

} // namespace

void BackendApi::seedPeople() {
    for (const QJsonValue& u : m_users) {
        const QJsonObject user = u.toObject();
        const QString uid = user.value(QLatin1String("user_id")).toString();
        UserState& state = m_state[uid];
        state.name = user.value(QLatin1String("username")).toString();
        for (const QJsonValue& target : user.value(QLatin1String("follows")).toArray())
            state.follows[nextId()] = target.toString();
        const int fans = user.value(QLatin1String("fan_count")).toInt();
        for (int i = 0; i < fans; ++i) {
            const QString fan = QString::number(kFirstFan + i);
            UserState& fanState = m_state[fan];
            fanState.name = QStringLiteral("影迷%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            fanState.follows[nextId()] = uid;
        }
    }
}

QJsonObject BackendApi::deviceUpload(const QString& vodId) const {
    bool good = false;
    const qint64 id = vodId.toLongLong(&good);
    const qint64 owner = id / 100;
    const int number = static_cast<int>(id % 100);
    if (!good || m_titles.isEmpty() || !isDeviceUserId(owner) || number < 1 ||
        number > kDeviceUploads)
        return {};
    const auto it = m_state.find(QString::number(owner));
    if (it == m_state.end() || !it->second.device)
        return {};
    QJsonObject title = m_titles.at((number - 1) % m_titles.size()).toObject();
    title.insert(QStringLiteral("vod_id"), vodId);
    title.insert(QStringLiteral("vod_name"), QStringLiteral("随手拍 第%1期").arg(number));
    title.insert(QStringLiteral("vod_pic"),
                 QStringLiteral("{base}/static/cover/%1.png").arg(vodId));
    title.insert(QStringLiteral("episodes"), 1);
    title.insert(QStringLiteral("user_id"), QString::number(owner));
    return title;
}

QJsonArray BackendApi::uploadsOf(const QString& userId) const {
    QJsonArray out;
    for (const QJsonArray* list : {&m_titles, &m_demoUploads})
        for (const QJsonValue& t : *list)
            if (t.toObject().value(QLatin1String("user_id")).toString() == userId)
                out.append(t);
    const auto it = m_state.find(userId);
    if (it != m_state.end() && it->second.device)
        for (int n = 1; n <= kDeviceUploads; ++n)
            out.append(deviceUpload(QString::number(userId.toLongLong() * 100 + n)));
    return out;
}

QJsonObject BackendApi::userCard(const QString& userId, const QString& viewer, const QString& base,
                                 int pageNo, int limit) const {
    QJsonObject card;
    qint64 zanBase = 0;
    for (const QJsonValue& u : m_users)
        if (u.toObject().value(QLatin1String("user_id")).toString() == userId) {
            card = withBase(u, base).toObject();
            zanBase = card.value(QLatin1String("zan_num")).toString().toLongLong();
        }
    const auto own = m_state.find(userId);
    if (card.isEmpty()) {
        // A user who chose no avatar shows one of its own, so that people tell apart.
        const QString pic = own != m_state.end() && !own->second.pic.isEmpty()
                                ? withBase(own->second.pic, base).toString()
                                : base + QStringLiteral("/static/avatar/u%1.png").arg(userId);
        card = QJsonObject{
            {"user_id", userId},
            {"user_type", 1},
            {"username", own != m_state.end() ? own->second.name : QStringLiteral("游客")},
            {"pic", pic}};
    } else if (own != m_state.end() && !own->second.name.isEmpty())
        card.insert(QStringLiteral("username"), own->second.name);
    card.remove(QStringLiteral("follows"));
    card.remove(QStringLiteral("fan_count"));

    qint64 fans = 0;
    qint64 likes = 0;
    for (const auto& [uid, state] : m_state) {
        for (const auto& [id, target] : state.follows)
            fans += target == userId ? 1 : 0;
        for (const auto& [id, target] : state.likes)
            likes += target == userId ? 1 : 0;
    }
    const qint64 follows = own != m_state.end() ? qint64(own->second.follows.size()) : 0;
    card.insert(QStringLiteral("zan_num"), QString::number(zanBase + likes));
    card.insert(QStringLiteral("follow_num"), QString::number(follows));
    card.insert(QStringLiteral("fans_num"), QString::number(fans));

    card.insert(QStringLiteral("is_follow"), 0);
    card.insert(QStringLiteral("follow_id"), QString());
    card.insert(QStringLiteral("is_zan"), 0);
    card.insert(QStringLiteral("zan_id"), QString());
    const auto it = m_state.find(viewer);
    if (it != m_state.end()) {
        for (const auto& [id, target] : it->second.follows)
            if (target == userId) {
                card.insert(QStringLiteral("is_follow"), 1);
                card.insert(QStringLiteral("follow_id"), id);
            }
        for (const auto& [id, target] : it->second.likes)
            if (target == userId) {
                card.insert(QStringLiteral("is_zan"), 1);
                card.insert(QStringLiteral("zan_id"), id);
            }
    }
    const QJsonArray all = uploadsOf(userId);
    QJsonArray list;
    for (const QJsonValue& t :
         pageOf(all, QString::number(pageNo), QString::number(limit), 1, limit))
        list.append(listItem(t.toObject(), base));
    card.insert(QStringLiteral("list"), list);
    card.insert(QStringLiteral("total"), QString::number(all.size()));
    return card;
}

std::optional<ApiReply> BackendApi::people(const ApiCall& call, const QString& user,
                                           const QString& base) {
    const QString& path = call.path;
    const QJsonObject& p = call.params;
    if (path == QLatin1String("/App/UserInfo/myPopup"))
        return ok(userCard(text(p, "user_id"), user, base, 1, 3));
    if (path == QLatin1String("/App/UserInfo/myInfo")) {
        bool good = false;
        int pageNo = text(p, "page").toInt(&good);
        if (!good || pageNo < 1)
            pageNo = 1;
        int limit = text(p, "limit").toInt(&good);
        if (!good || limit < 1)
            limit = 30;
        return ok(userCard(text(p, "user_id"), user, base, pageNo,
                           static_cast<int>(std::min<qint64>(limit, kMaxPageSize))));
    }
    if (path == QLatin1String("/App/UserInfo/myFollowList") ||
        path == QLatin1String("/App/UserInfo/myFansList")) {
        const QString owner = text(p, "user_id");
        auto row = [&](const QString& followId, const QString& uid) {
            const QJsonObject card = userCard(uid, user, base, 1, 0);
            return QJsonObject{{"follow_id", followId},
                               {"user_id", uid},
                               {"username", card.value(QLatin1String("username"))},
                               {"pic", card.value(QLatin1String("pic"))},
                               {"user_type", card.value(QLatin1String("user_type"))}};
        };
        QJsonArray list;
        if (path.endsWith(QLatin1String("myFollowList"))) {
            const auto it = m_state.find(owner);
            if (it != m_state.end())
                for (const auto& [id, target] : it->second.follows)
                    list.append(row(id, target));
            return ok(QJsonObject{{"list", list}});
        }
        for (const auto& [uid, state] : m_state)
            for (const auto& [id, target] : state.follows)
                if (target == owner)
                    list.append(row(id, uid));
        // The fans list counts its pages from 0.
        return ok(QJsonObject{{"list", pageOf(list, text(p, "page"), text(p, "limit"), 0, 100)}});
    }
    if (path == QLatin1String("/App/UserInfo/addFollow") ||
        path == QLatin1String("/App/UserInfo/addZan")) {
        if (user.isEmpty())
            return fail(401, QStringLiteral("请先登录"));
        UserState& s = m_state[user];
        const bool follow = path.endsWith(QLatin1String("addFollow"));
        auto& records = follow ? s.follows : s.likes;
        for (const auto& [id, target] : records)
            if (target == text(p, "user_id"))
                return fail(400, follow ? QStringLiteral("已关注") : QStringLiteral("已点赞"));
        const QString id = nextId();
        records[id] = text(p, "user_id");
        return ok(QJsonObject{{follow ? "follow_id" : "zan_id", id}});
    }
    if (path == QLatin1String("/App/UserInfo/cancelFollow") ||
        path == QLatin1String("/App/UserInfo/cancelZan")) {
        if (user.isEmpty())
            return fail(401, QStringLiteral("请先登录"));
        UserState& s = m_state[user];
        const bool follow = path.endsWith(QLatin1String("cancelFollow"));
        auto& records = follow ? s.follows : s.likes;
        if (records.erase(text(p, follow ? "follow_id" : "zan_id")) == 0)
            return fail(400, QStringLiteral("记录不存在"));
        return ok(QJsonValue(QJsonValue::Undefined));
    }
    return std::nullopt;
}

} // namespace backend
