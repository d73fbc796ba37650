// The in-application web page on the real browser engine, against pages served on 127.0.0.1:
// links followed twice and walked back by the floating button, the page title as the screen's,
// "showShareView" from the page opening the share sheet (one at a time), script alerts, a failed
// load's alert, a page whose server never answers (time-out, back button while it loads), a plain
// page's white canvas, the page shown over the window only while nothing covers it, the
// full-screen page's capsule drawn over the page and closing it, and a web view destroyed as its
// load ends. Clicks on the floating buttons go through the native window, as a user's do.
#include "ControllerFixture.h"

#include "app/APPHViewController.h"
#include "app/AppOverlayPresenter.h"
#include "app/EventViewController.h"
#include "app/ShareCustomView.h"
#include "kit/core/NestedWait.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Window.h"
#include "kit/web/EngineWebView.h"
#include "support/ClosedPort.h"
#include "support/Pixels.h"
#include "support/VirtualClock.h"
#include "support/WindowClick.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <httplib.h>

#include <cstdlib>
#include <thread>

namespace {

using apptest::ControllerTest;

std::string page(const char* title, const char* body) {
    return std::string("<!doctype html><html><head><meta charset='utf-8'><title>") + title +
           "</title></head><body style='background:#fff3d6;font-size:28px'>" + body +
           "</body></html>";
}

// Three linked pages; the last one asks the application for its share sheet and shows alerts.
class PageServer {
public:
    PageServer() {
        m_server.Get("/a.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(page("第一页", "<h1>第一页</h1><a id='next' href='/b.html'>下一页</a>"),
                            "text/html; charset=utf-8");
        });
        m_server.Get("/b.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(page("第二页", "<h1>第二页</h1><a id='next' href='/c.html'>下一页</a>"),
                            "text/html; charset=utf-8");
        });
        m_server.Get("/plain.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!doctype html><html><head><meta charset='utf-8'><title>白页</title>"
                            "</head><body><p>没有设定颜色的网页</p></body></html>",
                            "text/html; charset=utf-8");
        });
        m_server.Get("/c.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                page("第三页", "<h1>第三页</h1>"
                              "<button id='share' onclick='window.webkit.messageHandlers."
                              "showShareView.postMessage({from: \"c\"})'>分享</button>"
                              "<button id='other' onclick='window.webkit.messageHandlers."
                              "showHUD.postMessage(1); window.alertReturned = false; "
                              "alert(\"领取成功\"); window.alertReturned = true'>提示</button>"),
                "text/html; charset=utf-8");
        });
        // A page that keeps its renderer busy for 3 s once it has loaded: a script asked of it
        // then stays unanswered that long.
        m_server.Get("/busy.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(page("忙", "<script>window.onload = function () { setTimeout("
                                      "function () { var end = Date.now() + 3000; "
                                      "while (Date.now() < end) {} }, 0); };</script>"),
                            "text/html; charset=utf-8");
        });
        // A page whose script asks for the share sheet thousands of times in one go.
        m_server.Get("/pile.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(page("分享",
                                 "<button id='pile' onclick='for (var i = 0; i < 3000; ++i) "
                                 "window.webkit.messageHandlers.showShareView.postMessage(i); "
                                 "window.piled = true'>分享</button>"),
                            "text/html; charset=utf-8");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~PageServer() {
        m_server.stop();
        m_thread.join();
    }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Accepts connections and never answers them.
class SilentServer {
public:
    SilentServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                m_held.push_back(socket); // owned by the server
        });
    }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/slow.html").arg(m_server.serverPort());
    }
    int connections() const { return int(m_held.size()); }

private:
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_held;
};

