// Routing of payloads: every type code through the three readers, the uid link, the fixed
// table of routable screens and fields (unknown names and fields refused), the http/https rule
// for the browser, and the play-screen entries with their removal of an earlier play screen.
#include "ShellFixture.h"

#include "app/ScreenFactory.h"
#include "model/MediaModel.h"
#include "model/UserModel.h"

#include <QJsonArray>

namespace {

using namespace kit::ui;
using shelltest::ShellTest;

// Picks which of the three controller entry points route() hands the payload to.
enum class Reader { Banner, Ad, Push };

// Turns each routing outcome into one line of text, so the tables below can state push, present,
// browser or nothing as plain strings such as "push play:12 hidesTabBar".
class RoutingTest : public ShellTest {
protected:
    // Routes `payload` through `reader` on a fresh shell and describes what happened: the
    // browser address, or the screen now on top with how it came and what it was given.
    QString route(Reader reader, const QJsonObject& payload) {
        // The window is kept between calls, but showMain builds new stacks, so a screen opened by
        // the previous call cannot be mistaken for this one's result. The browser list is filled
        // by a hook for the whole test and has to be emptied by hand.
        showShell();
        browserUrls.clear();
        VazAvaVud& app = VazAvaVud::defaultObj();
        // Taken after the new shell is up and before the reader runs; it is the baseline for
        // deciding that nothing was pushed.
        const auto before = stackNames();
        switch (reader) {
        case Reader::Banner:
            app.selectedIndexWithData(payload);
            break;
        case Reader::Ad:
            app.selectedWithAd(payload);
            break;
        case Reader::Push:
            app.remoteJumpPageWithData(payload);
            break;
        }
        // Pushes and presentations may be animated on the virtual clock; without this turn the top
        // screen could still be the old one.
        settle();
        // Checked first, because a browser route leaves the stacks as they were and would
        // otherwise read as "nothing".
        if (!browserUrls.isEmpty())
            return "browser " + browserUrls.join(' ');
        ViewController* top = app.getCurrentVC();
        const bool presented = top && top->presentingViewController() != nullptr;
        // (Presentations go through the root-most container, so "on the current screen" and
        // "on the root screen" look alike here.)
        const QString how = presented ? "present" : "push";
        // Both conditions are needed: a presented screen leaves the stack names equal too, so
        // comparing the names alone would report a presentation as "nothing".
        if (!presented && stackNames() == before)
            return "nothing";
        QString text = how + " " + nameOf(top);
        if (auto* placeholder = dynamic_cast<PlaceholderScreen*>(top)) {
            // QJsonObject keeps its keys sorted, so the compact text is stable and the expected
            // strings list pid, tag, type in that order.
            const QJsonObject values = placeholder->routedValues();
            if (!values.isEmpty())
                text += " " + QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
            // The title is added only when it differs from the detail screen's usual one, which is
            // why a plain code 2 route reads just "push SpecialDetailViewController".
            if (placeholder->className() == "SpecialDetailViewController" &&
                placeholder->qztitle() != "专题详情")
                text += " title=" + placeholder->qztitle();
        }
        if (top && top->hidesBottomBarWhenPushed())
            text += " hidesTabBar";
        return text;
    }
};

// Runs every row through the three readers with the same payload, so the columns show where they
// differ for one code.
TEST_F(RoutingTest, EveryTypeCodeThroughTheThreeReaders) {
    // All target fields are present at once with different values, so the result reveals which
    // field a reader took. Code 1 gives play:12 from vod_id for a banner, but the ad_url address
    // for an ad. The topic values differ in the same way: pid 9 comes from zt_router, pid 2 from
    // the top level.
    const QJsonObject full = {
        {"vod_id", "12"},
        {"web_url", "https://w.example/p"},
        {"ad_url", "https://a.example/q?x=1"},
        {"ios_url", "https://i.example/"},
        {"ios_router", QJsonObject{{"vcname", "SpecialDetailViewController"}}},
        {"zt_router", QJsonObject{{"zt_type", "热门"}, {"zt_tag", 3}, {"zt_pid", "9"}}},
        {"zt_type", "推荐"},
        {"zt_tag", "1"},
        {"zt_pid", 2},
        {"rout", "bindtel"},
    };
    struct Case {
        QJsonValue type;
        QString banner, ad, push;
    };
    // The web screen's line with %1 for the address; cases that present the screen instead of
    // pushing it are written out in full.
    const QString web = "push EventViewController {\"loadUrl\":\"%1\"} hidesTabBar";
    // With no token id set, codes 94 to 96 end in uid=(null), joined with "?" to w.example/p and
    // with "&" to the ad address, which already has a query. For an ad, 95 uses ad_url while 96
    // uses web_url. Code 98 is pushed by the banner and ad readers but presented by the push
    // reader, and the string "98" must behave as the number does.
    const std::vector<Case> cases = {
        {1, "push play:12 hidesTabBar", "browser https://a.example/q?x=1",
         "push play:12 hidesTabBar"},
        {2, "push SpecialDetailViewController", "browser https://i.example/",
         "push BindChangeTelDViewController hidesTabBar"},
        {3, "browser https://w.example/p", "nothing", "browser https://w.example/p"},
        {13, "browser https://w.example/p", "nothing", "browser https://w.example/p"},
        {21,
         "push SpecialDetailViewController {\"dataDic\":{\"pid\":\"9\",\"tag\":\"3\",\"type\":"
         "\"热门\"}} title=热门 hidesTabBar",
         "nothing",
         "push SpecialDetailViewController {\"dataDic\":{\"pid\":\"2\",\"tag\":\"1\",\"type\":"
         "\"推荐\"}} title=推荐 hidesTabBar"},
        {27, "present APPHViewController {\"loadUrl\":\"https://w.example/p\"} hidesTabBar",
         "nothing", "present APPHViewController {\"loadUrl\":\"https://w.example/p\"} hidesTabBar"},
        {94, "browser https://w.example/p?uid=(null)", "browser https://a.example/q?x=1&uid=(null)",
         "browser https://w.example/p?uid=(null)"},
        {95, web.arg("https://w.example/p?uid=(null)"), web.arg("https://a.example/q?x=1&uid=(null)"),
         web.arg("https://w.example/p?uid=(null)")},
        {96, web.arg("https://w.example/p?uid=(null)"), web.arg("https://w.example/p?uid=(null)"),
         web.arg("https://w.example/p?uid=(null)")},
        {97, "nothing", "nothing", "nothing"},
        {98, web.arg("https://w.example/p"), web.arg("https://a.example/q?x=1"),
         "present EventViewController {\"loadUrl\":\"https://w.example/p\"} hidesTabBar"},
        {"98", web.arg("https://w.example/p"), web.arg("https://a.example/q?x=1"),
         "present EventViewController {\"loadUrl\":\"https://w.example/p\"} hidesTabBar"},
        {5, "nothing", "nothing", "nothing"},
        {QJsonValue(), "nothing", "nothing", "nothing"},
    };
    for (const Case& c : cases) {
        QJsonObject payload = full;
        // The row with a null type leaves the key out altogether, so it covers a payload without a
        // type rather than one holding null.
        if (!c.type.isNull())
            payload.insert("type", c.type);
        // QJsonDocument takes only an object or an array at its top, hence the one-element array.
        // The trace also tells the number row [98] from the string row ["98"].
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.type}).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(route(Reader::Banner, payload), c.banner);
        EXPECT_EQ(route(Reader::Ad, payload), c.ad);
        EXPECT_EQ(route(Reader::Push, payload), c.push);
    }
}

