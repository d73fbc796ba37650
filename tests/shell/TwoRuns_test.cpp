// Two runs of the program with one home, each against its own backend on its own port (as
// scripts/run.sh starts them): the second run's launch reaches the second backend, not the port
// the first run saved in its host list; and a title downloaded in the first run plays, from where
// it was left, off the local web server of the second, which has another port.
#include "app/ShellFixture.h"

#include "BackendServer.h"
#include "download/DownloadStore.h"
#include "download/MediaCacheManager.h"
#include "kit/core/Clock.h"
#include "kit/media/FrameExtractor.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Reachability.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "shell/AppDelegate.h"
#include "support/HlsFixture.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <functional>
#include <set>

namespace {

using shelltest::ShellTest;

class TwoRunsTest : public ShellTest {
protected:
    void TearDown() override {
        MediaCacheManager::manager().reset();
        NetConfig::setFallbackHostOverride(QString());
        kit::Reachability::shared().stopMonitoring();
        kit::Reachability::shared().setStatusChangeCallback({});
        ShellTest::TearDown();
    }

    // Runs the event loop in real time (the kit clock is virtual) until `done` or `ms` passed.
    static bool waitReal(const std::function<bool()>& done, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return done();
    }

    // One run: the backend from the command line, the launch, `during` while the program is up,
    // then the process ends. The paths the backend was asked for.
    std::set<std::string> run(backend::BackendServer& server,
                              const std::function<void()>& during = {}) {
        NetConfig::useBackendForThisRun(server.baseUrl());
        kit::Reachability::shared().stopMonitoring();
        {
            AppDelegate delegate(QSize(375, 812));
            EXPECT_TRUE(delegate.didFinishLaunchingWithOptions({}));
            settle();
            waitReal(
                [&] {
                    return server.requestLog().size() >= 4 &&
                           kit::HttpClient::shared().inFlight() == 0;
                },
                5000);
            if (during)
                during();
        }
        std::set<std::string> paths;
        for (const auto& r : server.requestLog())
            paths.insert(r.path);
        // What a restart keeps: the files under the home, nothing in memory.
        MediaCacheManager::manager().reset();
        VazAvaVud::defaultObj().closeLocalSever();
        kit::Settings::reloadStandard();
        kit::SecretStore::reloadStandard();
        VazAvaVud::resetForTesting();
        QZRequestManager::resetShared();
        return paths;
    }

    static backend::BackendOptions withMedia() {
        backend::BackendOptions options;
        options.mediaDir = QString::fromStdString(testsupport::HlsFixture::root().string());
        options.openMedia = true;
        return options;
    }
};

TEST_F(TwoRunsTest, TheSecondRunTalksToItsOwnBackendAndPlaysWhatTheFirstDownloaded) {
    const auto& media = testsupport::HlsFixture::plain();
    // As for a normal user, who cannot bind port 80: a free port at each start.
    settings().setValue("localServerPort", 0);

    backend::BackendServer first(withMedia());
    ASSERT_GT(first.start(0), 0);
    int firstPort = 0;
    std::shared_ptr<CacheModel> task;
    const std::set<std::string> firstPaths = run(first, [&] {
        VazAvaVud& app = VazAvaVud::defaultObj();
        firstPort = app.localSeverPort();
        app.setNetType(3); // Wi-Fi
        MediaCacheManager::manager().addCacheTaskWithDownUrl(
            first.baseUrl() + "/media/" + QString::fromStdString(media.urlPath()).mid(1),
            QStringLiteral("第1集"), QStringLiteral("长河落日"), QStringLiteral("1001"));
        ASSERT_EQ(MediaCacheManager::manager().downLoadArray().size(), 1u);
        task = MediaCacheManager::manager().downLoadArray()[0];
        ASSERT_TRUE(waitReal([&] { return task->isok(); }, 20000));
        // Watched up to 4 of its 6 seconds, as the player stores it.
        store::CacheMediaRow watched = task->record();
        watched.curTime = 4;
        watched.totalTime = 6;
        DownloadStore::dao().insertCacheMediaWithPlayCacheModel(watched);
        DownloadStore::dao().updateCacaheMediaWithPlayCacheModel(watched);
    });
    ASSERT_TRUE(task && task->isok());
    ASSERT_GT(firstPort, 0);
    ASSERT_TRUE(firstPaths.count("/hub/hosts.txt"));
    first.stop();
    // A backup host file address stored earlier names the old backend as well.
    kit::Settings::standard().setValue(QString::fromLatin1(NetConfig::kBackupHostFileKey),
                                       first.baseUrl() + "/hub/hosts.txt");
    // The first run's local port is someone else's now.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, quint16(firstPort)));

    backend::BackendServer second(withMedia());
    ASSERT_GT(second.start(0), 0);
    ASSERT_NE(second.port(), first.port());
    // The first run's home tab loaded its columns; a start soon after the last one goes straight
    // to the tabs (a later one would show the launch advertising first), so the tab's requests
    // come again.
    VazAvaVud::defaultObj().setLastTerminateTime(std::uint64_t(kit::Clock::current().nowSeconds()));
    const std::set<std::string> secondPaths = run(second, [&] {
        VazAvaVud& app = VazAvaVud::defaultObj();
        ASSERT_NE(app.localSeverPort(), firstPort);
        const auto& tasks = MediaCacheManager::manager().downLoadArray();
        ASSERT_EQ(tasks.size(), 1u);
        const QString url = tasks[0]->localPlayUrl();
        EXPECT_TRUE(url.startsWith(QString("http://%1/").arg(app.localSeverPath())))
            << url.toStdString();
        qint64 position = -1;
        DownloadStore::dao().selectCacheMediaProgressInTableWithUrl(
            url, [&](qint64 p) { position = p; });
        EXPECT_EQ(position, 4);
        // It plays from there: a picture at the stored position, read over the local server.
        kit::FrameExtractor reader(url);
        ASSERT_TRUE(reader.isOpen()) << reader.error().toStdString();
        EXPECT_NEAR(reader.duration(), media.durationSeconds, 0.5);
        EXPECT_FALSE(reader.frameAt(double(position)).isNull());
    });
    for (const std::string& path : firstPaths)
        EXPECT_TRUE(secondPaths.count(path)) << path << " did not reach the second backend";
    second.stop();
}

} // namespace