// Runs the event loop for up to `ms` of real time (the virtual clock stands still meanwhile).
bool pumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer wall;
    wall.start();
    while (!done()) {
        if (wall.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A port that nothing listens on.
class BrowserPagesTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        window.makeKeyAndVisible();
        first = std::make_shared<kit::ui::ViewController>();
        nav = std::make_shared<kit::ui::NavigationController>(first);
        kit::ui::ViewController::setRootViewController(window, nav);
        controller().setOverlayPresenter(std::make_shared<AppOverlayPresenter>());
    }
    void TearDown() override {
        kit::ui::ProgressHud::dismiss();
        kit::ui::ViewController::setRootViewController(window, nullptr);
        ControllerTest::TearDown();
    }

    std::shared_ptr<EventViewController> open(const QString& url) {
        auto screen = std::make_shared<EventViewController>();
        screen->setLoadUrl(url);
        nav->pushViewController(screen, false);
        return screen;
    }
    kit::web::EngineWebView& engine(EventViewController& screen) {
        return dynamic_cast<kit::web::EngineWebView&>(screen.webView());
    }
    static bool waitFor(const std::function<bool()>& done) { return kit::waitUntil(done, 20000); }
    static void click(kit::web::EngineWebView& web, const char* id) {
        web.engineView()->page()->runJavaScript(
            QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
    }
    // Clicks the centre of the floating back button once the loading indicator is gone and,
    // unless `pageShown` is false, the page is shown over the window again (a click then goes
    // past the page only where the window lets it).
    void tapBack(EventViewController& screen, bool pageShown = true) {
        ASSERT_TRUE(waitFor([&] { return kit::ui::ProgressHud::hudView() == nullptr; }));
        if (pageShown) {
            ASSERT_TRUE(waitFor([&] { return engine(screen).isLive(); }));
            ASSERT_TRUE(waitDrawn(kPageColour));
        }
        testsupport::clickWindow(
            window, screen.backBtn().convertRectTo(screen.backBtn().bounds(), nullptr).center());
    }
    kit::ui::AlertController* shownAlert() const {
        return dynamic_cast<kit::ui::AlertController*>(nav->presentedViewController());
    }
    int shareSheetCount() const {
        int count = 0;
        for (const auto& v : window.view()->subviews())
            count += std::dynamic_pointer_cast<ShareCustomView>(v) ? 1 : 0;
        return count;
    }
    std::shared_ptr<ShareCustomView> shownShareSheet() const {
        for (const auto& v : window.view()->subviews()) {
            if (auto sheet = std::dynamic_pointer_cast<ShareCustomView>(v))
                return sheet;
        }
        return nullptr;
    }
    // The browser draws a page a moment after it is shown: waits until the window's picture
    // shows `colour` at (300, 700), below the bar, where the test pages have no text.
    bool waitDrawn(const QColor& colour) {
        return waitFor([&] {
            const QColor at = window.renderImage(1).pixelColor(300, 700);
            return std::abs(at.red() - colour.red()) <= 2 &&
                   std::abs(at.green() - colour.green()) <= 2 &&
                   std::abs(at.blue() - colour.blue()) <= 2;
        });
    }
    static inline const QColor kPageColour{0xff, 0xf3, 0xd6};
    // Saves the window's picture (@2x) for a person to look at and returns it for the checks.
    QImage screenshot(const QString& name) {
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/pages";
        QDir().mkpath(folder);
        const QImage image = window.renderImage(2);
        image.save(folder + "/" + name);
        return image;
    }

    kit::ui::Window window;
    std::shared_ptr<kit::ui::ViewController> first;
    std::shared_ptr<kit::ui::NavigationController> nav;
};

TEST_F(BrowserPagesTest, LinksFollowedTwiceAreWalkedBackBeforeThePageLeaves) {
    PageServer server;
    auto screen = open(server.url("/a.html"));
    auto& web = engine(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->qztitle() == "第一页"; }));
    ASSERT_TRUE(waitFor([&] { return web.isLive(); }))
        << "with the loading indicator gone the page itself is on the window";

    click(web, "next");
    ASSERT_TRUE(waitFor([&] { return screen->qztitle() == "第二页"; }));
    click(web, "next");
    ASSERT_TRUE(waitFor([&] { return screen->qztitle() == "第三页"; }));
    EXPECT_EQ(web.url().path(), "/c.html");

    tapBack(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->qztitle() == "第二页"; }));
    tapBack(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->qztitle() == "第一页"; }));
    EXPECT_FALSE(web.canGoBack());
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "still on the page";

    tapBack(*screen);
    ASSERT_TRUE(waitFor([&] { return nav->viewControllers().size() == 1u; }))
        << "history exhausted: the page leaves";
    EXPECT_TRUE(waitFor([&] { return !web.isLive(); }))
        << "a page off the window leaves no browser widget behind";
}

