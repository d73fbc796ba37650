// Links and push payloads that arrive while the screen on top has no navigation stack (the
// launch advertising at a start, a page a push payload presented) wait for one and then open
// once, through the real delegate and screens against the local backend, with clicks sent to
// the window as mouse events.
#include "AppDelegateFixture.h"

#include "app/EventViewController.h"
#include "kit/media/FakeMoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "promo/AdViewController.h"

#include <QMouseEvent>

namespace {

using namespace kit::ui;
using shelltest::AppDelegateTest;

class PendingRoutesTest : public AppDelegateTest {
protected:
    void SetUp() override {
        AppDelegateTest::SetUp();
        kit::MoviePlayerFactory::install([](const QString& url, kit::MoviePlayerOptions o) {
            return std::make_shared<kit::FakeMoviePlayer>(url, std::move(o));
        });
    }
    void TearDown() override {
        AppDelegateTest::TearDown();
        kit::MoviePlayerFactory::install({});
    }

    // A left click on the middle of `view`, as the window system delivers it.
    void click(View& view) {
        delegate->window()->view()->layoutIfNeeded();
        const QPointF at = view.convertRectTo(view.bounds(), nullptr).center();
        Window* w = delegate->window();
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
        settle();
    }

    // Play-data requests the backend received for `vodId`, once the chain of requests the play
    // screen starts (advertising, then the title) has run.
    int playRequests(const QString& vodId) {
        for (int i = 0; i < 3; ++i) {
            waitForRequests();
            settle();
        }
        int n = 0;
        for (const auto& r : server->requestLog())
            n += r.path == "/App/UserInfo/indexPlay" &&
                 r.params.toObject().value("vod_id").toVariant().toString() == vodId;
        return n;
    }

    QString top() { return nameOf(VazAvaVud::defaultObj().getCurrentVC()); }
};

TEST_F(PendingRoutesTest, ALinkAtAStartWithTheLaunchAdvertisingOpensAfterSkip) {
    {
        VazAvaVud& app = VazAvaVud::defaultObj();
        app.setIsFirstLoginApp(true);
        app.setLastTerminateTime(static_cast<std::uint64_t>(now() - 11));
        VazAvaVud::resetForTesting(); // the launch restores from the settings
    }
    launch();
    ASSERT_EQ(root(), "AdViewController");
    auto* ad = dynamic_cast<AdViewController*>(
        ViewController::rootViewController(delegate->window()).get());
    ASSERT_NE(ad, nullptr);

    EXPECT_TRUE(delegate->openURL(QUrl("qevideo://video?vodId=1003")));
    settle();
    EXPECT_EQ(root(), "AdViewController");
    EXPECT_EQ(VazAvaVud::defaultObj().urlVodid(), "1003");
    EXPECT_EQ(playRequests("1003"), 0);

    // The countdown runs out and the button reads "跳过"; the user clicks it.
    for (int i = 0; i < 100 && ad->time() == 0; ++i)
        settle();
    clock.clock.advance(7000);
    settle();
    ASSERT_EQ(ad->skipButton().title(), "跳过");
    click(ad->skipButton());
    EXPECT_EQ(root(), "tabs");
    EXPECT_EQ(top().toStdString(), "play:1003");
    EXPECT_EQ(VazAvaVud::defaultObj().urlVodid(), "");
    EXPECT_EQ(playRequests("1003"), 1);
}

TEST_F(PendingRoutesTest, ALinkOrAPayloadWhileAPresentedPageIsUpOpensOnceItCloses) {
    struct Case {
        const char* name;
        std::function<void()> deliver;
    };
    const std::vector<Case> cases = {
        {"deep link",
         [this] { delegate->openURL(QUrl("qevideo://video?vodId=1003")); }},
        {"push payload of a title",
         [this] { push->simulateNotificationOpened({{"type", 1}, {"vod_id", "1003"}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VazAvaVud::defaultObj().setLastTerminateTime(static_cast<std::uint64_t>(now()));
        VazAvaVud::resetForTesting();
        launch();
        server->clearLog();
        ASSERT_EQ(root(), "tabs");
        // A push payload presents a web page on the root screen: no navigation stack on top.
        push->simulateNotificationOpened({{"type", 98}, {"web_url", server->baseUrl() + "/"}});
        settle();
        auto* page = dynamic_cast<EventViewController*>(VazAvaVud::defaultObj().getCurrentVC());
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->presentingViewController(), nullptr);

        c.deliver();
        settle();
        EXPECT_EQ(top().toStdString(), "EventViewController");
        EXPECT_EQ(playRequests("1003"), 0);

        // The page's back button closes it; the title opens on the stack below.
        click(page->leftBtn());
        EXPECT_EQ(top().toStdString(), "play:1003");
        EXPECT_NE(VazAvaVud::defaultObj().getCurrentVC()->navigationController(), nullptr);
        EXPECT_EQ(VazAvaVud::defaultObj().urlVodid(), "");
        EXPECT_TRUE(VazAvaVud::defaultObj().remoteData().isEmpty());
        EXPECT_EQ(playRequests("1003"), 1);
        delegate.reset();
    }
}

} // namespace
