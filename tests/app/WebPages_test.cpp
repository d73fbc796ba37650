// The in-application web pages over a fake web view: the back button walks the page history
// before it leaves, titles follow finished navigations, script messages reach the share sheet
// only under their registered names and from web pages, and what a page reports reaches the
// user only while the page shows.
#include "ControllerFixture.h"
#include "RecordingPresenter.h"

#include "app/APPHViewController.h"
#include "app/EventViewController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Window.h"
#include "support/VirtualClock.h"

namespace {

using apptest::ControllerTest;

// Navigations complete when the test says so; follow() acts as a link the page followed.
class FakeWebView : public kit::ui::WebView {
public:
    void loadRequest(const QUrl& url) override {
        history.push_back(url);
        start();
    }
    bool canGoBack() const override { return history.size() > 1; }
    void goBack() override {
        history.pop_back();
        start();
    }
    QString title() const override { return pageTitle; }
    QUrl url() const override { return history.empty() ? QUrl() : history.back(); }

    void start() {
        if (auto* d = delegate())
            d->didStartProvisionalNavigation();
    }
    void finish(const QString& title) {
        pageTitle = title;
        if (auto* d = delegate())
            d->didFinishNavigation();
    }
    void post(const QString& name) { deliverScriptMessage(name, QJsonObject{}); }

    std::vector<QUrl> history;
    QString pageTitle;
};

class WebPagesTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        kit::ui::WebView::setFactory([this] {
            auto view = kit::ui::View::make<FakeWebView>();
            made.push_back(view);
            return view;
        });
        presenter = std::make_shared<apptest::RecordingPresenter>();
        controller().setOverlayPresenter(presenter);
    }
    void TearDown() override {
        kit::ui::ProgressHud::dismiss();
        vclock.clock.advance(3000);
        kit::ui::WebView::setFactory(nullptr);
        ControllerTest::TearDown();
    }
    testsupport::ScopedVirtualClock vclock;
    std::vector<std::shared_ptr<FakeWebView>> made;
    std::shared_ptr<apptest::RecordingPresenter> presenter;
};

TEST_F(WebPagesTest, BackButtonWalksTheHistoryBeforeLeaving) {
    auto first = std::make_shared<kit::ui::ViewController>();
    auto nav = std::make_shared<kit::ui::NavigationController>(first);
    auto page = std::make_shared<EventViewController>();
    page->setLoadUrl("https://events.example/a");
    ASSERT_EQ(made.size(), 1u) << "the web view is built by the address setter";
    FakeWebView& web = *made[0];
    nav->pushViewController(page, false);
    page->loadViewIfNeeded();
    EXPECT_TRUE(page->navBar().isHidden());

    web.finish("活动A");
    EXPECT_EQ(page->qztitle(), "活动A");
    web.loadRequest(QUrl("https://events.example/b"));
    web.finish("活动B");
    web.loadRequest(QUrl("https://events.example/c"));
    web.finish("活动C");
    EXPECT_EQ(page->qztitle(), "活动C") << "every finished navigation sets the title";

    page->leftBtnClick();
    page->leftBtnClick();
    EXPECT_EQ(web.url(), QUrl("https://events.example/a"));
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "still on the page";
    page->leftBtnClick();
    vclock.clock.advance(1000);
    drain();
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "history exhausted: the page leaves";
}

TEST_F(WebPagesTest, ScriptMessagesOpenTheShareSheetOnlyUnderTheirName) {
    kit::ui::Window window;
    auto page = std::make_shared<EventViewController>();
    page->setLoadUrl("https://events.example/share");
    FakeWebView& web = *made[0];
    kit::ui::ViewController::setRootViewController(window, page);
    web.post("showHUD");
    web.post("somethingElse");
    EXPECT_TRUE(presenter->shareSheets.isEmpty());
    web.post("showShareView");
    EXPECT_EQ(presenter->shareSheets, QStringList{"H5"});

    web.loadRequest(QUrl("file:///etc/passwd"));
    web.post("showShareView");
    EXPECT_EQ(presenter->shareSheets.size(), 1) << "only pages from the web talk to the app";

    auto modal = std::make_shared<APPHViewController>();
    modal->setLoadUrl("https://events.example/apph");
    made.back()->post("showShareView");
    EXPECT_EQ(presenter->shareSheets.size(), 1) << "the modal page registers only showHUD";
    modal->loadViewIfNeeded();
    ASSERT_NE(modal->capsule(), nullptr);
    EXPECT_EQ(modal->capsule()->subviews().size(), 3u);
    kit::ui::ViewController::setRootViewController(window, nullptr);
}

// The engine reports on its own time: on the first page of a run its load starts after the page
// may have gone. A page's indicator, share sheet and alerts show only while the page shows; a
// load still running when it comes back shows the indicator again.
TEST_F(WebPagesTest, APageReportsOnlyWhileItShows) {
    kit::ui::Window window;
    auto first = std::make_shared<kit::ui::ViewController>();
    auto nav = std::make_shared<kit::ui::NavigationController>(first);
    kit::ui::ViewController::setRootViewController(window, nav);
    auto page = std::make_shared<EventViewController>();
    page->setLoadUrl("https://events.example/late");
    FakeWebView& web = *made[0];
    nav->pushViewController(page, false);
    drain();
    EXPECT_TRUE(kit::ui::ProgressHud::isVisible()) << "a load that began before the page shows";

    // Covered by another screen: the indicator goes; the page's reports meanwhile show nothing.
    auto cover = std::make_shared<kit::ui::ViewController>();
    page->presentViewController(cover, false);
    drain();
    EXPECT_FALSE(kit::ui::ProgressHud::isVisible());
    web.loadRequest(QUrl("https://events.example/second"));
    web.post("showShareView");
    drain();
    EXPECT_FALSE(kit::ui::ProgressHud::isVisible());
    EXPECT_TRUE(presenter->shareSheets.isEmpty());
    cover->dismissViewControllerAnimated(false);
    drain();
    EXPECT_TRUE(kit::ui::ProgressHud::isVisible()) << "still loading when the page came back";

    // Closed while it loads: the indicator leaves with it, and a late end shows nothing.
    page->leftBtnClick(); // the history walks back first
    page->leftBtnClick();
    vclock.clock.advance(1000);
    drain();
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(kit::ui::ProgressHud::isVisible());
    web.start();
    web.post("showShareView");
    drain();
    EXPECT_FALSE(kit::ui::ProgressHud::isVisible()) << "a load that starts after the page went";
    EXPECT_TRUE(presenter->shareSheets.isEmpty());
    web.finish("late");
    kit::ui::ViewController::setRootViewController(window, nullptr);
}

} // namespace
