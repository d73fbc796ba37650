// The backend's search: suggestions hold the whole words, results match names and follow every
// order, carry the user's favourites, and a search that finds nothing offers a horizontal
// section and topics in the keys the client's models read.
#include "BackendApi.h"

#include "model/HomeChildCellModel.h"
#include "model/SpecialModel.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

// Handed to every call; the last test expects a topic's picture address to begin with it.
const QString kBase = QStringLiteral("http://127.0.0.1:1");

// Keeps one backend and the login sent with each call. Both login fields start empty, so calls are
// anonymous until a test copies them from a login reply.
struct Api {
    backend::BackendApi api{QStringLiteral(VELMORA_SOURCE_DATA_DIR), {"A", "B"}};
    QString token, uid;
    // Only the data object is kept; data of another type becomes an empty object.
    QJsonObject call(const char* path, const QJsonObject& params) {
        return api.handle({QString::fromLatin1(path), params, token, uid, {}}, kBase)
            .data.toObject();
    }
    // Suggestions are plain strings and search results are objects with "vod_name"; both become a
    // list of names in the reply's order.
    QStringList names(const QJsonObject& data) {
        QStringList out;
        for (const QJsonValue& v : data.value("list").toArray())
            out << (v.isString() ? v.toString() : v.toObject().value("vod_name").toString());
        return out;
    }
};

TEST(BackendSearchTest, SuggestionsHoldTheWholeWords) {
    Api a;
    EXPECT_EQ(a.names(a.call("/App/Index/backThinkVod", {{"words", "长河"}})),
              QStringList{"长河落日"});
    EXPECT_EQ(a.names(a.call("/App/Index/backThinkVod", {{"words", "长"}})),
              (QStringList{"长河落日", "风起长安"}));
    // Both characters occur in "长河落日" but not side by side, so the words must match as one piece.
    // The single "长" above matches at the start of one name and in the middle of another.
    EXPECT_TRUE(a.names(a.call("/App/Index/backThinkVod", {{"words", "长日"}})).isEmpty());
}

TEST(BackendSearchTest, ResultsMatchNamesFollowEveryOrderAndCarryFavourites) {
    Api a;
    struct Case {
        const char* name;
        QString order;
        QStringList expected;
    };
    // The same four titles in every case, so only order_val moves them; an empty one keeps the
    // catalogue's order.
    const Case cases[] = {
        {"catalogue", "", {"星海迷航", "星光挑战营", "星之海", "星河彼岸的少年与他的十六封旧来信"}},
        {"newest", "1", {"星光挑战营", "星河彼岸的少年与他的十六封旧来信", "星之海", "星海迷航"}},
        {"most watched", "2", {"星河彼岸的少年与他的十六封旧来信", "星之海", "星海迷航", "星光挑战营"}},
        {"best rated", "3", {"星海迷航", "星之海", "星光挑战营", "星河彼岸的少年与他的十六封旧来信"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject data =
            a.call("/App/Index/findMoreVod", {{"keywords", "星"}, {"order_val", c.order}});
        EXPECT_EQ(a.names(data), c.expected);
        QSet<int> types;
        for (const QJsonValue& v : data.value("list").toArray())
            types << v.toObject().value("t_id").toInt();
        EXPECT_EQ(types, (QSet<int>{1, 2, 3, 4}));
        // The replacement offer belongs to an empty result alone.
        EXPECT_FALSE(data.contains("czList"));
    }

    // From here on the calls carry the login, which ties the favourite added below to the later
    // searches.
    const QJsonObject login = a.call("/App/User/newLogin", {{"old_key", "D1"}});
    a.token = login.value("token").toString();
    a.uid = login.value("token_id").toString();
    const QString collectId =
        a.call("/App/UserCollect/add", {{"vod_id", "1002"}}).value("collect_id").toString();
    const QJsonArray list =
        a.call("/App/Index/findMoreVod", {{"keywords", "星海"}}).value("list").toArray();
    // Stops the test before list[0] is read if the search finds nothing.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject().value("is_collect").toInt(), 1);
    EXPECT_EQ(list[0].toObject().value("collect_id").toString(), collectId);
    // A title that was not added, in the same login, has to report 0 and an empty id.
    const QJsonObject other = a.call("/App/Index/findMoreVod", {{"keywords", "长河"}})
                                  .value("list")
                                  .toArray()[0]
                                  .toObject();
    EXPECT_EQ(other.value("is_collect").toInt(), 0);
    EXPECT_EQ(other.value("collect_id").toString(), "");
}

// The reply is read through the client's own models, so a key they do not know shows up as an
// empty field here.
TEST(BackendSearchTest, NothingFoundOffersAHorizontalSectionAndTopicsInTheModelsKeys) {
    Api a;
    const QJsonObject data = a.call("/App/Index/findMoreVod", {{"keywords", "没有这部片"}});
    EXPECT_TRUE(data.value("list").toArray().isEmpty());
    const QJsonObject cz = data.value("czList").toObject();
    const auto section =
        model::HomeChildCellModel::initChildCellModelwithDic(cz.value("cData").toObject(), 375);
    EXPECT_TRUE(section->isHor);
    // The size is asserted first, as an empty section would skip the loop and its checks.
    ASSERT_EQ(section->dataArray.size(), 4u);
    for (const auto& m : section->dataArray) {
        EXPECT_FALSE(m->vod_id.isEmpty());
        EXPECT_FALSE(m->vod_name.isEmpty());
        EXPECT_FALSE(m->vod_pic.isEmpty());
    }
    const QJsonArray topics = cz.value("zData").toArray();
    ASSERT_EQ(topics.size(), 6);
    const auto topic = model::SpecialModel::initModelWithDic(topics[0].toObject());
    EXPECT_EQ(topic->specialId, "300");
    EXPECT_EQ(topic->specialTitle, "年度高分佳作");
    // The count is compared as text, the form in which the model holds it.
    EXPECT_EQ(topic->specialMediaCount, "6");
    EXPECT_TRUE(topic->specialPic.startsWith(kBase));
}

} // namespace
