// An AES-128 title, with an IV in the playlist and without one (the IV then being the media
// sequence number), downloaded completely, served by the local web server at its loopback play
// URL, and decoded by libavformat/libavcodec to the end like the source.
#include "DecodedMedia.h"
#include "DownloadTestSupport.h"

#include "download/DownloadPaths.h"
#include "download/MediaHttpClient.h"
#include "kit/core/Settings.h"
#include "kit/net/LocalFileServer.h"
#include "support/TestCertificates.h"
#include "support/TestMediaServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>

#include <openssl/evp.h>

#include <thread>

namespace {

// The plain title encrypted here with AES-128-CBC, each segment with its media sequence number as
// IV, and a playlist whose key line gives no IV.
QString makeTitleWithoutIv() {
    // The title is built once per test binary, inside the shared media folder. The playlist is
    // written last, so finding it here means the key and the three segments were written before
    // it.
    const QString dir = mediaRoot() + QStringLiteral("/noiv");
    if (QFile::exists(dir + QStringLiteral("/index.m3u8")))
        return dir;
    QDir().mkpath(dir);
    // The 32 hex digits give the 16 bytes that AES-128 takes as its key. The same bytes go into
    // k.key, which the playlist names.
    const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    QFile keyFile(dir + QStringLiteral("/k.key"));
    keyFile.open(QIODevice::WriteOnly);
    keyFile.write(key);
    keyFile.close();
    for (int i = 0; i < 3; ++i) {
        const QByteArray plain =
            fileBytes(mediaRoot() + QStringLiteral("/plain/seg00%1.ts").arg(i));
        // Without an IV in the playlist, HLS takes the media sequence number as a 16-byte
        // big-endian value. The third segment, i = 2, therefore gets fifteen zero bytes followed
        // by 02. This matches only while the playlist counts its segments from 0.
        unsigned char iv[16] = {};
        iv[15] = static_cast<unsigned char>(i);
        // CBC padding adds between 1 and 16 bytes, so 16 spare bytes are enough. For example, 1880
        // plain bytes become 1888 encrypted ones.
        QByteArray cipher(plain.size() + 16, 0);
        int n1 = 0, n2 = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), iv);
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &n1,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size()));
        // The last, padded block goes right behind the n1 bytes already written. In the 1880-byte
        // example n1 is 1872 and n2 is 16, and the resize below cuts the buffer to those 1888
        // bytes.
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + n1, &n2);
        EVP_CIPHER_CTX_free(ctx);
        cipher.resize(n1 + n2);
        QFile seg(dir + QStringLiteral("/seg00%1.ts").arg(i));
        seg.open(QIODevice::WriteOnly);
        seg.write(cipher);
    }
    QString text = QString::fromUtf8(fileBytes(mediaRoot() + QStringLiteral("/plain/index.m3u8")));
    // A key line applies to the segments that follow it, so it goes in front of the first #EXTINF
    // to cover all three. Its relative URI points at the k.key beside the playlist.
    text.insert(text.indexOf(QStringLiteral("#EXTINF")),
                QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"\n"));
    QFile out(dir + QStringLiteral("/index.m3u8"));
    out.open(QIODevice::WriteOnly);
    out.write(text.toUtf8());
    return dir;
}

