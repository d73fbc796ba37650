// The host list: its two sources, the base-URL choice, the rotation, and fail-over across three
// backends that fail in different ways.
#include "NetFixture.h"

#include "support/VirtualClock.h"

// Checks how the client picks, saves and leaves hosts, using real loopback backends. Three pieces
// of state decide where a request goes: the saved list and the preferred host, both in the fake
// context, and the client's current base URL. A success sets the preferred host, which then wins
// over the current base; a rotation clears it and moves the current base one place along the list.
// Replies arrive through the event loop, so tests wait for an outcome or a state before asserting.
class HostListTest : public NetFixture {};

TEST_F(HostListTest, RefreshSavesApiHostsThenAddsTheBackupFileHosts) {
    fallback.setApiHosts({"http://127.0.0.1:1001", "https://127.0.0.1:1002"});
    fallback.setHubHosts({"http://127.0.0.1:1003"});
    Outcome out;
    client().getApiHostUrlsSussess(out.onSuccess(), out.onFailed());
    ASSERT_TRUE(wait([&] { return out.done(); }));
    EXPECT_EQ(out.successes, 1);
    // Success is reported once the API hosts are saved, without waiting for the backup file. Its
    // host is appended later, hence the second wait for a size of 3.
    EXPECT_EQ(context->hosts, QJsonArray({"http://127.0.0.1:1001", "https://127.0.0.1:1002"}));
    ASSERT_TRUE(wait([&] { return context->hosts.size() == 3; }));
    EXPECT_EQ(context->hosts, QJsonArray({"http://127.0.0.1:1001", "https://127.0.0.1:1002",
                                          "http://127.0.0.1:1003"}));
    const auto log = fallback.requestLog();
    // Exactly two requests, in this order: the host list, then the backup file.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].path, "/App/User/backInfo");
    EXPECT_FALSE(log[0].hasRequestKey);
    EXPECT_EQ(log[1].path, "/hub/hosts.txt");
    // The host-list path never becomes the preferred host.
    EXPECT_TRUE(context->preferred.isEmpty());
}

TEST_F(HostListTest, EntriesThatAreNotHttpBaseUrlsAreDropped) {
    // Two of the seven entries survive. The others fall to a scheme other than http or https, text
    // that is no URL, a user name or a query; a path such as /web is allowed.
    fallback.setApiHosts({"ftp://127.0.0.1:21", "not a url", "javascript:alert(1)",
                          "http://127.0.0.1:1001", "http://user@127.0.0.1:1",
                          "http://127.0.0.1:1002/?x=1", "https://127.0.0.1:1004/web"});
    Outcome out;
    client().getApiHostUrlsSussess(out.onSuccess(), out.onFailed());
    ASSERT_TRUE(wait([&] { return out.done(); }));
    EXPECT_EQ(context->hosts, QJsonArray({"http://127.0.0.1:1001", "https://127.0.0.1:1004/web"}));
}

TEST_F(HostListTest, HostListCodeOtherThan200ToastsOnlyAndFetchesNoBackup) {
    // Saved beforehand to show that a refused refresh leaves the old list as it was.
    context->hosts = QJsonArray{"http://127.0.0.1:1001"};
    backend::Fault f;
    f.kind = backend::Fault::Kind::Code;
    f.code = 500;
    f.msg = QStringLiteral("维护中");
    fallback.setFault("/App/User/backInfo", f);
    Outcome out;
    client().getApiHostUrlsSussess(out.onSuccess(), out.onFailed());
    // Neither callback is expected, so there is no outcome to wait for. The test waits for the
    // request and the toast instead, then settles so that a stray callback or backup request would
    // have time to show.
    ASSERT_TRUE(waitLogged(fallback, 1));
    ASSERT_TRUE(wait([&] { return !feedback->toasts().isEmpty(); }));
    settle();
    EXPECT_FALSE(out.done());
    EXPECT_EQ(feedback->toasts(), QStringList({"维护中"}));
    EXPECT_EQ(fallback.requestLog().size(), 1u);
    EXPECT_EQ(context->hosts, QJsonArray({"http://127.0.0.1:1001"}));
}

