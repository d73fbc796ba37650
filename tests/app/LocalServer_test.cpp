// The local web server glue: the download folder served at the loopback URL that the download
// tasks build, on the configured port or, when that is taken, on a free one named in the host.
#include "ControllerFixture.h"

#include "app/ApplicationHooks.h"
#include "download/CacheModel.h"
#include "download/DownloadEnvironment.h"
#include "download/DownloadPaths.h"
#include "download/DownloadStore.h"
#include "download/MediaCacheManager.h"
#include "kit/core/AppPaths.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

namespace {

using apptest::ControllerTest;

QByteArray fetch(const QString& url, int* status) {
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(5000);
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->readAll();
}

void writeEpisode(const QString& folder, const QByteArray& playlist) {
    const QString dir = kit::AppPaths::caches() + "/KKVMMedias/" + folder;
    QDir().mkpath(dir);
    QFile file(dir + "/movie.m3u8");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(playlist);
}

TEST_F(ControllerTest, LocalServerServesTheDownloadFolderAtTheLoopbackUrl) {
    settings().setValue("localServerPort", 0); // tests take a free port
    const QByteArray playlist = "#EXTM3U\n#EXT-X-ENDLIST\n";
    writeEpisode("1234_5", playlist);

    VazAvaVud& c = controller();
    c.openLocalSever();
    ASSERT_GT(c.localSeverPort(), 0);
    EXPECT_EQ(c.localSeverPath(), QString("127.0.0.1:%1").arg(c.localSeverPort()));

    int status = 0;
    const QString url = QString("http://%1/%2/movie.m3u8").arg(c.localSeverPath(), "1234_5");
    EXPECT_EQ(fetch(url, &status), playlist);
    EXPECT_EQ(status, 200);
    // Nothing outside the download folder is reachable.
    fetch(QString("http://%1/%2").arg(c.localSeverPath(), "..%2F..%2FPreferences%2Fsettings.json"),
          &status);
    EXPECT_NE(status, 200);

    // Closed, then opened again (as the player does after a failed local playback).
    c.closeLocalSever();
    EXPECT_EQ(c.localSeverPort(), 0);
    c.openLocalSever();
    EXPECT_EQ(fetch(QString("http://%1/%2/movie.m3u8").arg(c.localSeverPath(), "1234_5"), &status),
              playlist);
    c.closeLocalSever();
}

TEST_F(ControllerTest, LocalServerTakesAFreePortWhenTheConfiguredOneIsTaken) {
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    settings().setValue("localServerPort", occupant.serverPort());

    VazAvaVud& c = controller();
    c.openLocalSever();
    ASSERT_GT(c.localSeverPort(), 0);
    EXPECT_NE(c.localSeverPort(), occupant.serverPort());
    EXPECT_EQ(c.localSeverPath(), QString("127.0.0.1:%1").arg(c.localSeverPort()));
    c.closeLocalSever();
}

// As a normal user port 80 is refused and the server takes a free port, another at each start:
// a copy finished in one run must play, and resume, in the next.
TEST_F(ControllerTest, AFinishedCopyPlaysAndResumesAfterARestartOnAnotherPort) {
    installApplicationHooks();
    settings().setValue("localServerPort", 0);
    VazAvaVud& c = controller();
    c.initUserLocalData();
    c.openLocalSever();
    const int firstPort = c.localSeverPort();
    ASSERT_GT(firstPort, 0);

    // A task finishes as a download does, and is watched up to 42 of 100 seconds.
    auto task = CacheModel::initWithDownUrl(QStringLiteral("http://127.0.0.1:1/s/1.m3u8"),
                                            QStringLiteral("第1集"), QStringLiteral("Show"),
                                            QStringLiteral("7"));
    DownloadStore::dao().insertCacheModelWithModel(task->record());
    const QByteArray playlist = "#EXTM3U\n#EXT-X-ENDLIST\n";
    writeEpisode(DownloadPaths::folderName(task->vod_title()), playlist);
    task->downMediaSuccess();
    drain();
    const QString firstUrl = task->localPlayUrl();
    ASSERT_TRUE(firstUrl.startsWith(QString("http://127.0.0.1:%1/").arg(firstPort)));
    store::CacheMediaRow watched = task->record();
    watched.curTime = 42;
    watched.totalTime = 100;
    DownloadStore::dao().insertCacheMediaWithPlayCacheModel(watched);
    DownloadStore::dao().updateCacaheMediaWithPlayCacheModel(watched);

    // The restart: the old port is taken by someone else now.
    c.closeLocalSever();
    MediaCacheManager::manager().reset();
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, quint16(firstPort)));
    settings().setValue("localServerPort", firstPort);
    VazAvaVud::resetForTesting();
    kit::Settings::reloadStandard();
    installApplicationHooks();
    VazAvaVud& again = controller();
    again.initUserLocalData();
    again.openLocalSever();
    ASSERT_GT(again.localSeverPort(), 0);
    ASSERT_NE(again.localSeverPort(), firstPort);

    const auto& tasks = MediaCacheManager::manager().downLoadArray();
    ASSERT_EQ(tasks.size(), 1u);
    const QString url = tasks[0]->localPlayUrl();
    EXPECT_EQ(url, QString("http://%1/").arg(again.localSeverPath()) + firstUrl.section('/', 3));
    int status = 0;
    EXPECT_EQ(fetch(url, &status), playlist);
    EXPECT_EQ(status, 200);
    qint64 position = -1;
    DownloadStore::dao().selectCacheMediaProgressInTableWithUrl(url,
                                                                [&](qint64 p) { position = p; });
    EXPECT_EQ(position, 42);
    // The copy offered for the online title is the moved one too.
    const auto offered = DownloadStore::dao().selectLocalHasCacheWithUrl(task->downUrl());
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->localPlayUrl, url);

    again.closeLocalSever();
    DownloadStore::dao().deleteCacheMediaRows(
        DownloadStore::dao().cacheMediaRowIdsWithTitle(task->vod_title()));
    DownloadStore::dao().dropCacheMediaPlayTable();
    DownloadStore::dao().createCacheMediaPlayTable();
    MediaCacheManager::manager().reset();
    DownloadEnvironment::setCurrent(nullptr);
}

} // namespace