TEST(DownloadEndToEnd, EncryptedTitlePlaysFromTheLocalServer) {
    ScopedDownloadEnvironment scoped;
    scoped.env.referer = QStringLiteral("https://ref.example/");
    // The returned path is not needed, because the server below serves the whole media folder and
    // the second case reaches this title as /noiv.
    makeTitleWithoutIv();
    testsupport::TestMediaServer server(mediaRoot().toStdString());
    // The source answers only requests with this referer, so the download has to send the one set
    // in the environment, and decoding the source further down has to pass it too.
    server.setRequiredReferer("https://ref.example/");
    kit::LocalFileServer local(DownloadPaths::root().toStdString(), {0});
    ASSERT_TRUE(local.start());
    // Play URLs are expected to start with the local server's own host text, so it is taken after
    // the server has started and before a task is added.
    scoped.env.host = local.hostText();

    struct Case {
        const char* name;
        const char* path;
        const char* clear; // the same title unencrypted, or encrypted alike
        bool ivInPlaylist;
    } cases[] = {{"AES-128 with an IV", "/enc/index.m3u8", "/enc/index.m3u8", true},
                 {"AES-128 without an IV", "/noiv/index.m3u8", "/plain/index.m3u8", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = QString::fromStdString(server.url(c.path));
        // Checks the fixture itself first: a playlist that had gained or lost its IV would make
        // the case test something other than its name says.
        ASSERT_EQ(QString::fromUtf8(fileBytes(mediaRoot() + QString::fromUtf8(c.path)))
                      .contains(QStringLiteral("IV=")),
                  c.ivInPlaylist);
        auto& m = MediaCacheManager::manager();
        // The counter gives each case its own episode, 第1集 and then 第2集, so the second download
        // does not meet the title of the first.
        m.addCacheTaskWithDownUrl(source, QStringLiteral("第%1集").arg(++n),
                                  QStringLiteral("加密 片"), QStringLiteral("5"));
        const auto task = m.downLoadArray().back();
        ASSERT_TRUE(waitFor([&] { return task->taskStatus() == CacheModel::Finished; }, 20000));

        const QString playUrl = task->localPlayUrl();
        EXPECT_TRUE(
            playUrl.startsWith(QStringLiteral("http://") + local.hostText() + QLatin1Char('/')));
        EXPECT_TRUE(playUrl.endsWith(QStringLiteral("/movie.m3u8")));
        const QString text =
            QString::fromUtf8(fileBytes(task->folderPath() + QStringLiteral("/movie.m3u8")));
        // The saved playlist names the key key.key whatever the source called it, here enc.key or
        // k.key.
        EXPECT_TRUE(text.contains(QStringLiteral("URI=\"key.key\"")));
        EXPECT_EQ(text.contains(QStringLiteral("IV=")), c.ivInPlaylist);
        // For the title without an IV this number is part of the decryption: if the saved playlist
        // started at 1, the player would use the wrong IV and garble the first 16 bytes of every
        // segment.
        EXPECT_TRUE(text.contains(QStringLiteral("#EXT-X-MEDIA-SEQUENCE:0\n")));
        // The key is served next to the playlist, as the player asks for it.
        QByteArray served;
        MediaHttpClient client;
        QString keyUrl = playUrl;
        keyUrl.replace(QStringLiteral("movie.m3u8"), QStringLiteral("key.key"));
        EXPECT_TRUE(client.get(keyUrl, {}, &served).ok);
        // Drops the file name from the path, so "/enc/index.m3u8" becomes "/enc", the folder that
        // holds the source's key.
        const QString sourceDir = mediaRoot() + QString::fromUtf8(c.path).section('/', 0, -2);
        EXPECT_EQ(served, fileBytes(sourceDir + (c.ivInPlaylist ? QStringLiteral("/enc.key")
                                                                : QStringLiteral("/k.key"))));

        // The title encrypted above is compared with its plain original, so a mistake in its
        // encryption or IVs would show as well. The fixture with an IV is compared with itself as
        // served by the source.
        const Decoded original = decodeAll(QString::fromStdString(server.url(c.clear)),
                                           QStringLiteral("https://ref.example/"));
        const Decoded copy = decodeAll(playUrl);
        ASSERT_TRUE(original.opened);
        ASSERT_TRUE(copy.opened) << playUrl.toStdString();
        // Equal counts alone would also hold for two empty decodes, so a minimum is required
        // first.
        EXPECT_GT(copy.frames, 100);
        EXPECT_EQ(copy.frames, original.frames);
        EXPECT_EQ(copy.errors, 0);
        EXPECT_NEAR(copy.seconds, original.seconds, 0.05);
        EXPECT_NEAR(copy.seconds, 6.0, 0.2);
    }
    local.stop();
    server.stop();
}

// The download folder removed while a title downloads (a cleaner, a user in a file manager):
// the task fails, and one retry in the same run makes the folder again and fetches every file
// that went with it, keys included, whatever its transfers remember.
TEST(DownloadEndToEnd, ARetryAfterTheFolderWentFinishesTheTitle) {
    ScopedDownloadEnvironment scoped;
    scoped.env.referer = QStringLiteral("https://ref.example/");
    testsupport::TestMediaServer server(mediaRoot().toStdString());
    server.setRequiredReferer("https://ref.example/");
    // The last segment waits until the folder is gone.
    server.setGate([](const std::string& path) { return path != "/enc/seg002.ts"; });
    kit::LocalFileServer local(DownloadPaths::root().toStdString(), {0});
    ASSERT_TRUE(local.start());
    scoped.env.host = local.hostText();

    auto& m = MediaCacheManager::manager();
    m.addCacheTaskWithDownUrl(QString::fromStdString(server.url("/enc/index.m3u8")),
                              QStringLiteral("第1集"), QStringLiteral("搬走"), QStringLiteral("5"));
    const auto task = m.downLoadArray().back();
    const QString folder = task->folderPath();
    // Two segments are on disk and the third has been requested but is held back, so the folder is
    // removed in the middle of the transfer.
    ASSERT_TRUE(waitFor([&] {
        return QFile::exists(folder + "/id0.ts") && QFile::exists(folder + "/id1.ts") &&
               server.countOf("/enc/seg002.ts") > 0;
    }));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The gate opens only after the folder is gone. Opened earlier, the last segment could be
    // saved and the title finish before the removal.
    server.setGate({});
    ASSERT_TRUE(waitFor([&] { return task->taskStatus() == CacheModel::Failed; }, 20000));
    EXPECT_TRUE(waitFor([&] {
        return scoped.env.toasts().contains(task->vod_title() + QStringLiteral(" 下载失败,请重试"));
    }));

    // The retry uses the same task object, so whatever it remembers about segments 0 and 1 is
    // still there although their files are not.
    m.continueDownloadWithModel(task); // 请重试
    // Waits for either outcome, so a failed retry ends the wait at once and the assertion below
    // can print its message.
    ASSERT_TRUE(waitFor(
        [&] {
            return task->taskStatus() == CacheModel::Finished ||
                   task->taskStatus() == CacheModel::Failed;
        },
        20000));
    ASSERT_EQ(task->taskStatus(), CacheModel::Finished) << task->failureMessage().toStdString();
    // The segments are stored still encrypted, byte for byte as the source sent them, which is why
    // the key has to be back in the folder too.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fileBytes(folder + QStringLiteral("/id%1.ts").arg(i)),
                  fileBytes(mediaRoot() + QStringLiteral("/enc/seg00%1.ts").arg(i)))
            << "segment " << i;
    EXPECT_EQ(fileBytes(folder + "/key.key"), fileBytes(mediaRoot() + "/enc/enc.key"));
    const Decoded original = decodeAll(QString::fromStdString(server.url("/enc/index.m3u8")),
                                       QStringLiteral("https://ref.example/"));
    const Decoded copy = decodeAll(task->localPlayUrl());
    ASSERT_TRUE(copy.opened) << task->localPlayUrl().toStdString();
    EXPECT_EQ(copy.frames, original.frames);
    EXPECT_EQ(copy.errors, 0);
    local.stop();
    server.stop();
}