TEST_F(RoutingTest, MissingTargetsUidAndNonWebAddresses) {
    // A code without its target field opens nothing.
    for (int type : {1, 2, 3, 21, 27, 94, 95, 96, 98}) {
        SCOPED_TRACE(type);
        // The payload holds the type and nothing else, so any screen or address opened here would
        // have come from a missing field.
        EXPECT_EQ(route(Reader::Banner, {{"type", type}}), "nothing");
        EXPECT_EQ(route(Reader::Push, {{"type", type}}), "nothing");
    }
    // A topic without its pid opens nothing.
    EXPECT_EQ(route(Reader::Banner,
                    {{"type", 21}, {"zt_router", QJsonObject{{"zt_type", "a"}, {"zt_tag", "b"}}}}),
              "nothing");
    // After the device login the token id joins the address.
    auto user = std::make_shared<model::UserModel>();
    // The token id replaces the (null) seen in the type table: "a?b=c" already has a query, so the
    // result is "a?b=c&uid=T77".
    user->setToken_id("T77");
    model::UserModel::setCurrent(user);
    EXPECT_EQ(route(Reader::Banner, {{"type", 94}, {"web_url", "https://w.example/a?b=c"}}),
              "browser https://w.example/a?b=c&uid=T77");
    // Only web addresses leave the application.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "qevideo://video?vodId=1",
                            "ftp://f.example/x", "not a url"}) {
        SCOPED_TRACE(url);
        // Code 3 sends web_url to the browser when it is acceptable, so "nothing" here means the
        // address was refused and no screen was opened in its place.
        EXPECT_EQ(route(Reader::Banner, {{"type", 3}, {"web_url", url}}), "nothing");
        // The helper is also called directly, because its return value is what tells a caller that
        // the address was refused.
        EXPECT_FALSE(ShellServices::openUrlInBrowser(url));
    }
    // The scheme is matched without regard to case, so an upper-case HTTP still counts as a web
    // address.
    EXPECT_TRUE(ShellServices::openUrlInBrowser("HTTP://w.example/"));
}