TEST_F(HostListTest, TransportFailureOfTheHostListStillFetchesTheBackup) {
    fallback.setHubHosts({"http://127.0.0.1:1003"});
    backend::Fault f;
    // This fails at the HTTP level, whereas the previous test's code comes inside a reply. Here
    // the failure callback runs and the backup is still fetched.
    f.kind = backend::Fault::Kind::HttpStatus;
    f.code = 502;
    fallback.setFault("/App/User/backInfo", f);
    Outcome out;
    client().getApiHostUrlsSussess(out.onSuccess(), out.onFailed());
    ASSERT_TRUE(wait([&] { return out.done(); }));
    EXPECT_EQ(out.failures, 1);
    // The saved list starts empty, so the single entry can only come from the backup file.
    ASSERT_TRUE(wait([&] { return context->hosts.size() == 1; }));
    EXPECT_EQ(context->hosts, QJsonArray({"http://127.0.0.1:1003"}));
}

TEST_F(HostListTest, RotationTable) {
    struct Case {
        const char* name;
        QJsonArray saved;
        QString current;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"B moves to C", {"A", "B", "C"}, "B", "C"},
        {"C wraps to A", {"A", "B", "C"}, "C", "A"},
        {"a base not in the list counts as the first", {"A", "B", "C"}, "X", "B"},
        {"a single entry stays", {"A"}, "A", "A"},
        {"an empty list changes nothing", {}, "X", "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->hosts = c.saved;
        // A placeholder that makes it visible whether the rotation clears the preferred host.
        context->preferred = "P";
        client().setCurrentBaseUrl(c.current);
        client().rotateHost();
        // An unknown base is treated as position 0, so from X the next host is B, not A.
        EXPECT_EQ(client().currentBaseUrl(), c.expected);
        // The preferred host is cleared whenever the list has entries, even when a single entry
        // leaves the base unchanged; with an empty list it stays.
        EXPECT_EQ(context->preferred.isEmpty(), !c.saved.isEmpty());
        EXPECT_EQ(context->hosts, c.saved); // the rotation never edits the list
    }
}

TEST_F(HostListTest, BaseUrlChoiceTable) {
    // The fixture overrides this value with its own fallback backend, so it has to be read at run
    // time.
    const QString fallbackHost = NetConfig::fallbackHost();
    struct Case {
        const char* name;
        QString path;
        QString preferred;
        QString current;
        QJsonArray saved;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"host-list path goes to the fallback host",
         "/App/User/backInfo",
         "http://p",
         "http://c",
         {"http://a"},
         fallbackHost},
        {"the preferred host wins",
         "/App/Index/newIndex",
         "http://p",
         "http://c",
         {"http://a"},
         "http://p"},
        {"empty base takes the first saved host",
         "/App/Index/newIndex",
         "",
         "",
         {"http://a", "http://b"},
         "http://a"},
        {"the fallback base takes the first saved host",
         "/App/Index/newIndex",
         "",
         fallbackHost,
         {"http://a"},
         "http://a"},
        {"another base stays", "/App/Index/newIndex", "", "http://c", {"http://a"}, "http://c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->preferred = c.preferred;
        context->hosts = c.saved;
        client().setCurrentBaseUrl(c.current);
        EXPECT_EQ(client().chooseBaseUrl(c.path), c.expected);
        EXPECT_EQ(client().currentBaseUrl(), c.expected);
    }
    // Choosing a base is a local decision and sends nothing, even for the host-list path.
    EXPECT_TRUE(server.requestLog().empty());
    EXPECT_TRUE(fallback.requestLog().empty());
}

