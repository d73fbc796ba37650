// The title and episode factories over small items shaped like the backend's replies, and the
// update text as a table.
#include "model/MediaModel.h"

#include "kit/core/Json.h"

#include <gtest/gtest.h>

#include <QJsonObject>

using model::MediaModel;

namespace {

// Takes the parsed value as an object, the shape the factories expect. The parser also reads bare
// values such as 12, which the update text table relies on.
QJsonObject item(const char* json) {
    return kit::json::parse(json).toObject();
}

// Covers how this factory turns mixed JSON types into text: the number 8.5 becomes "8.5" and the
// id 1001 becomes "1001".
TEST(MediaModelTest, SearchFactoryReadsTextForms) {
    auto m = MediaModel::mediaModelWithDic(item(R"({
        "vod_dozozi_name": null, "vod_scroe": 8.5, "vod_director": "D", "vod_area": "CN",
        "vod_actor": "A", "vod_pic": "http://p/1.jpg", "vod_addtime": "2019-01-01",
        "vod_id": 1001, "vod_year": "2019", "is_collect": "1", "collect_id": 77,
        "is_end": 0, "d_total": 24, "t_id": 3, "vod_continu": "12"})"));
    // The item has no "vod_name" at all, which reads "(null)", while the key below is present with
    // a JSON null and reads "<null>". The two markers must stay distinct.
    EXPECT_EQ(m->vod_name, "(null)");
    EXPECT_EQ(m->vod_dozozi_name, "<null>");
    EXPECT_EQ(m->vod_scroe, "8.5");
    EXPECT_EQ(m->vod_id, "1001");
    EXPECT_TRUE(m->is_collect);
    // The edit id comes from "collect_id" in this factory; the history and favourites factories
    // take it from "id".
    EXPECT_EQ(m->edit_id, "77");
    EXPECT_FALSE(m->isEnd);
    EXPECT_EQ(m->totalCount, "24");
    // One key, "t_id", fills both the media type and the cid.
    EXPECT_EQ(m->mediaType, "3");
    EXPECT_EQ(m->cid, "3");
    EXPECT_EQ(m->update_info, "更新至12集");
    // This factory leaves the rate at 0, whereas the play factory starts it at 1.
    EXPECT_EQ(m->playBackRate, 0.0);
}

// With no "t_id" the search factory stores the text "(null)" for the kind, where the list factory
// below leaves a null string. Code that tests for a missing kind has to know which factory built
// the model.
TEST(MediaModelTest, SearchItemWithoutKindReadsNullText) {
    auto m = MediaModel::mediaModelWithDic(item(R"({"vod_name": "x"})"));
    EXPECT_EQ(m->mediaType, "(null)");
    EXPECT_EQ(m->cid, "(null)");
    EXPECT_TRUE(m->edit_id.isNull()); // raw: no value for an absent key
    EXPECT_EQ(m->update_info, "0000");
}

// One grid item goes through two factories to show which keys each reads, followed by items with
// the other key names the remaining factories look for.
TEST(MediaModelTest, ListFactoriesKeepRawKindAndCount) {
    const QJsonObject grid = item(R"({"vod_name": "G", "vod_id": "5", "pid": 9, "is_end": "1",
        "d_total": 40, "t_id": 2, "vod_continu": "40", "vod_dozozi_name": "g", "vod_area": "US",
        "vod_pic": "p", "vod_scroe": "7"})");
    auto list = MediaModel::mediaListModelWithDic(grid);
    EXPECT_EQ(list->pid, "9");
    EXPECT_EQ(list->mediaType, "2");
    EXPECT_EQ(list->cid, "2");
    EXPECT_EQ(list->totalCount, "40");
    EXPECT_TRUE(list->isEnd);
    // The item is finished, of kind 2, and has "vod_continu" 40, so the text says all 40 rather
    // than updated to 40.
    EXPECT_EQ(list->update_info, "全40集");

    auto sift = MediaModel::mediaSiftListModelWithDic(grid);
    // The item does hold a "pid" of 9, but this factory doesn't read it.
    EXPECT_TRUE(sift->pid.isNull());
    EXPECT_EQ(sift->update_info, "全40集");

