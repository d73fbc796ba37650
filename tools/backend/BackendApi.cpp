// The backend's answers, operation by operation.
#include "BackendApi.h"

#include "ApiReplies.h"

#include "net/QZMD5.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace backend {

namespace {

// The demo media titles tools/media/make_demo_media.sh makes (demo01 … demo06).
constexpr int kDemoMediaCount = 6;

QJsonValue readJson(const QString& dir, const char* name) {
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

int intParam(const QJsonObject& o, const char* key, int def) {
    bool good = false;
    const int v = text(o, key).toInt(&good);
    return good && v > 0 ? v : def;
}

// The most items one page answers, whatever limit the request asks for.
constexpr qint64 kMaxPageSize = 100;
// The play screen reads its comments 500 at a time.
constexpr qint64 kMaxCommentPageSize = 500;

QJsonArray page(const QJsonArray& all, int pageNo, int limit, qint64 maxSize = kMaxPageSize) {
    // In 64 bits with the size bounded, so that no page number or limit can overflow.
    const qint64 size = std::clamp<qint64>(limit, 1, maxSize);
    const qint64 first = (std::max<qint64>(pageNo, 1) - 1) * size;
    QJsonArray out;
    for (qint64 i = first; i < all.size() && i < first + size; ++i)
        out.append(all.at(i));
    return out;
}

} // namespace

BackendApi::BackendApi(const QString& dataDir, Signing signing) : m_signing(std::move(signing)) {
    m_titles = readJson(dataDir, "titles.json").toArray();
    m_columns = readJson(dataDir, "columns.json").toArray();
    m_topics = readJson(dataDir, "topics.json").toArray();
    m_users = readJson(dataDir, "users.json").toArray();
    m_comments = readJson(dataDir, "comments.json").toArray();
    // A title may ask for a long run of plain comments (more than one page of the play screen).
    for (const QJsonValue& t : m_titles) {
        const QJsonObject title = t.toObject();
        const int count = title.value(QLatin1String("generated_comments")).toInt();
        const QString vod = title.value(QLatin1String("vod_id")).toString();
        for (int i = 1; i <= count; ++i)
            m_comments.append(QJsonObject{
                {"id", QStringLiteral("9%1%2").arg(vod).arg(i, 4, 10, QLatin1Char('0'))},
                {"vod_id", vod},
                {"user_id", QStringLiteral("2000%1").arg(i % 3 + 1)},
                {"user_type", 1},
                {"username", QStringLiteral("观众%1").arg(i)},
                {"pic", QStringLiteral("{base}/static/avatar/%1.png").arg(i % 3 + 1)},
                {"vod_comment", QStringLiteral("第%1条评论").arg(i)},
                {"is_vip", i % 7 == 0 ? 2 : 0},
                {"add_time",
                 QStringLiteral("2026-11-%1 20:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))}});
    }
    m_config = readJson(dataDir, "config.json").toObject();
    m_sections = readJson(dataDir, "sections.json").toObject();
    m_demoUploads = readJson(dataDir, "uploads.json").toArray();
    seedPeople();
    m_userLists = readJson(dataDir, "user_lists.json").toObject();
}

QJsonObject BackendApi::historyEntry(const QString& vodId, int episode, qint64 nowMs,
                                     qint64 totalMs) {
    const QJsonObject title = titleById(vodId);
    const QJsonArray urls =
        playItem(title, QStringLiteral("{base}")).value(QLatin1String("vod_urlArr")).toArray();
    const QJsonObject url =
        urls.at(std::clamp<qsizetype>(episode - 1, 0, std::max<qsizetype>(0, urls.size() - 1)))
            .toObject();
    return QJsonObject{{"id", nextId()},
                       {"vod_id", vodId},
                       {"vod_name", title.value(QLatin1String("vod_name"))},
                       {"vod_pic", title.value(QLatin1String("vod_pic"))},
                       {"play_title", url.value(QLatin1String("vod_key"))},
                       {"play_url", url.value(QLatin1String("vod_play"))},
                       {"totaltime", totalMs},
                       {"nowtime", nowMs},
                       {"play_degree", totalMs > 0
                                           ? QStringLiteral("%1%").arg(nowMs * 100 / totalMs)
                                           : QStringLiteral("0%")}};
}

void BackendApi::fillHistory(UserState& state, const QStringList& vodIds) {
    std::map<QString, QJsonObject> demo;
    for (const QJsonValue& v : m_userLists.value(QLatin1String("history")).toArray())
        demo[v.toObject().value(QLatin1String("vod_id")).toString()] = v.toObject();
    state.history.clear();
    for (const QString& vod : vodIds) {
        if (titleById(vod).isEmpty())
            continue;
        const auto it = demo.find(vod);
        const QJsonObject d = it != demo.end() ? it->second : QJsonObject();
        const qint64 total = d.value(QLatin1String("totaltime")).toInteger(2'400'000);
        const qint64 now = d.value(QLatin1String("nowtime")).toInteger(total / 2);
        state.history.push_back(
            historyEntry(vod, d.value(QLatin1String("episode")).toInt(1), now, total));
    }
}

void BackendApi::fillFavourites(UserState& state, const QJsonObject& idsByKey) {
    state.favourites.clear();
    state.topicFavourites.clear();
    for (auto it = idsByKey.begin(); it != idsByKey.end(); ++it)
        for (const QJsonValue& id : it.value().toArray()) {
            if (it.key() == QLatin1String("5"))
                state.topicFavourites[nextId()] = id.toString();
            else
                state.favourites[nextId()] = id.toString();
        }
}

void BackendApi::seedDemoLists(UserState& state) {
    QStringList history;
    for (const QJsonValue& v : m_userLists.value(QLatin1String("history")).toArray())
        history << v.toObject().value(QLatin1String("vod_id")).toString();
    fillHistory(state, history);
    fillFavourites(state, m_userLists.value(QLatin1String("favourites")).toObject());
}

void BackendApi::setHistory(const QString& userId, const QStringList& vodIds) {
    std::lock_guard lock(m_mutex);
    fillHistory(m_state[userId], vodIds);
}

void BackendApi::setFavourites(const QString& userId, const QJsonObject& idsByKey) {
    std::lock_guard lock(m_mutex);
    fillFavourites(m_state[userId], idsByKey);
}

QJsonArray BackendApi::popularTitles(const QString& showId, const QString& showPid,
                                     const QString& base) const {
    QJsonArray list;
    for (auto column = m_sections.begin(); column != m_sections.end(); ++column)
        for (const QJsonValue& v : column.value().toArray()) {
            const QJsonObject section = v.toObject();
            if (showId.isEmpty() || section.value(QLatin1String("show_id")).toString() != showId ||
                (!showPid.isEmpty() && section.value(QLatin1String("pid")).toString() != showPid))
                continue;
            // The section's full list when it has one, else what the home page shows of it.
            QStringList ids;
            for (const QJsonValue& id : section.value(QLatin1String("more")).toArray())
                ids << id.toString();
            if (ids.isEmpty())
                for (const QJsonValue& e : section.value(QLatin1String("list")).toArray())
                    ids << e.toObject().value(QLatin1String("vod_id")).toString();
            for (const QString& id : ids)
                if (const QJsonObject t = titleById(id); !t.isEmpty())
                    list.append(listItem(t, base));
            return list;
        }
    return list;
}

QJsonObject BackendApi::sectionItem(const QJsonObject& entry, bool horizontal,
                                    const QString& base) const {
    const QString id = entry.value(QLatin1String("vod_id")).toString();
    QJsonObject item = listItem(titleById(id), base);
    // The entry may change what a title shows (a rating of 0 or none) for this section only.
    for (auto it = entry.begin(); it != entry.end(); ++it)
        item.insert(it.key(), it.value());
    if (item.contains(QLatin1String("vod_scroe")))
        item.insert(QStringLiteral("vod_dozozi_score"), item.value(QLatin1String("vod_scroe")));
    // Cards show a landscape picture of their own.
    if (horizontal)
        item.insert(QStringLiteral("c_pic"), base + QStringLiteral("/static/card/%1.png").arg(id));
    return item;
}

QJsonArray BackendApi::topicTitles(const QJsonObject& topic, const QString& base) const {
    const QJsonValue ids = topic.value(QLatin1String("vod_ids"));
    const bool all = ids.toString() == QLatin1String("*");
    const QStringList list = ids.toVariant().toStringList();
    return titlesWhere(
        [&](const QJsonObject& t) {
            return all || list.contains(t.value(QLatin1String("vod_id")).toString());
        },
        base);
}

QJsonArray BackendApi::topicGroups(const QString& order, const QString& base) const {
    QJsonArray groups;
    const QJsonArray demo = m_config.value(QLatin1String("topic_groups")).toArray();
    for (const QJsonValue& g : demo) {
        const QJsonObject group = g.toObject();
        QJsonArray list;
        for (const QJsonValue& id : group.value(QLatin1String("topics")).toArray())
            for (const QJsonValue& z : m_topics) {
                const QJsonObject topic = withBase(z, base).toObject();
                const QString ztId = topic.value(QLatin1String("zt_id")).toString();
                if (ztId != id.toString())
                    continue;
                list.append(
                    QJsonObject{{"id", ztId},
                                {"zt_title", topic.value(QLatin1String("zt_title"))},
                                {"zt_pic", topic.value(QLatin1String("zt_pic"))},
                                {"zt_content", topic.value(QLatin1String("zt_detail"))},
                                {"zt_num", QString::number(topicTitles(topic, base).size())},
                                {"tag", ztId}});
            }
        groups.append(QJsonObject{{"type", group.value(QLatin1String("type"))},
                                  {"pid", QStringLiteral("2")},
                                  {"tag", group.value(QLatin1String("tag"))},
                                  {"list", list}});
    }
    if (order == QLatin1String("1")) {
        QJsonArray reversed;
        for (qsizetype i = groups.size() - 1; i >= 0; --i)
            reversed.append(groups.at(i));
        return reversed;
    }
    return groups;
}

QJsonArray BackendApi::sectionsOf(const QString& pid, const QString& order,
                                  const QString& base) const {
    QJsonArray sections;
    const QJsonArray demo = m_sections.value(pid).toArray();
    for (const QJsonValue& v : demo) {
        QJsonObject section = withBase(v, base).toObject();
        const bool horizontal = section.value(QLatin1String("parent_id")).toInt() > 0;
        QJsonArray list;
        for (const QJsonValue& entry : section.value(QLatin1String("list")).toArray())
            list.append(sectionItem(entry.toObject(), horizontal, base));
        section.insert(QStringLiteral("list"), list);
        section.remove(QStringLiteral("more"));
        sections.append(section);
    }
    if (!demo.isEmpty())
        return sections;
    // Columns without demo sections: one grid section of the column's titles.
    for (const QJsonValue& c : m_columns) {
        const QString cpid = c.toObject().value(QLatin1String("pid")).toString();
        if (cpid == QLatin1String("7") || cpid != pid)
            continue;
        QJsonArray list = titlesWhere(
            [&](const QJsonObject& t) {
                return QString::number(t.value(QLatin1String("t_id")).toInt()) == cpid;
            },
            base);
        if (order == QLatin1String("2")) {
            QJsonArray reversed;
            for (qsizetype i = list.size() - 1; i >= 0; --i)
                reversed.append(list.at(i));
            list = reversed;
        }
        // The column's section filters by type on column 3 (its tag is a type value), the
        // area sections after it by area: "更多" opens the filter screen on that choice. On
        // the other columns the first section holds every area, so its tag is no condition.
        const bool byType = cpid == QLatin1String("3");
        sections.append(
            QJsonObject{{"type", c.toObject().value(QLatin1String("name"))},
                        {"parent_id", 0},
                        {"show_id", cpid + QStringLiteral("0")},
                        {"pid", cpid},
                        {"tag", byType ? cpid : QString()},
                        {"type_pic", base + QStringLiteral("/static/icon/%1.png").arg(cpid)},
                        {"is_ad", 0},
                        {"ad_info", QJsonObject()},
                        {"list", page(list, 1, 6)}});
        if (byType)
            continue;
        QStringList areas;
        for (const QJsonValue& t : list) {
            const QString area = t.toObject().value(QLatin1String("vod_area")).toString();
            if (!area.isEmpty() && !areas.contains(area))
                areas << area;
        }
        for (const QString& area : areas) {
            QJsonArray inArea;
            for (const QJsonValue& t : list)
                if (t.toObject().value(QLatin1String("vod_area")).toString() == area)
                    inArea.append(t);
            sections.append(QJsonObject{
                {"type", area},
                {"parent_id", 0},
                {"show_id", cpid + QStringLiteral("0") + QString::number(areas.indexOf(area) + 1)},
                {"pid", cpid},
                {"tag", area},
                {"type_pic", base + QStringLiteral("/static/icon/%1.png").arg(cpid)},
                {"is_ad", 0},
                {"ad_info", QJsonObject()},
                {"list", page(inArea, 1, 6)}});
        }
    }
    return sections;
}

void BackendApi::setPlayAccess(const QString& keyText, const QString& referer) {
    std::lock_guard lock(m_mutex);
    m_playKey = keyText;
    m_playReferer = referer;
}

int BackendApi::titleCount() const {
    return static_cast<int>(m_titles.size());
}

QJsonValue BackendApi::withBase(const QJsonValue& value, const QString& base) {
    if (value.isString())
        return QString(value.toString()).replace(QLatin1String("{base}"), base);
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray())
            out.append(withBase(v, base));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), withBase(it.value(), base));
        return out;
    }
    return value;
}

QStringList BackendApi::idsOf(const QJsonValue& idsText) {
    QStringList out;
    const QJsonDocument doc = QJsonDocument::fromJson(idsText.toString().toUtf8());
    for (const QJsonValue& v : doc.array())
        out << (v.isDouble() ? QString::number(v.toInt()) : v.toString());
    return out;
}

QString BackendApi::nextId() {
    return QString::number(m_nextId++);
}

QJsonObject BackendApi::titleById(const QString& vodId) const {
    for (const QJsonValue& t : m_titles)
        if (t.toObject().value(QLatin1String("vod_id")).toString() == vodId)
            return t.toObject();
    for (const QJsonValue& t : m_demoUploads)
        if (t.toObject().value(QLatin1String("vod_id")).toString() == vodId)
            return t.toObject();
    return deviceUpload(vodId);
}

QJsonObject BackendApi::listItem(const QJsonObject& t, const QString& base) const {
    QJsonObject item = withBase(t, base).toObject();
    item.remove(QStringLiteral("episodes"));
    item.remove(QStringLiteral("media"));
    item.remove(QStringLiteral("ad_info"));
    item.remove(QStringLiteral("generated_comments"));
    item.remove(QStringLiteral("vod_use_content"));
    item.insert(QStringLiteral("c_name"), t.value(QLatin1String("vod_name")));
    item.insert(QStringLiteral("c_pic"), item.value(QLatin1String("vod_pic")));
    item.insert(QStringLiteral("cf_name"), t.value(QLatin1String("vod_actor")));
    item.insert(QStringLiteral("vod_dozozi_score"), t.value(QLatin1String("vod_scroe")));
    item.insert(QStringLiteral("d_name"), t.value(QLatin1String("vod_name")));
    item.insert(QStringLiteral("d_score"), t.value(QLatin1String("vod_scroe")));
    item.insert(QStringLiteral("pid"), QString::number(t.value(QLatin1String("t_id")).toInt()));
    return item;
}

QJsonObject BackendApi::playItem(const QJsonObject& t, const QString& base) const {
    QJsonObject item = listItem(t, base);
    item.insert(QStringLiteral("vod_use_content"), t.value(QLatin1String("vod_use_content")));
    const int episodes = t.value(QLatin1String("episodes")).toInt(1);
    // A series plays the demo titles in turn from its own one, so the next episode is visibly
    // another video ("demo05", "demo06", "demo01", …); each episode has an address of its own
    // (the media routes serve the copy under "ep<N>/"), so two episodes are two downloads.
    const QString first = t.value(QLatin1String("media")).toString();
    const int firstNumber = first.mid(4).toInt();
    const auto mediaOf = [&](int e) {
        const QString name =
            firstNumber >= 1 && firstNumber <= kDemoMediaCount
                ? QStringLiteral("demo%1").arg((firstNumber - 1 + e - 1) % kDemoMediaCount + 1, 2,
                                               10, QLatin1Char('0'))
                : first;
        const QString folder = base + QStringLiteral("/media/") + name;
        return e == 1 ? folder + QStringLiteral("/index.m3u8")
                      : folder + QStringLiteral("/ep%1/index.m3u8").arg(e);
    };
    QJsonArray urls;
    for (int e = 1; e <= episodes; ++e) {
        const QString label =
            episodes == 1 ? QStringLiteral("正片") : QStringLiteral("第%1集").arg(e);
        const QString media = mediaOf(e);
        urls.append(QJsonObject{{"vod_key", label}, {"vod_play", media}, {"vod_down", media}});
    }
    item.insert(QStringLiteral("vod_urlArr"), urls);
    item.insert(QStringLiteral("cid"), t.value(QLatin1String("t_id")));
    QJsonArray recommend;
    for (const QJsonValue& other : m_titles) {
        if (recommend.size() >= 6)
            break;
        if (other.toObject().value(QLatin1String("t_id")) == t.value(QLatin1String("t_id")) &&
            other.toObject().value(QLatin1String("vod_id")) != t.value(QLatin1String("vod_id")))
            recommend.append(listItem(other.toObject(), base));
    }
    item.insert(QStringLiteral("recommenData"), recommend);
    return item;
}

QJsonArray BackendApi::titlesWhere(const std::function<bool(const QJsonObject&)>& keep,
                                   const QString& base) const {
    QJsonArray out;
    for (const QJsonValue& t : m_titles)
        if (keep(t.toObject()))
            out.append(listItem(t.toObject(), base));
    return out;
}

QString BackendApi::userFor(const QString& token, const QString& tokenId) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_tokens.find(token);
    return it != m_tokens.end() && it->second == tokenId ? it->second : QString();
}

