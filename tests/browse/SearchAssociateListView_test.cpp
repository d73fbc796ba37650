// The suggestion overlay against the backend, the 1.0 s wait on the virtual clock: one request
// for five quick characters, none after a clear, the line with the whole text while waiting and
// shortened past 12 characters when nothing is suggested, earlier suggestions kept on an empty
// reply, the first occurrence marked, the two reports, and late replies dropped (for earlier
// words, and after a clear).
#include "BrowseFixture.h"

#include "browse/SearchAssociateListView.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"
#include "util/UIColor.h"

#include <QJsonObject>

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

// Writes both kinds of report into one list, so a test can check their order and number as well as
// their content: "word:" with the text for a suggestion, "line" for the search line.
struct Reports : SearchAssociateListViewDelegate {
    QStringList seen;
    void searchAssociateListViewSelectedAssicateWords(const QJsonValue& w) override {
        seen << "word:" + w.toString();
    }
    void searchAssociateListViewNoAssoicateWordsBtnClick() override { seen << "line"; }
};

class SuggestionsTest : public BrowseTest {
protected:
    // Puts a new overlay below the top 88 points of the window. The delegate is a member of the
    // fixture, so it outlives the test body that uses the overlay.
    std::shared_ptr<SearchAssociateListView> overlay() {
        makeWindowIfNeeded();
        auto root = std::make_shared<View>(QRectF(0, 0, 375, 812));
        window->setRootView(root);
        auto v = std::make_shared<SearchAssociateListView>(QRectF(0, 88, 375, 812 - 88));
        v->setDelegate(&reports);
        root->addSubview(v);
        step(0);
        return v;
    }
    // Moves the virtual clock by `ms`, then lets replies arrive (all but `held` of them) and the
    // main queue run.
    void step(std::int64_t ms, int held = 0) {
        // The order matters: a wait that falls due must first send its request, then the replies
        // are awaited, and only then are queued updates run and laid out. A failed wait ends this
        // helper but not the calling test.
        clock.clock.advance(ms);
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitFor([held] { return kit::HttpClient::shared().inFlight() == held; }));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        window->view()->layoutIfNeeded();
    }
    // The words of each suggestion request in the order the server logged them; other paths are
    // left out.
    QStringList requested() const {
        QStringList out;
        for (const auto& e : server->requestLog())
            if (e.path == "/App/Index/backThinkVod")
                out << e.params.toObject().value("words").toString();
        return out;
    }
    QStringList rows(SearchAssociateListView& v) {
        QStringList out;
        for (int i = 0; i < v.tableview().numberOfRowsInSection(0); ++i) {
            // Each row is scrolled to and laid out before its cell is asked for, so rows outside
            // the visible part can be read too. The list is left scrolled to its last row.
            v.tableview().scrollToRowAtIndexPath({0, i}, TableViewScrollPosition::None, false);
            v.tableview().layoutIfNeeded();
            out << v.tableview().cellForRowAtIndexPath({0, i})->textLabel().text();
        }
        return out;
    }
    // Line and table exclude each other, so both are checked. After a clear this is false too,
    // with an empty table.
    bool lineShown(SearchAssociateListView& v) {
        return !v.noAssoicateWordsView().isHidden() && v.tableview().isHidden();
    }
    Reports reports;
};

TEST_F(SuggestionsTest, OneRequestAfterTheTextRestsForOneSecondAndNoneAfterAClear) {
    auto v = overlay();
    const QString text = "星河彼岸的";
    for (int i = 1; i <= text.size(); ++i) {
        v->reloadWithCurWords(text.left(i));
        // Each character comes 900 ms after the one before and starts the wait again. Five steps
        // make 4500 ms in all, yet no single rest reaches 1000 ms, so nothing is sent.
        step(900);
    }
    EXPECT_TRUE(requested().isEmpty());
    // Before any reply the line shows the whole text.
    EXPECT_TRUE(lineShown(*v));
    EXPECT_EQ(v->noAssLabel().text(), "查看「星河彼岸的」的搜索结果");
    // 900 + 100 ms completes the second of rest, and one request goes out with the full text, none
    // for the shorter ones.
    step(100);
    EXPECT_EQ(requested(), QStringList{"星河彼岸的"});
    EXPECT_EQ(rows(*v), QStringList{"星河彼岸的少年与他的十六封旧来信"});
    EXPECT_FALSE(lineShown(*v));

    v->reloadWithCurWords("长");
    step(500);
    // The clear comes 500 ms into the wait. The 2000 ms after it would be ample for the request to
    // go out if the wait were still running, but the count stays at 1.
    v->reloadWithCurWords(SearchAssociateListView::kExitWord);
    step(2000);
    EXPECT_EQ(requested().size(), 1);
    EXPECT_EQ(v->tableview().numberOfRowsInSection(0), 0);
    EXPECT_FALSE(lineShown(*v));
}

