// https inputs are verified: a server whose certificate comes from a test authority is refused
// until that authority's file is given (through the setting "media.tlsCaFile"), the key and
// segment requests of a playlist included.
#include "MediaFixture.h"

#include "kit/core/NestedWait.h"
#include "kit/core/Settings.h"
#include "kit/media/MpvMoviePlayer.h"
#include "kit/media/StreamRecorder.h"
#include "support/HlsFixture.h"
#include "support/OwnThread.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <thread>

using namespace kit;

namespace {

// Checks that https is verified by both the player and the recorder, using a test certificate
// authority made with the openssl command. SetUp writes the authority, then a request, then the
// certificate signed from both, so the commands must keep that order; it then starts an https
// server on its own thread, which TearDown stops and joins. One test plays and records a clip
// straight from that server, the other records a playlist whose key and segments come from it.
// Each test runs the refused case first and the accepted one second, against the same server.
bool openssl(const QStringList& args, const QString& dir) {
    bool ok = false;
    testsupport::onOwnThread([args, dir, &ok] {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("openssl"), args);
        // waitForFinished is also false when the program cannot be started or outlasts 30 s, so
        // the exit code is read only for a process that really ended.
        ok = p.waitForFinished(30000) && p.exitCode() == 0;
    });
    return ok;
}

class TlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qputenv("VELMORA_MPV_AO", "null"); }

    void SetUp() override {
        QString error;
        media = media_test::MediaFixture::shared(&error);
        ASSERT_NE(media, nullptr) << error.toStdString();
        const QString d = dir.path();
        QFile ext(dir.filePath("ext.cnf"));
        ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
        // The clients connect to an IP address, which certificate checks look up among the subject
        // alternative names. The signing step below takes this from the file, because by default
        // it does not copy extensions from the request.
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        // -nodes leaves the key without a passphrase, so no command stops to ask for one.
        ASSERT_TRUE(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
                             "-out", "ca.pem", "-days", "2", "-subj", "/CN=Velmora Test CA",
                             "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"},
                            d));
        ASSERT_TRUE(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key",
                             "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                            d));
        ASSERT_TRUE(
            openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                     "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
                    d));
        server = std::make_unique<httplib::SSLServer>(dir.filePath("server.pem").toUtf8(),
                                                      dir.filePath("server.key").toUtf8());
        ASSERT_TRUE(server->is_valid());
        // An idle kept-alive connection is dropped after 1 s, which bounds how long TearDown can
        // wait for the server's workers.
        server->set_keep_alive_timeout(1);
        const QString mp4 = media->mp4Path();
        server->Get("/clip.mp4", [mp4](const httplib::Request&, httplib::Response& res) {
            QFile file(mp4);
            file.open(QIODevice::ReadOnly);
            res.set_content(file.readAll().toStdString(), "video/mp4");
        });
        // The encrypted title's key and segments, for a playlist served elsewhere.
        const QString hls =
            QString::fromStdString(testsupport::HlsFixture::encrypted().dir.string());
        // The group captures a bare file name without a slash: /hls/seg001.ts gives "seg001.ts",
        // which is looked up in the title's directory.
        server->Get(R"(/hls/([a-z0-9]+\.(ts|key)))",
                    [hls](const httplib::Request& req, httplib::Response& res) {
                        QFile file(QDir(hls).filePath(QString::fromStdString(req.matches[1])));
                        file.open(QIODevice::ReadOnly);
                        res.set_content(file.readAll().toStdString(), "video/mp2t");
                    });
        // Binding before the thread starts makes the port known here, in time for the URL.
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        // stop() has no effect on a server that is not running yet, so without this wait an early
        // TearDown could join a thread that never ends.
        while (!server->is_running())
            std::this_thread::yield();
        url = QStringLiteral("https://127.0.0.1:%1/clip.mp4").arg(port);
    }
    // Runs even when an ASSERT in SetUp failed, hence the checks for a server that was never made
    // and a thread that was never started.
    void TearDown() override {
        if (server)
            server->stop();
        if (thread.joinable())
            thread.join();
        // The settings object is shared by the process: an authority left here would let the next
        // test's "unknown authority" case pass verification.
        Settings::standard().remove(QStringLiteral("media.tlsCaFile"));
    }

    media_test::MediaFixture* media = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    QString url;
};