bool BackendApi::knowsPath(const QString& path) const {
    static const QStringList paths = {"/App/User/backInfo",
                                      "/App/UserInfo/getUserInfo",
                                      "/App/User/newLogin",
                                      "/App/UserInfo/userInfo",
                                      "/App/VersionInfo/newIndex",
                                      "/App/Config/splashInfo",
                                      "/App/Config/splashInfo/",
                                      "/App/UserInfo/newShareInfo",
                                      "/App/Config/cacheTime",
                                      "/App/UserInfo/backUserAd",
                                      "/App/Index/cacheInfo",
                                      "/App/Index/screenYInfo",
                                      "/App/Index/indexPid",
                                      "/App/Index/newBanner",
                                      "/App/Index/newIndex",
                                      "/App/index/getColumnData",
                                      "/App/Index/indexList",
                                      "/App/Index/backScreenData",
                                      "/App/Index/screenData",
                                      "/App/Index/getPopulars",
                                      "/App/Index/activity0115",
                                      "/App/UserCollect/addZt",
                                      "/App/UserCollect/deleteZt",
                                      "/App/Index/getSearchInfo",
                                      "/App/VodHots/showHots",
                                      "/App/Index/findOrder",
                                      "/App/Index/backThinkVod",
                                      "/App/Index/findMoreVod",
                                      "/App/Index/getPlayAdInfo",
                                      "/App/UserInfo/indexPlay",
                                      "/App/Index/playComment",
                                      "/App/Index/playCommentTotal",
                                      "/App/VodComment/addComment",
                                      "/App/UserCollect/add",
                                      "/App/UserCollect/delete",
                                      "/App/UserInfo/myPopup",
                                      "/App/UserHistory/add",
                                      "/App/User/sendCap",
                                      "/App/UserInfo/addMobile",
                                      "/App/UserInfo/saveMobile",
                                      "/App/UserInfo/updateName1",
                                      "/App/User/backUserPic",
                                      "/App/UserInfo/newUpdatePic",
                                      "/App/UserInfo/upload",
                                      "/App/UserInfo/updataPic1",
                                      "/App/Index/getSysMess",
                                      "/App/UserInfo/shareExchange",
                                      "/App/UserInfo/getShareVip",
                                      "/App/UserInfo/getShareOrderList",
                                      "/App/Help/feedTag",
                                      "/App/FeedInfo/addInfo",
                                      "/App/FeedInfo/feedHistory",
                                      "/App/Config/Business",
                                      "/App/UserHistory/index",
                                      "/App/UserHistory/delete",
                                      "/App/UserCollect/newIndex",
                                      "/App/UserInfo/myInfo",
                                      "/App/UserInfo/myFollowList",
                                      "/App/UserInfo/myFansList",
                                      "/App/UserInfo/addFollow",
                                      "/App/UserInfo/cancelFollow",
                                      "/App/UserInfo/addZan",
                                      "/App/UserInfo/cancelZan"};
    return paths.contains(path);
}