TEST_F(HostListTest, WithoutAnyHostARequestStartsARefreshAndFailsAtOnce) {
    Outcome out;
    client().getIndexPid(out.onSuccess(), out.onFailed());
    ASSERT_TRUE(wait([&] { return out.done(); }));
    // The request does not wait for the refresh it sets off; it fails by itself and the caller has
    // to ask again.
    EXPECT_EQ(out.failures, 1);
    EXPECT_EQ(out.error.code, kit::UrlError::UnsupportedURL);
    // The refresh it started reaches the fallback host and saves the list.
    ASSERT_TRUE(wait([&] { return !context->hosts.isEmpty(); }));
    // SetUp made the fallback's host list name the API server, so that is the one entry saved.
    EXPECT_EQ(context->hosts, QJsonArray({server.baseUrl()}));
    EXPECT_EQ(fallback.requestLog().front().path, "/App/User/backInfo");
    // Next request: the fallback is current, so the first saved host is chosen.
    Outcome next;
    client().getIndexPid(next.onSuccess(), next.onFailed());
    ASSERT_TRUE(wait([&] { return next.done(); }));
    EXPECT_EQ(next.successes, 1);
}

TEST_F(HostListTest, FailOverAcrossRefusedTimedOutAndSwitchingBackends) {
    backend::BackendServer slow;
    ASSERT_GT(slow.start(0), 0);
    backend::Fault hang;
    hang.kind = backend::Fault::Kind::DelayOnly;
    // Longer than the client's 30-second limit, so the client gives up before a reply is due.
    hang.delayMs = 60'000; // cut short by stop()
    slow.setFault("/App/Index/newIndex", hang);
    const QString refused = refusedBase();
    const QString good = server.baseUrl();
    // The order drives the test: each failure moves one place on, so the first three requests meet
    // the refusing, the silent and the working host in turn.
    context->hosts = QJsonArray{refused, slow.baseUrl(), good};
    testsupport::ScopedVirtualClock clock;

    auto request = [&] {
        // The callbacks hold a plain pointer to the Outcome, so it lives on the heap at a fixed
        // address and the returned pointer must be kept until the reply is in.
        auto out = std::make_shared<Outcome>();
        client().getIndexListPid("1", "", out->onSuccess(), out->onFailed());
        return out;
    };
    // 1: no current base: the first saved host, which refuses.
    auto first = request();
    ASSERT_TRUE(wait([&] { return first->done(); }));
    EXPECT_EQ(first->error.code, kit::UrlError::CannotConnectToHost);
    EXPECT_EQ(client().currentBaseUrl(), slow.baseUrl());
    // 2: the second host never answers; the 30-second time-out moves on.
    auto second = request();
    // The clock may move only once the request has reached the slow host; advanced earlier, the
    // time would not count towards its time-out.
    ASSERT_TRUE(waitLogged(slow, 1));
    // Stopping 1 ms short and then adding it pins the limit to exactly 30,000 ms.
    clock.clock.advance(29'999);
    settle();
    EXPECT_FALSE(second->done());
    clock.clock.advance(1);
    ASSERT_TRUE(wait([&] { return second->done(); }));
    EXPECT_EQ(second->error.code, kit::UrlError::TimedOut);
    EXPECT_EQ(client().currentBaseUrl(), good);
    slow.stop();
    // 3: the third answers and becomes the preferred host.
    auto third = request();
    ASSERT_TRUE(wait([&] { return third->done(); }));
    EXPECT_EQ(third->successes, 1);
    EXPECT_EQ(context->preferred, good);
    // 4: it then asks to switch (309): toast, success, and the rotation wraps to the first.
    backend::Fault sw;
    sw.kind = backend::Fault::Kind::Code;
    sw.code = 309;
    sw.msg = QStringLiteral("请切换线路");
    server.setFault("/App/Index/newIndex", sw);
    auto fourth = request();
    ASSERT_TRUE(wait([&] { return fourth->done(); }));
    EXPECT_EQ(fourth->successes, 1);
    // From position 2 of three the rotation wraps to position 0. The preferred host must be
    // cleared with it, or it would win the next choice and undo the switch.
    EXPECT_EQ(client().currentBaseUrl(), refused);
    EXPECT_TRUE(context->preferred.isEmpty());
    // The only toast of the whole run: the refused and the timed-out request showed none.
    EXPECT_EQ(feedback->toasts(), QStringList({"请切换线路"}));
}
