// The search result row: texts, score and badge by case, the marked name, and favourites
// against the backend: added and removed (the backend's own list agrees), a refused request
// changing nothing, no request without an id, a double tap sending one request, and a late reply
// after the row was reused updating its own record and leaving the new one alone.
#include "BrowseFixture.h"

#include "browse/SearchMediaListCell.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/Toast.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "util/UIColor.h"

#include <QJsonObject>

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

// Keeps the reported records themselves, so tests can check that a report carries the very object
// the row was given and not an equal one.
struct Reports : SearchMediaCellDelegate {
    std::vector<model::MediaModelPtr> seen;
    void searchMediaCellCollectBtnClickModel(const model::MediaModelPtr& m) override {
        seen.push_back(m);
    }
};

// Builds a record that is not a favourite and has no edit_id; tests that need another state set it
// afterwards. The default update text "0000" lets the score decide the badge.
model::MediaModelPtr title(const QString& id, const QString& name, const QString& score,
                           const QString& update = "0000") {
    auto m = std::make_shared<model::MediaModel>();
    m->vod_id = id;
    m->vod_name = name;
    m->vod_scroe = score;
    m->update_info = update;
    m->vod_actor = "林小雨，马天宇";
    m->vod_director = "张可";
    m->vod_area = "大陆";
    m->vod_addtime = "2026-10-02";
    m->vod_year = "2020";
    return m;
}

