// The local web server glue: the download folder served at the loopback URL that the download
// tasks build, on the configured port or, when that is taken, on a free one named in the host.
#include "ControllerFixture.h"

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

} // namespace
