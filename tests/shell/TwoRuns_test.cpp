// Two runs of the program with one home, each against its own backend on its own port (as
// scripts/run.sh starts them): the second run's launch reaches the second backend, not the port
// the first run saved in its host list.
#include "app/ShellFixture.h"

#include "BackendServer.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Reachability.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "shell/AppDelegate.h"

#include <QElapsedTimer>

#include <set>

namespace {

using shelltest::ShellTest;

class TwoRunsTest : public ShellTest {
protected:
    void TearDown() override {
        NetConfig::setFallbackHostOverride(QString());
        kit::Reachability::shared().stopMonitoring();
        kit::Reachability::shared().setStatusChangeCallback({});
        ShellTest::TearDown();
    }

    // One run: the backend from the command line, the launch, then the process ends.
    std::set<std::string> run(backend::BackendServer& server) {
        NetConfig::useBackendForThisRun(server.baseUrl());
        kit::Reachability::shared().stopMonitoring();
        {
            AppDelegate delegate(QSize(375, 812));
            EXPECT_TRUE(delegate.didFinishLaunchingWithOptions({}));
            settle();
            // The launch's requests, answered in real time (the kit clock is virtual).
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 5000 &&
                   (server.requestLog().size() < 4 || kit::HttpClient::shared().inFlight() != 0))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        std::set<std::string> paths;
        for (const auto& r : server.requestLog())
            paths.insert(r.path);
        // What a restart keeps: the files under the home, nothing in memory.
        kit::Settings::reloadStandard();
        kit::SecretStore::reloadStandard();
        VazAvaVud::resetForTesting();
        QZRequestManager::resetShared();
        return paths;
    }
};

TEST_F(TwoRunsTest, TheSecondRunTalksToItsOwnBackend) {
    backend::BackendServer first;
    ASSERT_GT(first.start(0), 0);
    const std::set<std::string> firstPaths = run(first);
    ASSERT_GE(firstPaths.size(), 3u);
    ASSERT_TRUE(firstPaths.count("/hub/hosts.txt"));
    first.stop();
    // A backup host file address stored earlier names the old backend as well.
    kit::Settings::standard().setValue(QString::fromLatin1(NetConfig::kBackupHostFileKey),
                                       first.baseUrl() + "/hub/hosts.txt");

    backend::BackendServer second;
    ASSERT_GT(second.start(0), 0);
    ASSERT_NE(second.port(), first.port());
    const std::set<std::string> secondPaths = run(second);
    for (const std::string& path : firstPaths)
        EXPECT_TRUE(secondPaths.count(path)) << path << " did not reach the second backend";
    second.stop();
}

} // namespace