TEST_F(BrowserPagesTest, ThePageOpensTheShareSheetAndShowsAlertsWithoutWaiting) {
    PageServer server;
    auto screen = open(server.url("/c.html"));
    auto& web = engine(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->qztitle() == "第三页" && web.isLive(); }));
    ASSERT_TRUE(waitDrawn(kPageColour));
    // The page's colour may be drawn before its text (a busy machine showed it): wait for the
    // page's heading, across the top.
    EXPECT_TRUE(waitFor([&] {
        return pixels::darkIn(window.renderImage(2), QRect(0, 88, 750, 88)) > 50;
    })) << "the page's heading";
    const QImage page = screenshot("web-page.png");

    click(web, "other");
    ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }));
    EXPECT_EQ(shownAlert()->message(), "领取成功");
    bool returned = false;
    web.engineView()->page()->runJavaScript(QStringLiteral("window.alertReturned"),
                                            [&](const QVariant& v) { returned = v.toBool(); });
    EXPECT_TRUE(waitFor([&] { return returned; })) << "the page goes on while the alert is up";
    EXPECT_EQ(shownShareSheet(), nullptr) << "showHUD asks for nothing";
    shownAlert()->dismissViewControllerAnimated(false, nullptr);
    ASSERT_TRUE(waitFor([&] { return web.isLive(); }));
    ASSERT_TRUE(waitDrawn(kPageColour));

    click(web, "share");
    ASSERT_TRUE(waitFor([&] { return shownShareSheet() != nullptr; }));
    EXPECT_EQ(shownShareSheet()->pageName(), "H5");
    EXPECT_TRUE(waitFor([&] { return !web.isLive(); }))
        << "the sheet covers the page: its picture is drawn under the sheet";
    // Once the sheet has slid in.
    QImage sheet;
    EXPECT_TRUE(waitFor([&] {
        sheet = window.renderImage(2);
        return pixels::differIn(page, sheet, pixels::frameOf(*shownShareSheet(), sheet)) > 1000;
    })) << "the share sheet is drawn over the page";
    screenshot("web-page-share-sheet.png");
}

TEST_F(BrowserPagesTest, APageAskingForTheShareSheetThousandsOfTimesGetsOneThatOneCancelCloses) {
    PageServer server;
    auto screen = open(server.url("/pile.html"));
    auto& web = engine(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->qztitle() == "分享" && web.isLive(); }));
    ASSERT_TRUE(waitDrawn(kPageColour));

    click(web, "pile");
    ASSERT_TRUE(waitFor([&] { return shownShareSheet() != nullptr; }));
    bool piled = false;
    web.engineView()->page()->runJavaScript(QStringLiteral("window.piled === true"),
                                            [&](const QVariant& v) { piled = v.toBool(); });
    ASSERT_TRUE(waitFor([&] { return piled; })) << "the page posted all its messages";
    // The messages come through the page's channel after the script ran: wait until the
    // window has been still for a while (a fixed wait: no further sheet must appear).
    for (int before = -1; before != shareSheetCount();) {
        before = shareSheetCount();
        kit::waitUntil([] { return false; }, 1000);
    }
    EXPECT_EQ(shareSheetCount(), 1);

    auto sheet = shownShareSheet();
    ASSERT_NE(sheet, nullptr);
    testsupport::clickWindow(
        window,
        sheet->cancelButton().convertRectTo(sheet->cancelButton().bounds(), nullptr).center());
    EXPECT_TRUE(waitFor([&] { return shareSheetCount() == 0; })) << "one 取消 closes it";
    EXPECT_TRUE(waitFor([&] { return web.isLive(); })) << "the page is back in front";
}