class ResultRowTest : public BrowseTest {
protected:
    // Each call makes a new screen and a new row and puts them in place of the earlier ones, while
    // the reports gathered so far are kept. A test that calls it several times therefore counts
    // reports over all its rows.
    std::shared_ptr<SearchMediaListCell> row(const model::MediaModelPtr& m) {
        makeWindowIfNeeded();
        // A screen as the root, where the toasts show.
        auto screen = std::make_shared<QRXBaseViewController>();
        ViewController::setRootViewController(*window, screen);
        View* root = screen->view();
        auto r = std::make_shared<SearchMediaListCell>();
        r->setFrame(QRectF(0, 100, 375, SearchMediaListCell::kHeight));
        r->setDelegate(&reports);
        r->setModel(m);
        root->addSubview(r);
        settle();
        return r;
    }
    // Waits until just `held` requests are in flight and then gives the row and the toast time to
    // settle. A failed wait ends this helper, not the test that called it.
    void idle(int held = 0) {
        ASSERT_TRUE(waitFor([held] { return kit::HttpClient::shared().inFlight() == held; }));
        settle(100);
    }
    // The backend's favourite record of `name` as a search shows it ("" when none).
    QString backendCollectId(const QString& name) {
        QString id;
        bool done = false;
        // Asks through a real search, so the answer comes from the server's own state and not from
        // the record the row has changed. Both callbacks set done, so a failed search ends the
        // wait as well and returns "".
        QZRequestManager::manger().getSearchWithKeyWords(
            name, QString(),
            [&](const QJsonObject& reply) {
                for (const QJsonValue& v : reply.value("data").toObject().value("list").toArray())
                    if (v.toObject().value("is_collect").toInt() == 1)
                        id = v.toObject().value("collect_id").toString();
                done = true;
            },
            [&](const kit::HttpError&) { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return id;
    }
    // Counts logged requests by exact path, from the start of the test, including those the server
    // refused.
    int requests(const std::string& path) const {
        int n = 0;
        for (const auto& e : server->requestLog())
            n += e.path == path;
        return n;
    }
    Reports reports;
};

TEST_F(ResultRowTest, TextsScoreBadgeAndTheMarkedName) {
    // The row reads the searched words from this shared object, not from its model, so they are
    // set before the rows are made.
    VazAvaVud::defaultObj().setCurSearchWords("长河");
    struct Case {
        const char* name;
        model::MediaModelPtr media;
        QString state;
        QString stateColor;
        QString badge;
        QString badgeColor;
        const char* badgeFont;
        double badgeSize;
    };
    // The state label and the badge follow different rules. A score of "0" or none gives 暂无 in the
    // one and 暂无评分 in the other; with an update text the badge shows that text, while the state
    // label still shows 8.0.
    const Case cases[] = {
        {"rated", title("1001", "长河落日", "7.2"), "7.2", "ffad43", "7.2", "f7b956", "PingFangSC-Semibold", 12},
        {"score 0", title("1002", "长河落日", "0"), "暂无", "777777", "暂无评分", "ffffff", "PingFangSC-Medium", 10},
        {"no score", title("1003", "长河落日", ""), "暂无", "777777", "暂无评分", "ffffff", "PingFangSC-Medium", 10},
        {"updating", title("1004", "长河落日", "8.0", "更新至12集"), "8.0", "ffad43", "更新至12集",
         "ffffff", "PingFangSC-Medium", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = row(c.media);
        EXPECT_EQ(r->stateLable().text(), c.state);
        EXPECT_EQ(r->stateLable().textColor(), UIColor::hexString(c.stateColor));
        EXPECT_EQ(r->pinfenLabel().text(), c.badge);
        EXPECT_EQ(r->pinfenLabel().textColor(), UIColor::hexString(c.badgeColor));
        // Compares the whole font, so family and weight are checked along with the size.
        EXPECT_EQ(r->pinfenLabel().font(), Fonts::named(c.badgeFont, c.badgeSize));
        EXPECT_EQ(r->actorLabel().text(), "林小雨，马天宇");
        EXPECT_EQ(r->mediaYearLabel().text(), "2020");
    }

    // The first occurrence of the words only; another letter case is not a match.
    auto twice = row(title("1001", "长河与长河", "7.2"));
    const AttributedText& marked = twice->nameLabel().attributedText();
    // 长河与长河 has the words at 0 and at 3; one run at 0 with length 2 means the second place stays
    // unmarked.
    ASSERT_EQ(marked.runs.size(), 1u);
    EXPECT_EQ(marked.runs[0].start, 0);
    EXPECT_EQ(marked.runs[0].length, 2);
    EXPECT_EQ(marked.runs[0].color.value(), UIColor::hexString("ffad43"));
    VazAvaVud::defaultObj().setCurSearchWords("abc");
    auto other = row(title("1001", "ABC剧场", "7.2"));
    ASSERT_EQ(other->nameLabel().attributedText().runs.size(), 1u);
    // "abc" does not match "ABC剧场", so the name is one run over its whole five characters in the
    // plain colour.
    EXPECT_EQ(other->nameLabel().attributedText().runs[0].length, 5);
    EXPECT_EQ(other->nameLabel().attributedText().runs[0].color.value(),
              UIColor::hexString("333333"));
}

// Follows one record through adding and removing. After each reply the button, the record, the
// toast and the backend's own list must agree.
TEST_F(ResultRowTest, AddAndRemoveAreConfirmedByTheBackend) {
    signIn();
    auto media = title("1001", "长河落日", "7.2");
    auto r = row(media);
    EXPECT_FALSE(r->collectBtn().isSelected());
    EXPECT_EQ(r->collectBtn().borderColor(), UIColor::hexString("ffad43"));

    tapView(r->collectBtn());
    EXPECT_FALSE(r->collectBtn().isSelected()); // not before the reply
    idle();
    EXPECT_EQ(toastText(), "收藏成功");
    EXPECT_TRUE(r->collectBtn().isSelected());
    EXPECT_EQ(r->collectBtn().backgroundColor(), UIColor::hexString("f2f2f2"));
    EXPECT_TRUE(media->is_collect);
    EXPECT_FALSE(media->edit_id.isEmpty());
    // The edit_id stored in the record must be the id the backend gave this favourite, because
    // removing it later depends on that id.
    EXPECT_EQ(backendCollectId("长河落日"), media->edit_id);
    ASSERT_EQ(reports.seen.size(), 1u);
    // The report comes once the backend has agreed, and carries the same record object.
    EXPECT_EQ(reports.seen[0], media);

    // Saved because removal clears is_collect but leaves edit_id in the record. A filled edit_id
    // is therefore no sign of a favourite; is_collect is.
    const QString editId = media->edit_id;
    tapView(r->collectBtn());
    idle();
    EXPECT_EQ(toastText(), "已取消收藏");
    EXPECT_FALSE(r->collectBtn().isSelected());
    EXPECT_FALSE(media->is_collect);
    EXPECT_EQ(media->edit_id, editId); // kept
    EXPECT_EQ(backendCollectId("长河落日"), "");
    EXPECT_EQ(reports.seen.size(), 2u);
}

TEST_F(ResultRowTest, RefusedMissingIdAndDoubleTapSendNothingMore) {
    signIn();
    // Refused: nothing changes, nothing is reported.
    backend::Fault refuse;
    refuse.kind = backend::Fault::Kind::Code;
    refuse.code = 500;
    refuse.msg = "收藏失败";
    // Just one add request is refused; the later ones in this test reach the backend.
    refuse.times = 1;
    server->setFault("/App/UserCollect/add", refuse);
    auto media = title("1002", "星海迷航", "9.3");
    auto r = row(media);
    tapView(r->collectBtn());
    idle();
    EXPECT_FALSE(r->collectBtn().isSelected());
    EXPECT_FALSE(media->is_collect);
    EXPECT_TRUE(media->edit_id.isEmpty());
    EXPECT_TRUE(reports.seen.empty());

    // No id: no request of either kind.
    auto noId = row(title("", "无名", "1"));
    tapView(noId->collectBtn());
    auto favourite = title("1003", "午夜列车", "7.5");
    // Marked as a favourite but without an edit_id: the tap would mean a removal, and there is no
    // id to send for it. The button must stay selected.
    favourite->is_collect = true;
    auto noEdit = row(favourite);
    EXPECT_TRUE(noEdit->collectBtn().isSelected());
    tapView(noEdit->collectBtn());
    idle();
    // The one add request is the refused one from above; neither row without an id has added to
    // either count.
    EXPECT_EQ(requests("/App/UserCollect/add"), 1);
    EXPECT_EQ(requests("/App/UserCollect/delete"), 0);
    EXPECT_TRUE(noEdit->collectBtn().isSelected());

    // Two taps while the request is out: one request, one favourite.
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    hold.times = 1;
    server->setFault("/App/UserCollect/add", hold);
    // The refusal left this record unchanged, so the same one can be added now.
    auto again = row(media);
    tapView(again->collectBtn());
    // Makes sure the first request has reached the server before the second tap; otherwise the tap
    // might not fall within the time it is out.
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    tapView(again->collectBtn());
    server->releaseHeld();
    idle();
    // One refused request and one held request make 2. A second request from the double tap would
    // make 3.
    EXPECT_EQ(requests("/App/UserCollect/add"), 2);
    EXPECT_TRUE(again->collectBtn().isSelected());
    // The single report is from the held request that succeeded: the refusal and the taps without
    // an id gave none.
    EXPECT_EQ(reports.seen.size(), 1u);
}

TEST_F(ResultRowTest, ALateReplyAfterReuseUpdatesItsRecordAndLeavesTheNewRowAlone) {
    signIn();
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    hold.times = 1;
    server->setFault("/App/UserCollect/add", hold);
    auto first = title("1001", "长河落日", "7.2");
    auto second = title("1002", "星海迷航", "9.3");
    auto r = row(first);
    tapView(r->collectBtn());
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    // From here the row shows another record while the request for the first is still out, so the
    // reply must be applied to the record it was sent for and not to the row's present one.
    r->setModel(second); // the list reused the row
    server->releaseHeld();
    idle();
    EXPECT_TRUE(first->is_collect);
    EXPECT_FALSE(first->edit_id.isEmpty());
    EXPECT_FALSE(second->is_collect);
    // The button must follow the second record, which is no favourite, although the reply that has
    // just arrived was a success.
    EXPECT_FALSE(r->collectBtn().isSelected());
    ASSERT_EQ(reports.seen.size(), 1u);
    // The delegate is still told of the change, with the record the tap was made on.
    EXPECT_EQ(reports.seen[0], first);
}

} // namespace
