// The backend's user lists: every new user starts with a demo watch history and favourites of
// every kind; each deletion removes from its own list only; popular lists answer per section.
#include "BackendApi.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Calls the backend's request handler directly, so replies are examined as JSON with no server or
// client in between. SetUp signs one device in and keeps the token and user id it gets, and call()
// attaches both to each later request; without that login the list requests would carry no user.
// The tests then read a list, change it through another path and read it again to see what moved
// or vanished. gtest builds a new fixture for each test, so a deletion in one never reaches the
// next.
class BackendUserListsTest : public ::testing::Test {
protected:
    backend::BackendApi api{QStringLiteral(VELMORA_SOURCE_DATA_DIR), {"A", "B"}};
    // Replies build their media and cover links on this text, which the tests check by prefix; the
    // port is never contacted here.
    const QString base = QStringLiteral("http://127.0.0.1:1");
    QString token;
    QString uid;

    void SetUp() override {
        // Token and uid are still empty while this call runs. A failed ASSERT here makes gtest
        // skip the test body.
        const auto login = call("/App/User/newLogin", {{"old_key", "LISTS"}});
        ASSERT_EQ(login.code, 200);
        token = login.data.toObject().value("token").toString();
        uid = login.data.toObject().value("token_id").toString();
    }
    backend::ApiReply call(const char* path, const QJsonObject& params) {
        return api.handle({QString::fromLatin1(path), params, token, uid, {}}, base);
    }
    // Both numbers travel as strings. With a limit of 30, a history of 45 gives 30 entries on page
    // 1 and 15 on page 2.
    QJsonObject historyPage(int page) {
        return call("/App/UserHistory/index", {{"page", QString::number(page)}, {"limit", "30"}})
            .data.toObject();
    }
    QJsonObject favourites() { return call("/App/UserCollect/newIndex", {}).data.toObject(); }
    // The delete paths take their ids as one string holding a JSON array, such as ["7","9"], not
    // as an array value.
    static QString ids(const QStringList& list) {
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
    }
};