    // Absent keys split two ways in one factory: kind and count are raw readings and stay null,
    // while the pid is a text reading and becomes "(null)".
    auto bare = MediaModel::mediaListModelWithDic(item(R"({"vod_name": "x"})"));
    EXPECT_TRUE(bare->mediaType.isNull());
    EXPECT_TRUE(bare->totalCount.isNull());
    EXPECT_EQ(bare->pid, "(null)");

    // Horizontal items keep name, picture and score under "c_name", "c_pic" and
    // "vod_dozozi_score", and these land in the same fields that grid items fill.
    auto hor = MediaModel::mediaListHorModelWithDic(item(R"({"c_name": "H", "c_pic": "cp",
        "vod_id": 3, "cf_name": "sub", "vod_dozozi_score": "9.1", "pid": "4", "t_id": "1",
        "vod_continu": "20200101"})"));
    EXPECT_EQ(hor->vod_name, "H");
    EXPECT_EQ(hor->vod_pic, "cp");
    EXPECT_EQ(hor->vod_sub_title, "sub");
    EXPECT_EQ(hor->vod_scroe, "9.1");
    // An eight digit value is shown as an issue, ending in 期, not as an episode number ending in
    // 集.
    EXPECT_EQ(hor->update_info, "更新至20200101期");

    auto pop = MediaModel::mediaIndexPopluarsWithDic(item(R"({"d_name": "P", "d_score": 6,
        "vod_id": 8, "vod_pic": "pp", "pid": 1, "vod_continu": 3})"));
    EXPECT_EQ(pop->vod_name, "P");
    EXPECT_EQ(pop->vod_scroe, "6");
    EXPECT_EQ(pop->update_info, "更新至3集");

    // Both name keys are present, so this proves that "vod_name" is read here and "d_name" is
    // passed over, the reverse of the factory above.
    auto pop19 = MediaModel::mediaIndexPopluars2019WithDic(item(R"({"vod_name": "Q",
        "vod_scroe": "5", "d_name": "ignored", "vod_continu": "0"})"));
    EXPECT_EQ(pop19->vod_name, "Q");
    EXPECT_EQ(pop19->vod_scroe, "5");
    EXPECT_EQ(pop19->update_info, "0000");
}