TEST_F(RoutingTest, ClassNameRoutesGoThroughTheTableOnly) {
    // Wraps a router object in the code 2 banner payload, the form that opens a screen by class
    // name.
    auto payload = [](QJsonObject r) { return QJsonObject{{"type", 2}, {"ios_router", r}}; };
    struct Case {
        const char* name;
        QJsonObject router;
        QString expected;
    };
    // In a router, kvcpath names the field and kvcvalue its value; the number 31 arrives as the id
    // in "play:31". The tab bar is hidden only in the row with hiddenwhenpush. Refusals differ in
    // extent: a bad field is dropped and the screen still opens, while a bad class name opens
    // nothing.
    const std::vector<Case> cases = {
        {"renamed share screen", {{"vcname", "ExtendIndexViewController"}},
         "push NewShareIndexViewController"},
        {"renamed feedback screen", {{"vcname", "AliFeedbackViewController"}},
         "push PlayFeedBackViewController"},
        {"listed field set",
         {{"vcname", "EventViewController"}, {"kvcpath", "loadUrl"},
          {"kvcvalue", "https://e.example/"}, {"hiddenwhenpush", "1"}},
         "push EventViewController {\"loadUrl\":\"https://e.example/\"} hidesTabBar"},
        {"play screen by id",
         {{"vcname", "MediaPlaySubViewController"}, {"kvcpath", "mediaId"}, {"kvcvalue", 31}},
         "push play:31"},
        {"empty value sets nothing",
         {{"vcname", "EventViewController"}, {"kvcpath", "loadUrl"}, {"kvcvalue", ""}},
         "push EventViewController"},
        {"unlisted field refused, screen opens",
         {{"vcname", "EventViewController"}, {"kvcpath", "view.hidden"}, {"kvcvalue", true}},
         "push EventViewController"},
        {"unknown class refused", {{"vcname", "QRXDebugConsoleViewController"}}, "nothing"},
        {"class outside the table refused", {{"vcname", "NetworkSolutionViewController"}},
         "nothing"},
        {"no name", {{"kvcpath", "loadUrl"}, {"kvcvalue", "x"}}, "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(route(Reader::Banner, payload(c.router)), c.expected);
    }
    // Push routes: the three words only.
    EXPECT_EQ(route(Reader::Push, {{"type", 2}, {"rout", "feedback"}}),
              "push PlayFeedBackViewController hidesTabBar");
    // The remaining word, bindtel, is covered by code 2 in the type table. These routes hide the
    // tab bar without being told to, unlike the class-name routes above.
    EXPECT_EQ(route(Reader::Push, {{"type", 2}, {"rout", "usershare"}}),
              "push NewShareIndexViewController hidesTabBar");
    // This class is a real screen, the root of the last tab, yet a push payload cannot reach it by
    // class name.
    EXPECT_EQ(route(Reader::Push, {{"type", 2}, {"rout", "UserCenterViewController"}}), "nothing");
}

TEST_F(RoutingTest, PlayEntriesRemoveAnEarlierPlayScreen) {
    showShell();
    VazAvaVud& app = VazAvaVud::defaultObj();
    // Keeps the home screen alive while its raw pointer is passed as the opener.
    auto home = app.homeVc();
    app.enterMediaPalyerVcWithMediaId("1", home.get());
    settle();
    EXPECT_TRUE(tabs().isTabBarHidden());
    // Leaves the stack as home, play:1, detail, so the play screen to be removed lies in the
    // middle and not on top.
    auto above = ScreenFactory::make("SpecialDetailViewController");
    selectedNav().pushViewController(above, false);
    settle();
    // Opened from above a play screen: the old one leaves, back returns to the opener.
    model::MediaModel media;
    media.vod_id = "2";
    app.enterMediaPalyerVcWithMediaModel(media, above.get());
    settle();
    EXPECT_EQ(stackNames(),
              QStringList({"HomeViewController", "SpecialDetailViewController", "play:2"}));
    auto* second = dynamic_cast<MediaPlayStandIn*>(app.getCurrentVC());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->pid().isNull()); // no column id: left unset

    // A push payload stacks a second play screen.
    app.presentMediaPalyerVcWithMediaId("3");
    settle();
    EXPECT_EQ(stackNames(), QStringList({"HomeViewController", "SpecialDetailViewController",
                                         "play:2", "play:3"}));
    // A banner of code 1 replaces the lowest play screen only.
    app.selectedIndexWithData({{"type", 1}, {"vod_id", "4"}});
    settle();
    EXPECT_EQ(stackNames(), QStringList({"HomeViewController", "SpecialDetailViewController",
                                         "play:3", "play:4"}));

    // The other entries set their values in order.
    media.vod_id = "5";
    media.pid = "p7";
    // The 95 seconds must come back from the new play screen as its last play progress.
    media.historyPalySeconds = 95;
    app.enterMediaPalyerVcIndexWithModel(media, app.getCurrentVC());
    settle();
    auto* tip = dynamic_cast<MediaPlayStandIn*>(app.getCurrentVC());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->mediaId(), "5");
    EXPECT_EQ(tip->lastPlayProgress(), 95u);
    auto history = std::make_shared<model::MediaModel>(media);
    app.enterMediaPalyerVcWithModel(history, app.getCurrentVC());
    settle();
    // Comparing shared pointers checks identity: the screen must hold this very model, not an
    // equal copy.
    EXPECT_EQ(dynamic_cast<MediaPlayStandIn*>(app.getCurrentVC())->histroyModel(), history);

    // A downloaded title is presented; the stack below is untouched.
    const QStringList stack = stackNames();
    app.enterMediaPlayerVcWithLocalModel("http://127.0.0.1:8080/a/movie.m3u8", "片名",
                                         app.getCurrentVC());
    settle();
    auto* local = dynamic_cast<MediaPlayStandIn*>(app.getCurrentVC());
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local->presentingViewController(), nullptr);
    EXPECT_EQ(local->localMediaName(), "片名");
    EXPECT_EQ(stackNames(), stack);

    // A stack without a play screen is set back unchanged.
    local->dismissViewControllerAnimated(false);
    // The second tab's stack holds only its root, so there is no play screen to find and the root
    // must survive the call.
    tabs().setSelectedIndex(1);
    app.removePlayerVc();
    settle();
    EXPECT_EQ(stackNames(), QStringList({"SpecialViewController"}));
}

} // namespace