TEST_F(BackendUserListsTest, ANewUserHasADemoHistoryOf45PagedBy30) {
    const QJsonObject first = historyPage(1);
    const QJsonObject second = historyPage(2);
    // listCount is the size of the whole history, not of the page: page 1 reports 45 while
    // carrying 30.
    EXPECT_EQ(first.value("listCount").toInt(), 45);
    ASSERT_EQ(first.value("list").toArray().size(), 30);
    ASSERT_EQ(second.value("list").toArray().size(), 15);
    // The set drops duplicates, so it reaches 45 only if no title occurs twice, on one page or
    // across the two.
    QSet<QString> titles;
    for (const QJsonObject& page : {first, second})
        for (const QJsonValue& v : page.value("list").toArray()) {
            const QJsonObject e = v.toObject();
            titles << e.value("vod_id").toString();
            EXPECT_FALSE(e.value("id").toString().isEmpty());
            EXPECT_TRUE(e.value("play_url").toString().startsWith(base + "/media/"));
            EXPECT_TRUE(e.value("vod_pic").toString().startsWith(base + "/static/cover/"));
            EXPECT_FALSE(e.value("play_title").toString().isEmpty());
            // 600,000 ms is ten minutes; a length given in seconds would fall below it.
            EXPECT_GT(e.value("totaltime").toInteger(), 600'000) << "milliseconds";
            EXPECT_LT(e.value("nowtime").toInteger(), e.value("totaltime").toInteger());
            EXPECT_TRUE(e.value("play_degree").toString().endsWith("%"));
        }
    EXPECT_EQ(titles.size(), 45) << "one entry per title";

    // A title played again moves to the front with its own id kept.
    const QJsonObject last = second.value("list").toArray().last().toObject();
    // The entry replayed is the 45th, the last of page 2, so finding it at the front proves a
    // move. The unchanged count of 45 shows that no second entry was added.
    call("/App/UserHistory/add", {{"vod_id", last.value("vod_id")},
                                  {"play_title", "正片"},
                                  {"play_url", "u"},
                                  {"totaltime", "1000"},
                                  {"nowtime", "10"}});
    const QJsonObject front = historyPage(1).value("list").toArray().first().toObject();
    EXPECT_EQ(front.value("id"), last.value("id"));
    EXPECT_EQ(historyPage(1).value("listCount").toInt(), 45);
}

TEST_F(BackendUserListsTest, FavouritesUnderEveryKeyAndDeletionsStayInTheirOwnList) {
    const QJsonObject fav = favourites();
    for (const char* key : {"1", "2", "3", "4", "5"})
        EXPECT_FALSE(fav.value(key).toArray().isEmpty()) << key;
    // Key "5" is checked apart, because its entries use the zt_ fields instead of vod_name and
    // vod_pic.
    for (const char* key : {"1", "2", "3", "4"})
        for (const QJsonValue& v : fav.value(key).toArray()) {
            const QJsonObject e = v.toObject();
            EXPECT_FALSE(e.value("id").toString().isEmpty());
            EXPECT_FALSE(e.value("vod_name").toString().isEmpty());
            EXPECT_TRUE(e.value("vod_pic").toString().startsWith(base));
        }
    const QJsonObject topic = fav.value("5").toArray().first().toObject();
    for (const char* field : {"id", "zt_title", "zt_pic", "zt_num", "tag"})
        EXPECT_FALSE(topic.value(field).toString().isEmpty()) << field;

    // One id of each list, all sent to each deletion: each removes only its own.
    const QString film = fav.value("1").toArray().first().toObject().value("id").toString();
    const QString history =
        historyPage(1).value("list").toArray().first().toObject().value("id").toString();
    const QString all = ids({film, topic.value("id").toString(), history});
    struct Case {
        const char* path;
        // The change each deletion makes to the three counts: -1 in its own list, 0 in the others.
        int films, topics, entries;
    } cases[] = {
        {"/App/UserCollect/delete", -1, 0, 0},
        {"/App/UserCollect/deleteZt", 0, -1, 0},
        {"/App/UserHistory/delete", 0, 0, -1},
    };
    int films = fav.value("1").toArray().size();
    int topics = fav.value("5").toArray().size();
    int entries = 45;
    // The counts are running totals, since a removed entry stays gone for the following rows. The
    // history, for example, is expected at 45, 45 and then 44.
    for (const Case& c : cases) {
        ASSERT_EQ(call(c.path, {{"ids", all}}).code, 200) << c.path;
        films += c.films;
        topics += c.topics;
        entries += c.entries;
        EXPECT_EQ(favourites().value("1").toArray().size(), films) << c.path;
        EXPECT_EQ(favourites().value("5").toArray().size(), topics) << c.path;
        EXPECT_EQ(historyPage(1).value("listCount").toInt(), entries) << c.path;
    }

    // Tests replace the lists: a key with nothing under it is left out.
    api.setFavourites(uid, QJsonObject{{"1", QJsonArray{"1001"}}, {"5", QJsonArray{"300"}}});
    api.setHistory(uid, {"1001", "1002"});
    // QJsonObject returns its keys sorted, so the order of this comparison is fixed.
    EXPECT_EQ(favourites().keys(), (QStringList{"1", "5"}));
    EXPECT_EQ(historyPage(1).value("listCount").toInt(), 2);
}

TEST_F(BackendUserListsTest, PopularListsAnswerPerSectionInBothNamings) {
    struct Case {
        const char* name;
        QString showId, showPid;
        QStringList first; // the first titles expected
        int count;
    } cases[] = {
        {"section with a full list", "12", "", {"1011", "1013"}, 7},
        {"section without one", "11", "", {}, 7},
        {"by id and pid", "72", "7", {}, 5},
        {"pid of another column", "72", "1", {}, 0},
        {"unknown id", "999", "", {}, 0},
    };
    for (const Case& c : cases) {
        QJsonObject params{{"show_id", c.showId}};
        // An empty showPid leaves the parameter out of the request altogether. When it is sent it
        // has to match: show_id 72 gives 5 titles with pid 7 and none with pid 1.
        if (!c.showPid.isEmpty())
            params.insert("show_pid", c.showPid);
        const QJsonArray list = call("/App/Index/getPopulars", params).data.toArray();
        EXPECT_EQ(list.size(), c.count) << c.name;
        // The size check above does not stop the test, so the second bound keeps a short list from
        // being read past its end.
        for (int i = 0; i < c.first.size() && i < list.size(); ++i)
            EXPECT_EQ(list[i].toObject().value("vod_id").toString(), c.first[i]) << c.name;
        for (const QJsonValue& v : list) {
            const QJsonObject e = v.toObject();
            // Each title carries its name and score under two keys that must agree. Two missing
            // keys would also compare equal, which is why the name is checked for being non-empty
            // as well.
            EXPECT_EQ(e.value("d_name"), e.value("vod_name")) << c.name;
            EXPECT_EQ(e.value("d_score"), e.value("vod_scroe")) << c.name;
            EXPECT_FALSE(e.value("vod_name").toString().isEmpty()) << c.name;
        }
    }
}

} // namespace