TEST_F(TlsTest, CertificatesAreVerifiedAgainstTheConfiguredAuthority) {
    struct Case {
        const char* name;
        bool caFromSetting;
        bool plays;
    };
    // The order matters: the setting stays once written, so the case without an authority has to
    // come first.
    for (const Case& c : {Case{"unknown authority", false, false},
                          Case{"authority from the setting", true, true}}) {
        SCOPED_TRACE(c.name);
        if (c.caFromSetting)
            Settings::standard().setValue(QStringLiteral("media.tlsCaFile"),
                                          dir.filePath(QStringLiteral("ca.pem")));
        // Built after the setting is written, as the authority's path reaches the player and the
        // recorder through these options.
        const MoviePlayerOptions options = MoviePlayerOptions::defaultOptions();
        EXPECT_TRUE(options.tlsVerify);

        MpvMoviePlayer player(url, options);
        bool frame = false, failed = false;
        player.addObserver(this, MovieNotification::FirstVideoFrameRendered,
                           [&](const MovieNotice&) { frame = true; });
        player.addObserver(this, MovieNotification::PlaybackDidFinish, [&](const MovieNotice& n) {
            failed = n.finishReason == MovieFinishReason::PlaybackError;
        });
        player.setShouldAutoplay(true);
        player.prepareToPlay();
        // Either outcome ends the wait, so a refusal is seen as soon as it is reported, not after
        // 20 s.
        ASSERT_TRUE(waitUntil([&] { return frame || failed; }, 20000));
        EXPECT_EQ(frame, c.plays);
        EXPECT_EQ(failed, !c.plays);

        StreamRecorder recorder;
        StreamRecorder::Input input{url, {}, options.tlsCaFile, options.tlsVerify};
        const QString clip = dir.filePath(QStringLiteral("clip-copy.mp4"));
        // Both cases write to the same path; a leftover clip would satisfy the size check below.
        QFile::remove(clip);
        // start() succeeds even for a server that will be refused, since the input is opened
        // later; the verdict is read from lastError() after the stop.
        ASSERT_TRUE(recorder.start(input, 0, clip));
        recorder.stop(1.0);
        EXPECT_EQ(recorder.lastError().isEmpty(), c.plays) << recorder.lastError().toStdString();
        // The size is 0 for a file that does not exist, so this covers a missing clip and an empty
        // one alike.
        EXPECT_EQ(QFileInfo(clip).size() > 0, c.plays);
    }
}

// The playlist comes over plain http from one server; its key and segments from the https
// server: FFmpeg opens those itself, and each open must verify as the first one does.
TEST_F(TlsTest, KeyAndSegmentRequestsOfAPlaylistAreVerifiedToo) {
    QFile source(QString::fromStdString(testsupport::HlsFixture::encrypted().file.string()));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString base = QStringLiteral("https://127.0.0.1:%1/hls/").arg(port);
    QString playlist;
    for (QString line : QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'))) {
        line.replace(QStringLiteral("URI=\""), QStringLiteral("URI=\"") + base);
        if (line.endsWith(QLatin1String(".ts")))
            line.prepend(base);
        playlist += line + QLatin1Char('\n');
    }
    httplib::Server plain;
    // The handler reads the playlist by reference from the server's thread, so the text is
    // finished before listening starts and outlives the join at the end.
    plain.Get("/index.m3u8", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(playlist.toStdString(), "application/vnd.apple.mpegurl");
    });
    const int plainPort = plain.bind_to_any_port("127.0.0.1");
    std::thread plainThread([&] { plain.listen_after_bind(); });
    while (!plain.is_running())
        std::this_thread::yield();
    const QString playlistUrl = QStringLiteral("http://127.0.0.1:%1/index.m3u8").arg(plainPort);

    for (const bool caGiven : {false, true}) {
        SCOPED_TRACE(caGiven ? "authority given" : "unknown authority");
        // Here the authority is handed to the recorder directly, without the setting. Verification
        // stays on in both rounds.
        StreamRecorder::Input input{playlistUrl, {}, {}, true};
        if (caGiven)
            input.tlsCaFile = dir.filePath(QStringLiteral("ca.pem"));
        StreamRecorder recorder;
        const QString clip = dir.filePath(QStringLiteral("nested.mp4"));
        QFile::remove(clip);
        ASSERT_TRUE(recorder.start(input, 0, clip));
        recorder.stop(1.0);
        // The playlist itself loads over http in both rounds, so only the authority for the nested
        // https requests differs between them.
        EXPECT_EQ(recorder.lastError().isEmpty(), caGiven) << recorder.lastError().toStdString();
        EXPECT_EQ(QFileInfo(clip).size() > 0, caGiven);
    }
    plain.stop();
    plainThread.join();
}

} // namespace