QJsonArray BackendApi::searchOrdered(const QJsonArray& titles, const QString& order) {
    // "1" newest, "2" most watched, "3" best rated; anything else keeps the catalogue's order.
    std::function<double(const QJsonObject&)> key;
    if (order == QLatin1String("1"))
        key = [](const QJsonObject& t) {
            return double(
                QDate::fromString(t.value(QLatin1String("vod_addtime")).toString(), Qt::ISODate)
                    .toJulianDay());
        };
    else if (order == QLatin1String("2"))
        key = [](const QJsonObject& t) { return t.value(QLatin1String("vod_hits")).toDouble(); };
    else if (order == QLatin1String("3"))
        key = [](const QJsonObject& t) {
            return t.value(QLatin1String("vod_scroe")).toString().toDouble();
        };
    if (!key)
        return titles;
    std::vector<QJsonObject> items;
    for (const QJsonValue& t : titles)
        items.push_back(t.toObject());
    std::stable_sort(items.begin(), items.end(),
                     [&](const QJsonObject& a, const QJsonObject& b) { return key(a) > key(b); });
    QJsonArray out;
    for (const QJsonObject& t : items)
        out.append(t);
    return out;
}

QJsonObject BackendApi::searchRecommendations(const QString& base) const {
    // A horizontal section of the best-rated titles, in the section keys the home rows read.
    std::vector<QJsonObject> best;
    for (const QJsonValue& t : m_titles)
        best.push_back(t.toObject());
    std::stable_sort(best.begin(), best.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QLatin1String("vod_scroe")).toString().toDouble() >
               b.value(QLatin1String("vod_scroe")).toString().toDouble();
    });
    QJsonArray cards;
    for (std::size_t i = 0; i < best.size() && i < 4; ++i)
        cards.append(sectionItem(QJsonObject{{"vod_id", best[i].value(QLatin1String("vod_id"))}},
                                 true, base));
    const QJsonObject section{{"type", QStringLiteral("为你推荐")},
                              {"title", QStringLiteral("为你推荐")},
                              {"parent_id", 1},
                              {"show_id", QStringLiteral("search")},
                              {"pid", QStringLiteral("0")},
                              {"tag", QStringLiteral("search")},
                              {"type_pic", QString()},
                              {"is_ad", 0},
                              {"ad_info", QJsonObject()},
                              {"list", cards}};
    // Topics in the keys of the topic lists ("id", "zt_content", "zt_num").
    QJsonArray topics;
    for (const QJsonValue& z : m_topics) {
        const QJsonObject topic = withBase(z, base).toObject();
        const QString ztId = topic.value(QLatin1String("zt_id")).toString();
        topics.append(QJsonObject{{"id", ztId},
                                  {"zt_title", topic.value(QLatin1String("zt_title"))},
                                  {"zt_pic", topic.value(QLatin1String("zt_pic"))},
                                  {"zt_content", topic.value(QLatin1String("zt_detail"))},
                                  {"zt_detail", topic.value(QLatin1String("zt_detail"))},
                                  {"zt_num", QString::number(topicTitles(topic, base).size())},
                                  {"tag", ztId}});
    }
    return QJsonObject{{"cData", section}, {"zData", topics}};
}