TEST_F(SuggestionsTest, NoSuggestionsShowTheLineShortenedPastTwelveCharacters) {
    auto v = overlay();
    struct Case {
        const char* name;
        QString words;
        QString line;
    };
    // The two cases sit on either side of the limit. Twelve characters stay whole; thirteen keep
    // the first four, 一二三四, and the last five, 九十甲乙丙, with "..." for the four between.
    const Case cases[] = {
        {"12 characters, whole", "一二三四五六七八九十甲乙", "查看「一二三四五六七八九十甲乙」的搜索结果"},
        {"13 characters, 4 ... 5", "一二三四五六七八九十甲乙丙", "查看「一二三四...九十甲乙丙」的搜索结果"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind, so each case starts from an empty overlay.
        v->reloadWithCurWords(SearchAssociateListView::kExitWord);
        v->reloadWithCurWords(c.words);
        step(1000);
        EXPECT_TRUE(lineShown(*v));
        EXPECT_EQ(v->noAssLabel().text(), c.line);
    }
    tapView(v->noAssoicateWordsView());
    EXPECT_EQ(reports.seen, QStringList{"line"});
}

TEST_F(SuggestionsTest, AnEmptyReplyKeepsEarlierSuggestionsMarkedWithTheirWords) {
    auto v = overlay();
    // The fixed reply includes an entry without the typed words, so marked and unmarked rows can
    // be compared in one list.
    server->replaceData("/App/Index/backThinkVod",
                        QJsonObject{{"list", QJsonArray{"长河长河", "天长地久", "别的"}}});
    v->reloadWithCurWords("长河");
    step(1000);
    ASSERT_EQ(rows(*v), (QStringList{"长河长河", "天长地久", "别的"}));
    // Only the first occurrence is marked; an entry without the words is all "333333".
    auto first = v->tableview().cellForRowAtIndexPath({0, 0});
    // 长河长河 holds the words twice; a single run from 0 with length 2 shows that the second pair is
    // not marked.
    const AttributedText& marked = first->textLabel().attributedText();
    ASSERT_EQ(marked.runs.size(), 1u);
    EXPECT_EQ(marked.runs[0].start, 0);
    EXPECT_EQ(marked.runs[0].length, 2);
    EXPECT_EQ(marked.runs[0].color.value(), UIColor::hexString("ffad43"));
    const AttributedText& other = v->tableview().cellForRowAtIndexPath({0, 1})->textLabel().attributedText();
    EXPECT_EQ(other.runs[0].color.value(), UIColor::hexString("333333"));

    server->replaceData("/App/Index/backThinkVod", QJsonObject{{"list", QJsonArray{}}});
    // The empty reply changes neither the rows nor curSearchWord, which stays 长河: it names the
    // words the shown rows belong to, not the latest ones typed.
    v->reloadWithCurWords("长河落");
    step(1000);
    EXPECT_EQ(rows(*v).size(), 3);
    EXPECT_EQ(v->curSearchWord(), "长河");
    EXPECT_FALSE(lineShown(*v));

    tapView(*v->tableview().cellForRowAtIndexPath({0, 1}));
    EXPECT_EQ(reports.seen, QStringList{"word:天长地久"});
}

TEST_F(SuggestionsTest, LateRepliesForEarlierWordsOrFromBeforeAClearAreDropped) {
    auto v = overlay();
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    // Only the first request is held; the next one for the same path is answered at once, which
    // makes the replies arrive out of order.
    hold.times = 1;
    server->setFault("/App/Index/backThinkVod", hold);
    v->reloadWithCurWords("长");
    // Advances the clock directly because step(1000) would wait for no request in flight, and this
    // one is held.
    clock.clock.advance(1000);
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    v->reloadWithCurWords("长河");
    // Waits until one request, the held one, is left, so the reply for 长河 is already in the list
    // when the older one is released.
    step(1000, 1);
    EXPECT_EQ(rows(*v), QStringList{"长河落日"});
    server->releaseHeld();
    step(0);
    EXPECT_EQ(rows(*v), QStringList{"长河落日"});
    EXPECT_EQ(v->curSearchWord(), "长河");

    // Cleared while the request is out: the list stays empty.
    server->setFault("/App/Index/backThinkVod", hold);
    v->reloadWithCurWords("风起");
    clock.clock.advance(1000);
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    v->reloadWithCurWords(SearchAssociateListView::kExitWord);
    server->releaseHeld();
    step(0);
    EXPECT_EQ(v->tableview().numberOfRowsInSection(0), 0);
    EXPECT_TRUE(v->dataArray().isEmpty());
}

} // namespace
