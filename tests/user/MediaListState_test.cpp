// The media list's state without views: history pages (a page number moves on only when its page
// arrives, late pages of an older list are dropped), and the selection kept in the order made.
#include "user/MediaListState.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

QJsonObject page(int first, int count, int listCount, int code = 200) {
    QJsonArray list;
    for (int i = first; i < first + count; ++i)
        list.append(QJsonObject{{"id", QString::number(i)}, {"vod_id", QString::number(1000 + i)}});
    return QJsonObject{{"code", code},
                       {"data", QJsonObject{{"list", list}, {"listCount", listCount}}}};
}

QStringList ids(const MediaListState& s) {
    QStringList out;
    for (const auto& m : s.medias())
        out << m->edit_id;
    return out;
}

TEST(MediaListState, HistoryPagesMoveOnOnlyWhenTheyArrive) {
    MediaListState s;
    auto first = s.requestFirstPage();
    EXPECT_EQ(first.page, 1);
    auto out = s.historyPageArrived(first, page(0, 30, 45));
    EXPECT_TRUE(out.reload);
    EXPECT_FALSE(out.noMoreData);
    EXPECT_EQ(s.count(), 30);

    // A page that is refused or never arrives is asked for again.
    auto lost = s.requestNextPage();
    EXPECT_EQ(lost.page, 2);
    out = s.historyPageArrived(lost, page(0, 0, 45, 500));
    EXPECT_FALSE(out.reload);
    EXPECT_EQ(s.curPage(), 1);
    EXPECT_EQ(s.requestNextPage().page, 2) << "after a request that failed in transport too";
    auto second = s.requestNextPage();
    EXPECT_EQ(second.page, 2);
    out = s.historyPageArrived(second, page(30, 15, 45));
    EXPECT_TRUE(out.noMoreData);
    EXPECT_EQ(s.curPage(), 2);
    EXPECT_EQ(s.count(), 45);
    EXPECT_EQ(ids(s).removeDuplicates(), 0);

    // A late page of the earlier list does not land in a new one.
    auto late = s.requestNextPage();
    auto fresh = s.requestFirstPage();
    EXPECT_TRUE(s.historyPageArrived(late, page(45, 5, 50)).stale);
    EXPECT_FALSE(s.isCurrent(late));
    out = s.historyPageArrived(fresh, page(0, 30, 30));
    EXPECT_TRUE(out.noMoreData) << "exactly as many as the backend holds";
    EXPECT_EQ(s.count(), 30);
    EXPECT_EQ(s.curPage(), 1);

    // A refused first page empties the list; an empty one is the end.
    out = s.historyPageArrived(s.requestFirstPage(), page(0, 0, 0, 500));
    EXPECT_TRUE(out.reload);
    EXPECT_TRUE(out.empty);
    EXPECT_FALSE(out.noMoreData);
    out = s.historyPageArrived(s.requestFirstPage(), page(0, 0, 0));
    EXPECT_TRUE(out.empty);
    EXPECT_TRUE(out.noMoreData);
}

TEST(MediaListState, SelectionKeepsItsOrderAndEditingResetsIt) {
    MediaListState s;
    s.historyPageArrived(s.requestFirstPage(), page(0, 4, 4));
    s.setEdit(true);
    EXPECT_TRUE(s.mediaAt(2)->isEdit) << "records carry the check box";
    s.setSelected(2, true);
    s.setSelected(0, true);
    s.setSelected(3, true);
    s.setSelected(0, false);
    EXPECT_EQ(s.selectionIds(), (QJsonArray{"2", "3"}));
    EXPECT_TRUE(s.mediaAt(3)->isSelect);
    EXPECT_FALSE(s.allSelected());
    EXPECT_FALSE(s.setSelected(9, true)) << "an index outside the list";
    s.selectAll();
    EXPECT_TRUE(s.allSelected());
    s.deselectAll();
    EXPECT_EQ(s.selectedCount(), 0);
    EXPECT_FALSE(s.mediaAt(1)->isSelect);

    s.setSelected(1, true);
    s.setSelected(3, true);
    s.removeSelected();
    EXPECT_EQ(ids(s), (QStringList{"0", "2"}));
    s.setSelected(0, true);
    s.setEdit(false);
    EXPECT_EQ(s.selectedCount(), 0);
    EXPECT_FALSE(s.mediaAt(0)->isEdit);
    EXPECT_FALSE(s.mediaAt(0)->isSelect);

    // Topics: selected by row, sent by their favourite ids.
    auto topic = [](const char* id) {
        auto t = std::make_shared<model::SpecialModel>();
        t->specialId = id;
        return t;
    };
    s.setShowsTopics(true);
    s.setTopics({topic("z1"), topic("z2")});
    EXPECT_EQ(s.count(), 2);
    s.setSelected(1, true);
    s.setSelected(0, true);
    EXPECT_EQ(s.selectionIds(), (QJsonArray{"z2", "z1"}));
    EXPECT_TRUE(s.allSelected());
}

} // namespace
