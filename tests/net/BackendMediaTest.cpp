// The backend hands out the play key and referer that its media routes then require.
#include "NetFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(BackendMediaTest, PlayKeyAndRefererFromThePlayKeyOperationOpenThePlaylist) {
    QTemporaryDir media;
    ASSERT_TRUE(QDir(media.path()).mkpath("demo01"));
    {
        QFile f(media.filePath("demo01/index.m3u8"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n");
    }
    backend::BackendOptions options;
    options.mediaDir = media.path();
    backend::BackendServer server(options);
    ASSERT_GT(server.start(0), 0);
    auto context = std::make_shared<FakeContext>();
    context->hosts = QJsonArray{server.baseUrl()};
    RequestContext::setCurrent(context);
    QZRequestManager::resetShared();

    Outcome key;
    QZRequestManager::manger().getNowSecretSussess(key.onSuccess(), key.onFailed());
    ASSERT_TRUE(kit::waitUntil([&] { return key.done(); }, 20'000));
    const QString playKey = key.reply.value("data").toObject().value("playKey").toString();
    const QString referer = key.reply.value("data").toObject().value("playRef").toString();
    ASSERT_FALSE(playKey.isEmpty());

    auto fetch = [&](const QString& url, const QString& ref) {
        int status = 0;
        bool done = false;
        kit::HttpOptions o;
        o.parseJson = false;
        if (!ref.isEmpty())
            o.headers.push_back({"Referer", ref.toUtf8()});
        kit::HttpClient::shared().get(
            QUrl(url), o,
            [&](const kit::HttpResponse& r) {
                status = r.status;
                done = true;
            },
            [&](const kit::HttpError& e) {
                status = e.httpStatus;
                done = true;
            });
        kit::waitUntil([&] { return done; }, 20'000);
        return status;
    };
    const QString playlist = server.baseUrl() + "/media/demo01/index.m3u8";
    EXPECT_EQ(fetch(playlist + playKey, referer), 200);
    EXPECT_EQ(fetch(playlist + playKey, QString()), 403);
    EXPECT_EQ(fetch(playlist, referer), 403);
    QZRequestManager::resetShared();
    RequestContext::setCurrent(nullptr);
}

// scripts/run.sh keeps a home's backend on its port from run to run and falls back to a free one
// when the port is served already: a second backend must be refused it, not share it.
TEST(BackendMediaTest, APortAlreadyServedIsRefused) {
    backend::BackendServer first;
    const int port = first.start(0);
    ASSERT_GT(port, 0);
    backend::BackendServer second;
    EXPECT_EQ(second.start(port), -1);
}
