// The catalogue tests' fixture.
#include "BrowseFixture.h"

#include "browse/HomeViewController.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/RefreshHeader.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMouseEvent>

using namespace kit::ui;

namespace browsetest {

void BrowseTest::SetUp() {
    BackendShellTest::SetUp();
    // The home tab hands the download resumption to a global queue, where it would wait on the
    // main queue while a test's virtual clock may be waiting on that pool: nothing to resume
    // here, so nothing runs (one test puts its own recorder in).
    HomeViewController::setStartCacheRunner([] {});
}

void BrowseTest::TearDown() {
    // The runner is set on the class and not on a screen, so it would carry over into the next
    // test if it were not emptied here.
    HomeViewController::setStartCacheRunner({});
    BackendShellTest::TearDown();
}

// The handlers write to this method's locals by reference, and waitFor() keeps it here until one
// of them has run. A failed request also counts as an answer: it gives an empty list without
// failing the test, so a caller that needs sections has to check for them.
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

// The hot words are fetched first because the screen is given them before the window shows it. If
// that request fails, the words stay empty and the page is opened all the same.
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
    // The banners and the sections come in answers of their own, and the first of them ends the
    // refresh: the page is shown once both are in.
    EXPECT_TRUE(waitFor([&] {
        // A column that brings no sections never meets the first condition and fails here, so a
        // test of an empty or failed load has to build its page itself.
        return !screen->dataArray().empty() && !screen->refreshHeader().isRefreshing() &&
               kit::HttpClient::shared().inFlight() == 0;
    }));
    settle();
    return screen;
}

// The view's place is read as it stands, without a layout pass, so the caller has to lay out a
// view it has just added or moved; clickView() does that itself.
void BrowseTest::tapView(View& view) {
    const QRectF r = view.convertRectTo(view.bounds(), nullptr);
    window->tap(r.center());
    settle();
}

namespace {
void sendMouse(QWidget& window, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}
} // namespace

void BrowseTest::click(const QPointF& at) {
    sendMouse(*window, QEvent::MouseButtonPress, at, Qt::LeftButton);
    clock.clock.advance(60);
    sendMouse(*window, QEvent::MouseButtonRelease, at, Qt::NoButton);
    settle();
}

void BrowseTest::clickView(View& view) {
    window->view()->layoutIfNeeded();
    click(view.convertRectTo(view.bounds(), nullptr).center());
}

void BrowseTest::mouseDrag(const QPointF& from, const QPointF& to, int moves,
                           const std::function<void()>& betweenMoves) {
    sendMouse(*window, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= moves; ++i) {
        clock.clock.advance(16);
        // Equal steps: from x 0 to x 200 in 10 moves the pointer goes to 20, 40 and so on, and the
        // last move lands on `to`. Without the cast, i / moves would be an integer division and
        // give 0 until the last move.
        sendMouse(*window, QEvent::MouseMove, from + (to - from) * (double(i) / moves),
                  Qt::LeftButton);
        if (betweenMoves)
            betweenMoves();
    }
    clock.clock.advance(200);
    sendMouse(*window, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(*window, QEvent::MouseButtonRelease, to, Qt::NoButton);
    settle();
}

namespace {
const QString kDemoData = QStringLiteral(VELMORA_TEST_SOURCE_DIR "/tools/backend/data");
}

QJsonArray BrowseTest::demoTitles() {
    QFile in(kDemoData + "/titles.json");
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(in.readAll()).array();
}

void BrowseTest::serveTitles(const QJsonArray& titles) {
    // The member keeps the copied directory on disk after this method returns, for the server to
    // read; a local one would be deleted with the scope.
    m_catalogue = std::make_unique<QTemporaryDir>();
    const QString dir = m_catalogue->path();
    for (const QString& name : QDir(kDemoData).entryList({"*.json"}, QDir::Files))
        QFile::copy(kDemoData + "/" + name, dir + "/" + name);
    QFile out(dir + "/titles.json");
    // A failure here leaves this method only: the server is not restarted, and the calling test
    // runs on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(QJsonDocument(titles).toJson());
    // Closing writes out what is still buffered, so the restarted server finds the whole file.
    out.close();
    backend::BackendOptions options;
    options.dataDir = dir;
    restartServer(options);
}

} // namespace browsetest