// A title from a peer whose certificate a deployment's own authority signed: downloaded once that
// authority is named in the setting "media.tlsCaFile" (as playback and casting read it), refused
// before.
TEST(DownloadEndToEnd, TheConfiguredAuthorityIsTrustedForDownloads) {
    ScopedDownloadEnvironment scoped;
    const auto& certs = testsupport::TestCertificates::get();
    ASSERT_FALSE(certs.caFile.empty());
    httplib::SSLServer tls(certs.certFile.c_str(), certs.keyFile.c_str());
    ASSERT_TRUE(tls.is_valid());
    // Idle connections are dropped after one second, so the client's open ones do not hold up the
    // stop at the end for long.
    tls.set_keep_alive_timeout(1);
    ASSERT_TRUE(tls.set_mount_point("/", mediaRoot().toStdString()));
    // Binding before the thread starts makes the port known here for the URL.
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { tls.listen_after_bind(); });
    while (!tls.is_running())
        std::this_thread::yield();
    const QString url = QStringLiteral("https://127.0.0.1:%1/plain/index.m3u8").arg(port);

    // The order matters: the refusal comes first, and the second case then needs the setting to
    // take effect within the same run.
    struct Case {
        const char* name;
        bool caInSetting;
        qint64 status;
    } cases[] = {{"the system's authorities only", false, CacheModel::Failed},
                 {"the authority named in the setting", true, CacheModel::Finished}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is changed before the task is added. Removing it in the first case also
        // clears a value left from earlier.
        if (c.caInSetting)
            kit::Settings::standard().setValue(QStringLiteral("media.tlsCaFile"),
                                               QString::fromStdString(certs.caFile));
        else
            kit::Settings::standard().remove(QStringLiteral("media.tlsCaFile"));
        auto& m = MediaCacheManager::manager();
        m.addCacheTaskWithDownUrl(url, QStringLiteral("第%1集").arg(++n), QStringLiteral("证书"),
                                  QStringLiteral("6"));
        const auto task = m.downLoadArray().back();
        ASSERT_TRUE(waitFor(
            [&] {
                return task->taskStatus() == CacheModel::Finished ||
                       task->taskStatus() == CacheModel::Failed;
            },
            20000));
        EXPECT_EQ(task->taskStatus(), c.status) << task->failureMessage().toStdString();
        // The status in the condition skips the comparison for the refused download, which has no
        // segments to compare.
        for (int i = 0; i < 3 && c.status == CacheModel::Finished; ++i) {
            EXPECT_EQ(fileBytes(task->folderPath() + QStringLiteral("/id%1.ts").arg(i)),
                      fileBytes(mediaRoot() + QStringLiteral("/plain/seg00%1.ts").arg(i)));
        }
    }
    // The settings are shared by the whole process, so the authority is taken out again for the
    // tests that follow.
    kit::Settings::standard().remove(QStringLiteral("media.tlsCaFile"));
    // Stopping makes the listening call return, and only then can the thread be joined.
    tls.stop();
    thread.join();
}

} // namespace