TEST_F(BrowserPagesTest, AFailedLoadShowsTheErrorAlertAndTheBackButtonStillWorks) {
    const testsupport::ClosedPort closed;
    auto screen = open(closed.baseUrl() + '/');
    ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }));
    EXPECT_EQ(shownAlert()->title(), "提示");
    EXPECT_EQ(shownAlert()->message(), "未能连接到服务器。");
    shownAlert()->dismissViewControllerAnimated(false, nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "the screen stays";
    tapBack(*screen, false);
    EXPECT_TRUE(waitFor([&] { return nav->viewControllers().size() == 1u; }));
}

TEST_F(BrowserPagesTest, APlainPageKeepsAWhiteCanvas) {
    PageServer server;
    auto screen = open(server.url("/plain.html"));
    auto& web = engine(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->qztitle() == "白页" && web.isLive(); }));
    EXPECT_TRUE(waitDrawn(Qt::white)) << "the page's own canvas, not the web view's dark grey";
    const QImage shot = screenshot("web-plain-page.png"); // @2x: (600, 1400) is (300, 700)
    EXPECT_EQ(shot.pixelColor(600, 1400), QColor(Qt::white))
        << "the page's own canvas, not the web view's dark grey";
}

TEST_F(BrowserPagesTest, APageWhoseServerNeverAnswersTimesOutAndCanBeLeftWhileItLoads) {
    SilentServer silent;
    testsupport::ScopedVirtualClock vclock;
    auto loading = [&] { return kit::ui::ProgressHud::isVisible() && silent.connections() > 0; };
    {
        auto screen = open(silent.url());
        ASSERT_TRUE(pumpUntil(loading, 20000));
        window.tap(screen->backBtn().convertRectTo(screen->backBtn().bounds(), nullptr).center());
        EXPECT_TRUE(pumpUntil([&] { return nav->viewControllers().size() == 1u; }, 20000))
            << "the back button works while the page loads";
        EXPECT_TRUE(pumpUntil([] { return !kit::ui::ProgressHud::isVisible(); }, 20000))
            << "the indicator leaves with the page";
    }

    auto screen = open(silent.url());
    ASSERT_TRUE(pumpUntil(loading, 20000));
    vclock.clock.advance(59'000);
    pumpUntil([] { return false; }, 300); // a fixed wait: no alert must come yet
    EXPECT_EQ(shownAlert(), nullptr) << "too early";
    vclock.clock.advance(1'000);
    ASSERT_TRUE(pumpUntil([&] { return shownAlert() != nullptr; }, 20'000));
    EXPECT_EQ(shownAlert()->title(), "提示");
    EXPECT_EQ(shownAlert()->message(), "请求超时。");
    EXPECT_FALSE(kit::ui::ProgressHud::isVisible());
    vclock.clock.advance(1'000); // the alert's appearance runs on the clock
    EXPECT_TRUE(pumpUntil(
        [&] { return pixels::darkIn(window.renderImage(2), QRect(150, 600, 450, 400), 60) > 100; },
        20000))
        << "the alert's texts";
    screenshot("web-page-time-out.png");
    pumpUntil([] { return false; }, 300); // a fixed wait: the stopped load must add nothing
    EXPECT_EQ(shownAlert()->message(), "请求超时。") << "the stopped load adds nothing";
    EXPECT_EQ(screen->qztitle(), QString()) << "the stopped load is no finished page";
    shownAlert()->dismissViewControllerAnimated(false, nullptr);
    window.tap(screen->backBtn().convertRectTo(screen->backBtn().bounds(), nullptr).center());
    EXPECT_TRUE(pumpUntil([&] { return nav->viewControllers().size() == 1u; }, 20000));
}

// A web view destroyed as its load ends, or whose window is destroyed first, while the engine
// still owes it the document's title, tells its delegate nothing more: the engine answers such
// scripts from the page's destructor.
TEST_F(BrowserPagesTest, AWebViewDestroyedAsItsLoadEndsReportsNothingMore) {
    struct Recorder : kit::ui::WebViewDelegate {
        int finished = 0;
        void didFinishNavigation() override { ++finished; }
    };
    PageServer server;
    for (const bool windowFirst : {false, true}) {
        SCOPED_TRACE(windowFirst ? "its window destroyed first" : "the view destroyed");
        auto own = std::make_unique<kit::ui::Window>();
        own->makeKeyAndVisible();
        auto recorder = std::make_shared<Recorder>();
        auto web = kit::ui::View::make<kit::web::EngineWebView>();
        web->setDelegate(recorder);
        web->setFrame(own->view()->bounds());
        own->view()->addSubview(web);
        bool loaded = false;
        int finishedBeforeTheEnd = -1;
        QObject::connect(web->engineView()->page(), &QWebEnginePage::loadingChanged, qApp,
                         [&](const QWebEngineLoadingInfo& info) {
                             if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus)
                                 return;
                             loaded = true;
                             QMetaObject::invokeMethod(
                                 qApp,
                                 [&] {
                                     finishedBeforeTheEnd = recorder->finished;
                                     if (windowFirst)
                                         own.reset();
                                     web.reset();
                                     own.reset();
                                 },
                                 Qt::QueuedConnection);
                         });
        if (windowFirst) {
            ASSERT_TRUE(waitFor([&] { return web->isLive(); })) << "the page shows in the window";
        }
        web->loadRequest(QUrl(server.url("/busy.html")));
        ASSERT_TRUE(waitFor([&] { return loaded && !web; }));
        EXPECT_EQ(finishedBeforeTheEnd, 0) << "the renderer was still busy when the view went";
        EXPECT_EQ(recorder->finished, 0) << "nothing reaches the delegate of a view going";
    }
}

TEST_F(BrowserPagesTest, TheFullScreenPagesCapsuleIsDrawnOverThePageAndClosesIt) {
    PageServer server;
    auto page = std::make_shared<APPHViewController>();
    page->setLoadUrl(server.url("/a.html"));
    nav->presentViewController(page, false);
    auto& web = dynamic_cast<kit::web::EngineWebView&>(page->webView());
    ASSERT_TRUE(waitFor([&] { return web.title() == "第一页" && web.isLive(); }));
    ASSERT_TRUE(waitDrawn(kPageColour));

    // In the window: the capsule's black at 0.3 over the page's own colour (#fff3d6), between
    // its edit button and its separator.
    const QImage shown = window.grab().toImage();
    const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/pages";
    QDir().mkpath(folder);
    shown.save(folder + "/web-full-screen-page-window.png");
    const kit::ui::View& capsule = *page->capsule();
    const QPoint inCapsule =
        capsule.convertRectTo(QRectF(41, 16, 1, 1), nullptr).topLeft().toPoint();
    const QColor pixel = shown.pixelColor(inCapsule);
    EXPECT_NEAR(pixel.red(), 178, 3);
    EXPECT_NEAR(pixel.green(), 170, 3);
    EXPECT_NEAR(pixel.blue(), 150, 3) << "the page under the capsule, not the web view's white";
    EXPECT_EQ(pixel, window.renderImage(1).pixelColor(inCapsule))
        << "the window shows what a screenshot shows";

    const QRectF close = capsule.convertRectTo(QRectF(47, 0, 40, 32), nullptr);
    testsupport::clickWindow(window, close.center());
    EXPECT_TRUE(waitFor([&] { return nav->presentedViewController() == nullptr; }))
        << "the close button dismisses the page";
}

} // namespace