ApiReply BackendApi::handle(const ApiCall& call, const QString& base) {
    std::lock_guard lock(m_mutex);
    ApiReply reply = answer(call, base);
    saveStateIfChanged();
    return reply;
}

ApiReply BackendApi::answer(const ApiCall& call, const QString& base) {
    const QString& path = call.path;
    const QJsonObject& p = call.params;
    QString user;
    if (const auto it = m_tokens.find(call.token);
        it != m_tokens.end() && it->second == call.tokenId)
        user = it->second;
    auto needUser = [&]() -> UserState* { return user.isEmpty() ? nullptr : &m_state[user]; };
    const QJsonValue cfg = withBase(m_config, base);
    const QJsonObject config = cfg.toObject();
    if (auto reply = userCentre(call, user, config, base))
        return *reply;

    // Start-up and configuration.
    if (path == QLatin1String("/App/UserInfo/getUserInfo")) {
        if (text(p, "s") != QZMD5::md5(text(p, "t") + m_signing.playKey))
            return fail(403, QStringLiteral("签名错误"));
        return ok(QJsonObject{{"playKey", m_playKey}, {"playRef", m_playReferer}});
    }
    if (path == QLatin1String("/App/User/newLogin")) {
        const QString device = text(p, "old_key");
        if (device.isEmpty())
            return fail(400, QStringLiteral("缺少设备标识"));
        auto [it, added] = m_deviceUsers.try_emplace(device, m_nextUser);
        if (added)
            ++m_nextUser;
        const QString uid = QString::number(it->second);
        const QString token =
            QStringLiteral("%1%2")
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        m_tokens[token] = uid;
        UserState& state = m_state[uid];
        if (state.name.isEmpty())
            state.name = QStringLiteral("用户%1").arg(uid);
        state.device = true;
        if (added)
            seedDemoLists(state);
        return ok(QJsonObject{{"token", token}, {"token_id", uid}, {"serverCode", "122"}});
    }
    if (path == QLatin1String("/App/UserInfo/userInfo")) {
        UserState* s = needUser();
        if (!s)
            return fail(401, QStringLiteral("请先登录"));
        // The counts are those of the lists the user centre shows.
        return ok(QJsonObject{
            {"username", s->name},
            {"vip_time", "2027-12-31"},
            {"pic", s->pic},
            {"email", ""},
            {"country_code", s->countryCode},
            {"mobile", s->mobile},
            {"share_num", QString::number(invitationsOf(*s))},
            {"total_num", QString::number(invitationsOf(*s))},
            {"collect_num", static_cast<int>(s->favourites.size() + s->topicFavourites.size())},
            {"follow_num", static_cast<int>(s->follows.size())},
            {"up_num", static_cast<int>(uploadsOf(user).size())},
            {"share_url", base + QStringLiteral("/share?uid=") + user}});
    }
    if (path == QLatin1String("/App/VersionInfo/newIndex"))
        return ok(config.value(QLatin1String("version")));
    if (path.startsWith(QLatin1String("/App/Config/splashInfo")))
        return ok(config.value(QLatin1String("splash")));
    if (path == QLatin1String("/App/UserInfo/newShareInfo"))
        return ok(config.value(QLatin1String("share")));
    if (path == QLatin1String("/App/Config/cacheTime"))
        return ok(config.value(QLatin1String("cache_time")));
    if (path == QLatin1String("/App/UserInfo/backUserAd"))
        return ok(config.value(QLatin1String("user_center_ad")));
    if (path == QLatin1String("/App/Index/cacheInfo"))
        return ok(config.value(QLatin1String("cache_ad")));
    if (path == QLatin1String("/App/Index/screenYInfo"))
        return ok(config.value(QLatin1String("screen_ad")));

    // Home, catalogue and topics.
    if (path == QLatin1String("/App/Index/indexPid"))
        return ok(m_columns);
    if (path == QLatin1String("/App/Index/newBanner")) {
        // Each column its own banners and notices; a column the catalogue does not list has none.
        const QJsonObject column =
            withBase(config.value(QLatin1String("home_banners")).toObject().value(text(p, "pid")),
                     base)
                .toObject();
        return ok(
            QJsonObject{{"bannerData", column.value(QLatin1String("bannerData")).toArray()},
                        {"noticeNewData", column.value(QLatin1String("noticeNewData")).toArray()}});
    }
    if (path == QLatin1String("/App/Index/newIndex")) {
        const QString pid = text(p, "pid");
        // Only the topics tab sends an order.
        if (!text(p, "order").isEmpty())
            return ok(QJsonObject{{"vod", topicGroups(text(p, "order"), base)}});
        QJsonObject data{{"vod", sectionsOf(pid, text(p, "order"), base)}};
        if (pid == QLatin1String("7")) {
            // The special column's top block: a featured title and a strip of posters.
            const QJsonObject top =
                withBase(config.value(QLatin1String("special_top")), base).toObject();
            QJsonObject rul = top.value(QLatin1String("rul")).toObject();
            QJsonArray posters;
            for (const QJsonValue& id : rul.value(QLatin1String("list")).toArray())
                posters.append(sectionItem(QJsonObject{{"vod_id", id}}, false, base));
            rul.insert(QStringLiteral("list"), posters);
            data.insert(QStringLiteral("big"), top.value(QLatin1String("big")));
            data.insert(QStringLiteral("rul"), rul);
        }
        return ok(data);
    }
    if (path == QLatin1String("/App/index/getColumnData")) {
        const QString parent = text(p, "parent_id");
        // A demo section's full list, else the titles of the kind with that id.
        for (auto column = m_sections.begin(); column != m_sections.end(); ++column)
            for (const QJsonValue& v : column.value().toArray()) {
                const QJsonObject section = v.toObject();
                const int id = section.value(QLatin1String("parent_id")).toInt();
                if (id <= 0 || QString::number(id) != parent)
                    continue;
                QJsonArray list;
                for (const QJsonValue& vodId : section.value(QLatin1String("more")).toArray())
                    list.append(sectionItem(QJsonObject{{"vod_id", vodId}}, true, base));
                return ok(list);
            }
        return ok(titlesWhere(
            [&](const QJsonObject& t) {
                return QString::number(t.value(QLatin1String("t_id")).toInt()) == parent;
            },
            base));
    }
    if (path == QLatin1String("/App/Index/indexList")) {
        const QString pid = text(p, "pid");
        // A topic by its id in "tag" (older callers name it in "pid").
        const QString tag = text(p, "tag");
        for (const QJsonValue& z : m_topics) {
            const QJsonObject topic = withBase(z, base).toObject();
            const QString ztId = topic.value(QLatin1String("zt_id")).toString();
            if (ztId != tag && ztId != pid)
                continue;
            QString collectId;
            if (UserState* s = needUser())
                for (const auto& [id, zt] : s->topicFavourites)
                    if (zt == ztId)
                        collectId = id;
            return ok(QJsonObject{{"list", page(topicTitles(topic, base), intParam(p, "page", 1),
                                                intParam(p, "limit", 30))},
                                  {"zt_pic", topic.value(QLatin1String("zt_pic_big"))},
                                  {"zt_detail", topic.value(QLatin1String("zt_detail"))},
                                  {"title", topic.value(QLatin1String("zt_title"))},
                                  {"tag", tag},
                                  {"is_collect", collectId.isEmpty() ? 0 : 1},
                                  {"collect_id", collectId}});
        }
        const QJsonArray list = titlesWhere(
            [&](const QJsonObject& t) {
                return QString::number(t.value(QLatin1String("t_id")).toInt()) == pid;
            },
            base);
        return ok(
            QJsonObject{{"list", page(list, intParam(p, "page", 1), intParam(p, "limit", 30))},
                        {"title", ""},
                        {"tag", text(p, "tag")},
                        {"is_collect", 0},
                        {"collect_id", ""}});
    }
    if (path == QLatin1String("/App/Index/backScreenData")) {
        const QString type = text(p, "type_val").isEmpty() ? text(p, "pid") : text(p, "type_val");
        const QString area = text(p, "area_val");
        const QString year = text(p, "year_val");
        const QJsonArray list = titlesWhere(
            [&](const QJsonObject& t) {
                return (type.isEmpty() ||
                        QString::number(t.value(QLatin1String("t_id")).toInt()) == type) &&
                       (area.isEmpty() || t.value(QLatin1String("vod_area")).toString() == area) &&
                       (year.isEmpty() || t.value(QLatin1String("vod_year")).toString() == year);
            },
            base);
        return ok(
            QJsonObject{{"list", page(list, intParam(p, "page", 1), intParam(p, "limit", 30))},
                        {"listCount", static_cast<int>(list.size())}});
    }
    if (path == QLatin1String("/App/Index/screenData"))
        return ok(config.value(QLatin1String("screen")));
    if (path == QLatin1String("/App/Index/getPopulars"))
        return ok(popularTitles(text(p, "show_id"), text(p, "show_pid"), base));
    if (path == QLatin1String("/App/Index/activity0115")) {
        // The counting window ends with the local day.
        const QString dayEnd = QString::number(
            QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)).toSecsSinceEpoch() - 1);
        QJsonArray list;
        for (const QJsonValue& a : config.value(QLatin1String("activities")).toArray()) {
            QJsonObject item = a.toObject();
            if (item.value(QLatin1String("today_time")).toString() == QLatin1String("{today_end}"))
                item.insert(QStringLiteral("today_time"), dayEnd);
            list.append(item);
        }
        return ok(list);
    }
    if (path == QLatin1String("/App/UserCollect/addZt")) {
        UserState* s = needUser();
        if (!s)
            return fail(401, QStringLiteral("请先登录"));
        const QString id = nextId();
        s->topicFavourites[id] = text(p, "zt_id");
        return ok(QJsonObject{{"collect_id", id}});
    }
    if (path == QLatin1String("/App/UserCollect/deleteZt") ||
        path == QLatin1String("/App/UserCollect/delete") ||
        path == QLatin1String("/App/UserHistory/delete")) {
        UserState* s = needUser();
        if (!s)
            return fail(401, QStringLiteral("请先登录"));
        // Each deletion removes from its own list only: the ids of the three lists are apart
        // here, but need not be on a real backend.
        for (const QString& id : idsOf(p.value(QLatin1String("ids")))) {
            if (path.endsWith(QLatin1String("deleteZt")))
                s->topicFavourites.erase(id);
            else if (path.startsWith(QLatin1String("/App/UserCollect")))
                s->favourites.erase(id);
            else
                std::erase_if(s->history, [&](const QJsonObject& e) {
                    return e.value(QLatin1String("id")).toString() == id;
                });
        }
        return ok(QJsonValue(QJsonValue::Undefined));
    }

    // Search.
    if (path == QLatin1String("/App/Index/getSearchInfo")) {
        QJsonObject byColumn;
        const QJsonObject perColumn = config.value(QLatin1String("hot_words_by_column")).toObject();
        for (const QJsonValue& c : m_columns) {
            const QString pid = c.toObject().value(QLatin1String("pid")).toString();
            QJsonArray words;
            const QJsonValue own = perColumn.value(pid);
            for (const QJsonValue& w :
                 (own.isArray() ? own : config.value(QLatin1String("hot_words"))).toArray())
                words.append(QJsonObject{{"vod_name", w}});
            byColumn.insert(c.toObject().value(QLatin1String("pid")).toString(), words);
        }
        return ok(byColumn);
    }
    if (path == QLatin1String("/App/VodHots/showHots")) {
        QJsonArray out;
        for (const QJsonValue& w : config.value(QLatin1String("hot_words")).toArray())
            out.append(QJsonObject{{"vod_keyword", w}});
        return ok(out);
    }
    if (path == QLatin1String("/App/Index/findOrder"))
        return ok(config.value(QLatin1String("search_orders")));
    if (path == QLatin1String("/App/Index/backThinkVod")) {
        // Titles whose name holds the whole words; words that no name holds get none.
        const QString words = text(p, "words");
        QJsonArray list;
        for (const QJsonValue& t : m_titles) {
            const QString name = t.toObject().value(QLatin1String("vod_name")).toString();
            if (!words.isEmpty() && name.contains(words))
                list.append(name);
        }
        return ok(QJsonObject{{"list", list}});
    }
    if (path == QLatin1String("/App/Index/findMoreVod")) {
        const QStringList words = text(p, "keywords").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QJsonArray list = titlesWhere(
            [&](const QJsonObject& t) {
                const QString name = t.value(QLatin1String("vod_name")).toString();
                for (const QString& w : words)
                    if (!name.contains(w))
                        return false;
                return !words.isEmpty();
            },
            base);
        list = searchOrdered(list, text(p, "order_val"));
        // The signed-in user's favourites, as the result rows show them.
        std::map<QString, QString> collectIds; // vod_id -> collect_id
        if (UserState* s = needUser())
            for (const auto& [id, vod] : s->favourites)
                collectIds[vod] = id;
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject item = list.at(i).toObject();
            const auto it = collectIds.find(item.value(QLatin1String("vod_id")).toString());
            item.insert(QStringLiteral("is_collect"), it == collectIds.end() ? 0 : 1);
            item.insert(QStringLiteral("collect_id"),
                        it == collectIds.end() ? QString() : it->second);
            list.replace(i, item);
        }
        QJsonObject data{{"list", list}, {"title", text(p, "keywords")}};
        if (list.isEmpty())
            data.insert(QStringLiteral("czList"), searchRecommendations(base));
        return ok(data);
    }

    // Play screen.
    if (path == QLatin1String("/App/Index/getPlayAdInfo"))
        return ok(config.value(QLatin1String("play_ad")));
    if (path == QLatin1String("/App/UserInfo/indexPlay")) {
        if (text(p, "mobile_key") != QZMD5::md5(text(p, "mobile_time") + m_signing.playData))
            return fail(403, QStringLiteral("签名错误"));
        const QJsonObject title = titleById(text(p, "vod_id"));
        if (title.isEmpty())
            return fail(404, QStringLiteral("影片不存在"));
        QString collectId;
        if (UserState* s = needUser())
            for (const auto& [id, vod] : s->favourites)
                if (vod == text(p, "vod_id"))
                    collectId = id;
        // The uploader's card, the title's advertising strip and the topics that list it.
        const QString uploader = title.value(QLatin1String("user_id")).toString();
        QJsonObject uploaderCard;
        for (const QJsonValue& u : m_users)
            if (u.toObject().value(QLatin1String("user_id")).toString() == uploader)
                uploaderCard = withBase(u, base).toObject();
        const QJsonValue adInfo = withBase(title.value(QLatin1String("ad_info")), base);
        QJsonArray topics;
        for (const QJsonValue& z : m_topics) {
            const QJsonObject topic = withBase(z, base).toObject();
            const QJsonValue ids = topic.value(QLatin1String("vod_ids"));
            if (!ids.isArray() || !ids.toArray().contains(text(p, "vod_id")))
                continue; // a topic of every title ("*") is not shown as related
            topics.append(QJsonObject{{"id", topic.value(QLatin1String("zt_id"))},
                                      {"zt_title", topic.value(QLatin1String("zt_title"))},
                                      {"zt_pic", topic.value(QLatin1String("zt_pic"))},
                                      {"zt_content", topic.value(QLatin1String("zt_detail"))},
                                      {"zt_detail", topic.value(QLatin1String("zt_detail"))},
                                      {"zt_num", QString::number(ids.toArray().size())}});
        }
        const QJsonObject item = playItem(title, base);
        return ok(
            QJsonObject{{"list", QJsonArray{item}},
                        {"recommenData", item.value(QLatin1String("recommenData"))},
                        {"is_collect", collectId.isEmpty() ? 0 : 1},
                        {"collect_id", collectId},
                        {"vod_length", title.value(QLatin1String("episodes")).toInt() > 30 ? 1 : 0},
                        {"unReg", ""},
                        {"unVip", ""},
                        {"user_id", uploader},
                        {"username", uploaderCard.value(QLatin1String("username"))},
                        {"pic", uploaderCard.value(QLatin1String("pic"))},
                        {"is_ad", adInfo.isObject() ? 1 : 0},
                        {"ad_info", adInfo.isObject() ? adInfo : QJsonValue(QString())},
                        {"is_zt", topics.isEmpty() ? 0 : 1},
                        {"zt_info", topics}});
    }
    if (path == QLatin1String("/App/Index/playComment")) {
        QJsonArray list;
        for (const QJsonValue& c : m_comments)
            if (c.toObject().value(QLatin1String("vod_id")).toString() == text(p, "vod_id"))
                list.append(withBase(c, base));
        return ok(QJsonObject{{"list", page(list, intParam(p, "page", 1), intParam(p, "limit", 20),
                                            kMaxCommentPageSize)}});
    }
    if (path == QLatin1String("/App/Index/playCommentTotal")) {
        int total = 0;
        for (const QJsonValue& c : m_comments)
            total += c.toObject().value(QLatin1String("vod_id")).toString() == text(p, "vod_id");
        return ok(QJsonObject{{"total", total}});
    }
    if (path == QLatin1String("/App/VodComment/addComment")) {
        UserState* s = needUser();
        if (!s)
            return fail(401, QStringLiteral("请先登录"));
        if (text(p, "vod_comment").trimmed().isEmpty())
            return fail(400, QStringLiteral("评论内容不能为空"));
        const QJsonObject comment{{"id", nextId()},
                                  {"vod_id", text(p, "vod_id")},
                                  {"user_id", user},
                                  {"user_type", 1},
                                  {"username", s->name},
                                  {"pic", s->pic},
                                  {"vod_comment", text(p, "vod_comment")},
                                  {"add_time", QDateTime::currentDateTime().toString(
                                                   QStringLiteral("yyyy-MM-dd HH:mm"))}};
        m_comments.prepend(comment);
        m_userComments.prepend(comment);
        return ok(QJsonValue(QJsonValue::Undefined));
    }
    if (path == QLatin1String("/App/UserCollect/add")) {
        UserState* s = needUser();
        if (!s)
            return fail(401, QStringLiteral("请先登录"));
        const QString id = nextId();
        s->favourites[id] = text(p, "vod_id");
        return ok(QJsonObject{{"collect_id", id}});
    }
    if (path == QLatin1String("/App/UserHistory/add")) {
        UserState* s = needUser();
        if (!s)
            return fail(401, QStringLiteral("请先登录"));
        const QString vod = text(p, "vod_id");
        const QJsonObject title = titleById(vod);
        const qint64 total = text(p, "totaltime").toLongLong();
        const qint64 now = text(p, "nowtime").toLongLong();
        // The title's entry moves to the front, keeping its id.
        QString id;
        for (auto it = s->history.begin(); it != s->history.end(); ++it)
            if (it->value(QLatin1String("vod_id")).toString() == vod) {
                id = it->value(QLatin1String("id")).toString();
                s->history.erase(it);
                break;
            }
        if (id.isEmpty())
            id = nextId();
        s->history.insert(
            s->history.begin(),
            QJsonObject{{"id", id},
                        {"vod_id", vod},
                        {"vod_name", title.value(QLatin1String("vod_name"))},
                        {"vod_pic", title.value(QLatin1String("vod_pic"))},
                        {"play_title", text(p, "play_title")},
                        {"play_url", text(p, "play_url")},
                        {"totaltime", total},
                        {"nowtime", now},
                        {"play_degree", total > 0 ? QStringLiteral("%1%").arg(now * 100 / total)
                                                  : QStringLiteral("0%")}});
        return ok(QJsonValue(QJsonValue::Undefined));
    }

    // User and account. No SMS is sent: the one demo code binds any number that an SMS gateway
    // would take (6 to 15 digits), so a bound number is a number.
    static const QRegularExpression phoneNumber(QStringLiteral("^[0-9]{6,15}$"));
    const QString wrongNumber = QStringLiteral("请输入正确的手机号码");
    if (path == QLatin1String("/App/User/sendCap")) {
        if (text(p, "mobile").isEmpty())
            return fail(400, QStringLiteral("请输入手机号"));
        return phoneNumber.match(text(p, "mobile")).hasMatch()
                   ? ok(QJsonValue(QJsonValue::Undefined))
                   : fail(402, wrongNumber);
    }
    if (path == QLatin1String("/App/UserInfo/addMobile") ||
        path == QLatin1String("/App/UserInfo/saveMobile")) {
        UserState* s = needUser();
        if (!s)
            return fail(401, QStringLiteral("请先登录"));
        const QString mobile = text(p, "mobile");
        const QString country = text(p, "country_code");
        if (mobile.isEmpty() || country.isEmpty())
            return fail(402, QStringLiteral("请输入手机号"));
        if (!phoneNumber.match(mobile).hasMatch())
            return fail(402, wrongNumber);
        // 400 asks the client to confirm a take-over, so a wrong code answers another code.
        if (text(p, "captcha") != QLatin1String(kDemoCaptcha))
            return fail(402, QStringLiteral("验证码错误"));
        QString holder;
        for (const auto& [id, state] : m_state)
            if (id != user && state.mobile == mobile && state.countryCode == country)
                holder = id;
        const bool must = text(p, "is_must") == QLatin1String("1");
        if (path.endsWith(QLatin1String("addMobile"))) {
            if (!holder.isEmpty() && !must)
                return fail(400, QStringLiteral("该手机号码已被其他设备绑定"));
        } else {
            const bool other =
                !s->mobile.isEmpty() && (s->mobile != mobile || s->countryCode != country);
            if ((other || !holder.isEmpty()) && !must)
                return fail(400, QStringLiteral("该设备已绑定其他手机号码"));
        }
        if (!holder.isEmpty()) {
            m_state[holder].mobile.clear();
            m_state[holder].countryCode.clear();
        }
        s->mobile = mobile;
        s->countryCode = country;
        // The binding signs the user in anew: the request's token stops working.
        m_tokens.erase(call.token);
        const QString token =
            QStringLiteral("%1%2")
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        m_tokens[token] = user;
        return ok(QJsonObject{{"token", token}, {"token_id", user}});
    }
    if (path == QLatin1String("/App/UserInfo/updateName1")) {
        UserState* s = needUser();
        if (!s)
            return fail(401, QStringLiteral("请先登录"));
        s->name = text(p, "username");
        return ok(QJsonValue(QJsonValue::Undefined));
    }
    if (path == QLatin1String("/App/User/backUserPic"))
        return ok(config.value(QLatin1String("avatars")));
    if (path == QLatin1String("/App/UserInfo/newUpdatePic") ||
        path == QLatin1String("/App/UserInfo/updataPic1")) {
        UserState* s = needUser();
        if (!s)
            return fail(401, QStringLiteral("请先登录"));
        if (path.endsWith(QLatin1String("updataPic1"))) {
            s->pic = text(p, "pic");
        } else {
            for (const QJsonValue& a : config.value(QLatin1String("avatars")).toArray())
                if (a.toObject().value(QLatin1String("id")).toString() == text(p, "id"))
                    s->pic = a.toObject().value(QLatin1String("user_pic")).toString();
        }
        return ok(QJsonValue(QJsonValue::Undefined));
    }
    if (path == QLatin1String("/App/Index/getSysMess"))
        return ok(config.value(QLatin1String("sys_messages")));
    if (path == QLatin1String("/App/Config/Business"))
        return ok(config.value(QLatin1String("business")));

    // Watch history and favourites.
    if (path == QLatin1String("/App/UserHistory/index")) {
        UserState* s = needUser();
        QJsonArray list;
        if (s)
            for (const QJsonObject& entry : s->history)
                list.append(withBase(entry, base));
        return ok(
            QJsonObject{{"list", page(list, intParam(p, "page", 1), intParam(p, "limit", 30))},
                        {"listCount", static_cast<int>(list.size())}});
    }
    if (path == QLatin1String("/App/UserCollect/newIndex")) {
        // Titles under their kind ("1" films … "4" animation), topics under "5"; a key with
        // nothing under it is left out.
        UserState* s = needUser();
        QJsonObject data;
        auto append = [&data](const QString& key, const QJsonObject& entry) {
            QJsonArray list = data.value(key).toArray();
            list.append(entry);
            data.insert(key, list);
        };
        if (s) {
            for (const auto& [id, vod] : s->favourites) {
                const QJsonObject t = titleById(vod);
                append(QString::number(t.value(QLatin1String("t_id")).toInt(1)),
                       QJsonObject{{"id", id},
                                   {"vod_id", vod},
                                   {"vod_name", t.value(QLatin1String("vod_name"))},
                                   {"vod_pic", withBase(t.value(QLatin1String("vod_pic")), base)}});
            }
            for (const auto& [id, zt] : s->topicFavourites)
                for (const QJsonValue& z : m_topics) {
                    const QJsonObject topic = withBase(z, base).toObject();
                    if (topic.value(QLatin1String("zt_id")).toString() != zt)
                        continue;
                    append(QStringLiteral("5"),
                           QJsonObject{{"id", id},
                                       {"zt_title", topic.value(QLatin1String("zt_title"))},
                                       {"zt_pic", topic.value(QLatin1String("zt_pic"))},
                                       {"zt_content", topic.value(QLatin1String("zt_detail"))},
                                       {"zt_num", QString::number(topicTitles(topic, base).size())},
                                       {"tag", zt}});
                }
        }
        return ok(data);
    }

    // Other users, follows and likes.
    if (auto reply = people(call, user, base))
        return *reply;
    return fail(404, QStringLiteral("接口不存在"));
}

} // namespace backend
