// Catalogue sections (rows and heights at two screen widths) and topics.
#include "model/HomeChildCellModel.h"
#include "model/ScreenWidth.h"
#include "model/SpecialModel.h"

#include "kit/core/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using model::HomeChildCellModel;
using model::SpecialModel;

namespace {

// Each item carries both a grid name and a card name, so either layout finds its own key. Zero
// gives an empty array, which is not the same input as a missing list.
QJsonArray items(int n) {
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(QJsonObject{
            {"vod_name", QString("t%1").arg(i)}, {"c_name", QString("c%1").arg(i)}, {"vod_id", i}});
    return a;
}

// Grids hold three items a row and cards two, rounded up: four grid items make 2 rows and three
// cards make 2. A parent id above 0 selects cards.
TEST(SectionModelTest, RowsAndHeights) {
    struct Case {
        const char* name;
        double width;
        int parentId;
        int count; // -1: no "list" key, -2: "list" is JSON null
        bool ad;
        int cateIndex;
        quint64 rows;
        float height;
    };
    // At width 375 a grid is 51 plus 246 for each row, so two rows give 51 + 492 = 543. Cards have
    // one height whatever their row count, 51 + 334 = 385 for one or three, and an ad adds 87,
    // making 472. With no items 51 remains, or 51 + 87 = 138 for cards with an ad. cateIndex 7
    // gives lower items in both layouts, and width 414 scales the items but not the 51 or the 87.
    const Case cases[] = {
        {"grid of six, 375", 375, 0, 6, false, 1, 2, 543.0f},
        {"grid of four, 375", 375, 0, 4, true, 1, 2, 543.0f}, // an ad does not change a grid
        {"grid of one, 414", 414, 0, 1, false, 1, 1, 317.081298828125f},
        {"grid of six, 414", 414, 0, 6, false, 1, 2, 583.16259765625f},
        {"gold grid of six, 375", 375, 0, 6, false, 7, 2, 499.7479553222656f},
        {"gold grid of six, 414", 414, 0, 6, false, 7, 2, 539.9105834960938f},
        {"cards of three, 375", 375, 5, 3, false, 1, 2, 385.0f},
        {"cards of three with ad, 375", 375, 5, 3, true, 1, 2, 472.0f},
        {"one card, 375", 375, 5, 1, false, 1, 1, 385.0f},
        {"cards of four, 414", 414, 5, 4, false, 1, 2, 407.0161437988281f},
        {"cards with ad, 414", 414, 5, 4, true, 1, 2, 494.0161437988281f},
        {"gold cards, 375", 375, 5, 2, false, 7, 1, 322.8399963378906f},
        {"gold cards, 414", 414, 5, 2, false, 7, 1, 344.67999267578125f},
        {"empty grid", 375, 0, 0, true, 1, 0, 51.0f},
        {"null list cards with ad", 375, 5, -2, true, 1, 0, 138.0f},
        {"absent list cards", 414, 5, -1, false, 1, 0, 51.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject dic{{"title", "热播"},
                        {"parent_id", c.parentId},
                        {"is_ad", c.ad ? 1 : 0},
                        {"cateIndex", c.cateIndex}};
        // Three inputs are kept apart: a list, possibly empty, a JSON null, and for -1 no key at
        // all.
        if (c.count >= 0)
            dic.insert("list", items(c.count));
        else if (c.count == -2)
            dic.insert("list", QJsonValue::Null);
        auto m = HomeChildCellModel::initChildCellModelwithDic(dic, c.width);
        EXPECT_EQ(m->childCellLines, c.rows);
        EXPECT_FLOAT_EQ(m->cellHeight, c.height);
        EXPECT_EQ(m->isHor, c.parentId > 0);
        // The markers -1 and -2 are raised to 0, since neither a null nor a missing list yields
        // items.
        EXPECT_EQ(m->dataArray.size(), size_t(std::max(c.count, 0)));
        EXPECT_EQ(m->cateIndex, quint64(c.cateIndex));
    }
}

// The ids and flags come as text here where the table above uses numbers, and must read the same:
// "3" becomes 3 and "1" becomes true.
TEST(SectionModelTest, FieldsItemsAndScreenWidthHook) {
    const QJsonObject dic =
        kit::json::parse(R"({"title": "猜你喜欢", "parent_id": "3", "is_ad": "1",
        "show_id": 12, "tag": "hot", "pid": "4", "type_pic": "http://i/x.png",
        "ad_info": {"type": 1, "vod_id": "9"}, "list": [{"c_name": "Card", "vod_name": "Grid"}]})")
            .toObject();
    auto hor = HomeChildCellModel::initChildCellModelwithDic(dic, 375);
    EXPECT_EQ(hor->title, "猜你喜欢");
    EXPECT_TRUE(hor->isHor);
    EXPECT_TRUE(hor->hasAd);
    EXPECT_EQ(hor->show_id, "12");
    EXPECT_EQ(hor->tag, "hot");
    EXPECT_EQ(hor->pid, "4");
    EXPECT_EQ(hor->parent_id, 3u);
    EXPECT_EQ(hor->ad_info.value("vod_id").toString(), "9");
    EXPECT_EQ(hor->type_pic, "http://i/x.png");
    // Stops the test if the list is empty, since the next check indexes the first item.
    ASSERT_EQ(hor->dataArray.size(), 1u);
    EXPECT_EQ(hor->dataArray[0]->vod_name, "Card"); // horizontal items read "c_name"

    // The same item is read again with the parent id 0: it now counts as a grid item, so its name
    // comes from "vod_name".
    QJsonObject grid = dic;
    grid.insert("parent_id", 0);
    auto g = HomeChildCellModel::initChildCellModelwithDic(grid, 375);
    EXPECT_EQ(g->dataArray[0]->vod_name, "Grid");

    // A negative parent id lays out a grid, so its items are grid items too.
    grid.insert("parent_id", -1);
    EXPECT_EQ(HomeChildCellModel::initChildCellModelwithDic(grid, 375)->dataArray[0]->vod_name,
              "Grid");

    // Without a width the main screen's is used: 375 by default, else the provider's.
    QJsonObject six{{"parent_id", 0}, {"list", items(6)}};
    EXPECT_FLOAT_EQ(HomeChildCellModel::initChildCellModelwithDic(six)->cellHeight, 543.0f);
    // The provider is shared by the whole process. Six items at its width of 414 must give the
    // same height as the 414 row of the table.
    model::setMainScreenWidthProvider([] { return 414.0; });
    EXPECT_FLOAT_EQ(HomeChildCellModel::initChildCellModelwithDic(six)->cellHeight,
                    583.16259765625f);
    // An empty function removes the provider and brings back the default of 375, so tests that run
    // later don't inherit 414.
    model::setMainScreenWidthProvider({});
    EXPECT_DOUBLE_EQ(model::mainScreenWidth(), 375.0);
}

// The content is a JSON null and reads "<null>", the media count is absent and reads "(null)", and
// the collect id is a raw reading that stays null. The icon comes from "zt_f_pic" and the larger
// text fields from their own keys, so a swap would show.
TEST(SectionModelTest, TopicTextForms) {
    auto t = SpecialModel::initModelWithDic(kit::json::parse(R"({"id": 15, "zt_title": "经典",
        "zt_f_pic": "f", "zt_pic": "p", "zt_content": null, "zt_detail": "d", "tag": "t"})")
                                                .toObject());
    EXPECT_EQ(t->specialId, "15");
    EXPECT_EQ(t->specialTitle, "经典");
    EXPECT_EQ(t->specialIcon, "f");
    EXPECT_EQ(t->specialPic, "p");
    EXPECT_EQ(t->specialContent, "<null>");
    EXPECT_EQ(t->specialMediaCount, "(null)");
    EXPECT_EQ(t->specialDetail, "d");
    EXPECT_EQ(t->tag, "t");
    EXPECT_FALSE(t->isCollect);
    EXPECT_TRUE(t->collectId.isNull());
}

} // namespace