// Runs each row through the search, list and horizontal factories. The last two share a column of
// expected texts; the search factory differs from them for unfinished values of four or five
// digits.
TEST(MediaModelTest, UpdateTextRules) {
    struct Case {
        const char* name;
        // These columns hold JSON source, so "\"12\"" is a text and "12" a number. Kind and end
        // flag are parsed unconditionally and can't be nullptr.
        const char* vodContinu; // JSON, nullptr for absent
        const char* tId;
        const char* isEnd;
        const char* search;
        const char* list;
    };
    // Zero, absent and non-numeric values give "0000" even when the title is finished. Next, a
    // finished title of kind 2 or 4 gives the all-episodes text; kind 1 doesn't, so a finished
    // "12" there still reads as updated to 12. After that the digit count decides: up to three
    // digits give 集 and eight give 期 everywhere, while four and five give an empty text in search
    // but 集 and 期 in lists.
    const Case cases[] = {
        {"zero", "\"0\"", "2", "1", "0000", "0000"},
        {"absent", nullptr, "4", "1", "0000", "0000"},
        {"not numeric", "\"abc\"", "1", "0", "0000", "0000"},
        {"eight digits", "\"20191231\"", "1", "0", "更新至20191231期", "更新至20191231期"},
        {"four digits", "\"1234\"", "1", "0", "", "更新至1234集"},
        {"five digits", "\"12345\"", "1", "0", "", "更新至12345期"},
        {"three digits", "\"123\"", "1", "0", "更新至123集", "更新至123集"},
        {"finished series", "\"12\"", "2", "1", "全12集", "全12集"},
        {"finished show", "\"12\"", "4", "1", "全12集", "全12集"},
        {"finished film kind", "\"12\"", "1", "1", "更新至12集", "更新至12集"},
        {"unfinished series", "\"12\"", "2", "0", "更新至12集", "更新至12集"},
        {"finished beats empty", "\"1234\"", "\"2\"", "\"1\"", "全1234集", "全1234集"},
        {"number value", "12", "1", "0", "更新至12集", "更新至12集"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject dic{{"t_id", kit::json::parse(c.tId)}, {"is_end", kit::json::parse(c.isEnd)}};
        // The key is left out altogether for nullptr; inserting a JSON null would test a different
        // input.
        if (c.vodContinu)
            dic.insert("vod_continu", kit::json::parse(c.vodContinu));
        EXPECT_EQ(MediaModel::mediaModelWithDic(dic)->update_info, QString::fromUtf8(c.search));
        EXPECT_EQ(MediaModel::mediaListModelWithDic(dic)->update_info, QString::fromUtf8(c.list));
        EXPECT_EQ(MediaModel::mediaListHorModelWithDic(dic)->update_info,
                  QString::fromUtf8(c.list));
    }
}

// Two play entries, the second with a numeric title and no download address, check that each entry
// is read on its own.
TEST(MediaModelTest, PlayFactory) {
    auto m = MediaModel::playModelWithDic(item(R"({"vod_name": "Film", "vod_use_content": "syn",
        "vod_id": "42", "cid": 6, "recommenData": [{"vod_id": 1}, {"vod_id": 2}],
        "vod_urlArr": [{"vod_key": "第1集", "vod_play": "http://a/1.m3u8", "vod_down": "http://d/1.m3u8"},
                       {"vod_key": 2, "vod_play": "http://a/2.m3u8"}]})"));
    EXPECT_EQ(m->playBackRate, 1.0);
    EXPECT_EQ(m->scalMode, 0);
    EXPECT_EQ(m->vod_content, "syn");
    // The cid is taken from "cid" here, not from "t_id" as in the search and list factories.
    EXPECT_EQ(m->cid, "6");
    EXPECT_EQ(m->recommen.size(), 2);
    // The size check must stop the test on failure, because the lines below index both entries.
    ASSERT_EQ(m->play_urls.size(), 2u);
    EXPECT_EQ(m->play_urls[0]->title, "第1集");
    EXPECT_EQ(m->play_urls[0]->url, "http://a/1.m3u8");
    EXPECT_EQ(m->play_urls[0]->downUrl, "http://d/1.m3u8");
    EXPECT_FALSE(m->play_urls[0]->select);
    EXPECT_EQ(m->play_urls[1]->title, "2");
    // A missing "vod_down" leaves a null string, so an entry without a download differs from one
    // whose address is "(null)" text.
    EXPECT_TRUE(m->play_urls[1]->downUrl.isNull());

    // An empty reply still gives a usable model: no entries, the rate at 1 and a null cid.
    auto empty = MediaModel::playModelWithDic({});
    EXPECT_TRUE(empty->play_urls.empty());
    EXPECT_EQ(empty->playBackRate, 1.0);
    EXPECT_TRUE(empty->cid.isNull());
}

TEST(MediaModelTest, HistoryFavouriteAndCardFactories) {
    auto h = MediaModel::mediaHistroyListWithDic(item(R"({"vod_name": "N", "vod_id": 3,
        "play_url": "http://a/3.m3u8", "play_degree": "50%", "nowtime": 125, "totaltime": "3600",
        "play_title": "第3集", "id": 901})"));
    EXPECT_EQ(h->history_zizi, "http://a/3.m3u8");
    EXPECT_EQ(h->play_progress, "50%");
    // The position arrives as a number and the total as text, and both end up as integers; with
    // the keys absent the position is 0.
    EXPECT_EQ(h->nowTime, 125);
    EXPECT_EQ(h->totalTime, 3600);
    EXPECT_EQ(h->play_index, "第3集");
    // This is the record's own "id", 901, and not the title's "vod_id", 3.
    EXPECT_EQ(h->edit_id, "901");
    EXPECT_EQ(MediaModel::mediaHistroyListWithDic({})->nowTime, 0);

    auto f = MediaModel::mediaCollectionListWithDic(item(R"({"vod_name": "F", "id": 5})"));
    EXPECT_EQ(f->edit_id, "5");
    EXPECT_EQ(f->vod_pic, "(null)");

    const QJsonObject cardItem =
        item(R"({"vod_name": "C", "vod_pic": "p", "vod_id": 1, "vod_scroe": 9})");
    // Both factories read the same item, and the flag is what tells a card from a page afterwards.
    auto card = MediaModel::mediaCardInfoWithDic(cardItem);
    auto page = MediaModel::mediaVcInfoWithDic(cardItem);
    EXPECT_TRUE(card->isMediaUserCardInfo);
    EXPECT_FALSE(page->isMediaUserCardInfo);
    EXPECT_EQ(page->vod_scroe, "9");
}

} // namespace
