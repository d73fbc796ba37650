// The catalogue tests' fixture.
#include "BrowseFixture.h"

#include "browse/HomeViewController.h"
#include "kit/core/NestedWait.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/RefreshHeader.h"
#include "net/NetConfig.h"
#include "shell/screens/ScreenTable.h"

#include <QElapsedTimer>

using namespace kit::ui;

namespace browsetest {

void BrowseTest::SetUp() {
    ShellTest::SetUp();
    server = std::make_unique<backend::BackendServer>();
    ASSERT_GT(server->start(0), 0);
    NetConfig::setFallbackHostOverride(server->baseUrl());
    settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
    for (const ScreenRow& row : browseScreens())
        if (row.make)
            ScreenFactory::registerScreen(row.name, row.make);
    ImageCache::shared().clearMemory();
    ImageCache::shared().clearDisk();
    VazAvaVud::defaultObj().setNetType(3);
    // The home tab hands the download resumption to a global queue, where it would wait on the
    // main queue while a test's virtual clock may be waiting on that pool: nothing to resume
    // here, so nothing runs (one test puts its own recorder in).
    HomeViewController::setStartCacheRunner([] {});
}

void BrowseTest::TearDown() {
    HomeViewController::setStartCacheRunner({});
    if (window)
        ViewController::setRootViewController(*window, nullptr);
    nav.reset();
    server->releaseHeld();
    QElapsedTimer waited;
    waited.start();
    while (kit::HttpClient::shared().inFlight() != 0 && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    for (const ScreenRow& row : browseScreens())
        ScreenFactory::registerScreen(row.name, {});
    ShellTest::TearDown();
    server->stop();
    NetConfig::setFallbackHostOverride(QString());
}

bool BrowseTest::waitFor(const std::function<bool()>& done) {
    return kit::waitUntil(done, 10'000);
}

std::vector<model::HomeChildCellModelPtr> BrowseTest::fetchSections(const QString& pid) {
    std::vector<model::HomeChildCellModelPtr> sections;
    bool answered = false;
    QZRequestManager::manger().getIndexListPid(
        pid, QString(),
        [&](const QJsonObject& reply) {
            answered = true;
            for (const QJsonValue& v : reply.value("data").toObject().value("vod").toArray()) {
                QJsonObject dic = v.toObject();
                dic.insert("title", dic.value("type"));
                dic.insert("cateIndex", pid.toInt());
                sections.push_back(model::HomeChildCellModel::initChildCellModelwithDic(dic));
            }
        },
        [&](const kit::HttpError&) { answered = true; });
    EXPECT_TRUE(waitFor([&] { return answered; }));
    return sections;
}

std::shared_ptr<HomeChildViewController> BrowseTest::showSections(const QString& pid) {
    makeWindowIfNeeded();
    QJsonArray words;
    bool answered = false;
    QZRequestManager::manger().getIndexHotWordsSuccess(
        [&](const QJsonObject& reply) {
            answered = true;
            words = reply.value("data").toObject().value(pid).toArray();
        },
        [&](const kit::HttpError&) { answered = true; });
    EXPECT_TRUE(waitFor([&] { return answered; }));
    auto screen = std::make_shared<HomeChildViewController>();
    screen->setCategoryIndex(pid.toLongLong());
    screen->setIndexHotWordsArray(words);
    nav = std::make_shared<NavigationController>(screen);
    ViewController::setRootViewController(*window, nav);
    settle();
    EXPECT_TRUE(waitFor(
        [&] { return !screen->dataArray().empty() && !screen->refreshHeader().isRefreshing(); }));
    settle();
    return screen;
}

void BrowseTest::tapView(View& view) {
    const QRectF r = view.convertRectTo(view.bounds(), nullptr);
    window->tap(r.center());
    settle();
}

bool BrowseTest::picturesLoaded(View& root) {
    if (root.isHidden())
        return true;
    if (auto* image = dynamic_cast<ImageView*>(&root)) {
        const QUrl url = image->imageURL();
        if (url.isValid() && !url.isEmpty() && ImageCache::shared().cachedImage(url).isNull())
            return false;
    }
    for (const auto& child : root.subviews())
        if (!picturesLoaded(*child))
            return false;
    return true;
}

QStringList BrowseTest::apiPaths() const {
    QStringList paths;
    for (const auto& entry : server->requestLog())
        if (entry.method == "POST")
            paths << QString::fromStdString(entry.path);
    return paths;
}

void BrowseTest::browseScreenshot(const QString& name) {
    settle();
    waitFor([&] { return picturesLoaded(*window->view()); });
    QCoreApplication::processEvents();
    settle();
    QString base = qEnvironmentVariable("VELMORA_BINARY_DIR");
    if (base.isEmpty())
        base = QStringLiteral(VELMORA_TEST_BINARY_DIR);
    const QString folder = base + "/screenshots/browse";
    QDir().mkpath(folder);
    EXPECT_TRUE(window->renderImage(2).save(folder + "/" + name + ".png"));
}

} // namespace browsetest
