// A playlist fetched from the network may name only network addresses: one that names files of
// this machine is refused by the player, the recorder and the frame extractor, while a playlist
// that is itself a local file still reads its own segments.
#include "MediaFixture.h"

#include "kit/core/NestedWait.h"
#include "kit/media/FrameExtractor.h"
#include "kit/media/MpvMoviePlayer.h"
#include "kit/media/StreamRecorder.h"
#include "support/HlsFixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <thread>

using namespace kit;

namespace {

// Serves one playlist text on 127.0.0.1.
class PlaylistServer {
public:
    // The handler is registered and the port bound on the calling thread, so url() is valid as
    // soon as the object exists; just the blocking accept loop runs on m_thread.
    explicit PlaylistServer(std::string playlist) : m_playlist(std::move(playlist)) {
        m_server.Get("/index.m3u8", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_playlist, "application/vnd.apple.mpegurl");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits for the accept loop to run, so that the destructor's stop() has a running server
        // to end and the tests connect to one that answers.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~PlaylistServer() {
        // stop() makes listen_after_bind() return, which lets the thread finish; joining first
        // would block forever.
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/index.m3u8").arg(m_port); }

private:
    // Read on the server's threads without a lock, which works because it is set before the thread
    // starts and not changed afterwards.
    std::string m_playlist;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// The plain title's playlist with every segment named by its file URL.
std::string playlistOfLocalFiles() {
    const auto& plain = testsupport::HlsFixture::plain();
    QFile source(QString::fromStdString(plain.file.string()));
    source.open(QIODevice::ReadOnly);
    const QDir dir(QString::fromStdString(plain.dir.string()));
    std::string text;
    for (const QString& line : QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'))) {
        text += (line.endsWith(QLatin1String(".ts"))
                     ? QUrl::fromLocalFile(dir.filePath(line)).toString().toStdString()
                     : line.toStdString()) +
                "\n";
    }
    return text;
}

TEST(InputProtocolsTest, ANetworkPlaylistCannotReadLocalFiles) {
    qputenv("VELMORA_MPV_AO", "null");
    PlaylistServer server(playlistOfLocalFiles());
    QTemporaryDir dir;

    StreamRecorder recorder;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    // start() is expected to succeed even for this playlist; the refusal is looked for in
    // lastError() once stop() has returned.
    ASSERT_TRUE(recorder.start({server.url(), {}, {}, true}, 0, clip));
    recorder.stop(1.0);
    EXPECT_FALSE(recorder.lastError().isEmpty());
    // QFileInfo gives size 0 for a file that does not exist, so a clip never created and an empty
    // one both pass.
    EXPECT_FALSE(QFileInfo(clip).size() > 0) << "nothing of the local files was copied";

    FrameExtractor extractor(server.url());
    // Either outcome is a refusal: the extractor does not open, or it opens and yields no picture.
    // frameAt() is asked only of an open one.
    EXPECT_FALSE(extractor.isOpen() && !extractor.frameAt(0.5).isNull());

    MpvMoviePlayer player(server.url());
    bool frame = false, finished = false;
    player.addObserver(&dir, MovieNotification::FirstVideoFrameRendered,
                       [&](const MovieNotice&) { frame = true; });
    player.addObserver(&dir, MovieNotification::PlaybackDidFinish,
                       [&](const MovieNotice&) { finished = true; });
    player.setShouldAutoplay(true);
    player.prepareToPlay();
    // Waiting for either flag ends the test early if a frame does appear, and the next check then
    // tells the two outcomes apart.
    ASSERT_TRUE(waitUntil([&] { return frame || finished; }, 20000));
    EXPECT_FALSE(frame);
}

// The counterpart of the test above: the same title opened by its local path must record and
// decode, so the refusal there cannot come from unreadable segments.
TEST(InputProtocolsTest, ALocalPlaylistReadsItsOwnSegments) {
    const QString playlist = QString::fromStdString(testsupport::HlsFixture::plain().file.string());
    QTemporaryDir dir;
    StreamRecorder recorder;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(recorder.start({playlist, {}, {}, true}, 0, clip));
    recorder.stop(1.0);
    EXPECT_TRUE(recorder.lastError().isEmpty()) << recorder.lastError().toStdString();
    EXPECT_GT(QFileInfo(clip).size(), 0);

    FrameExtractor extractor(playlist);
    ASSERT_TRUE(extractor.isOpen()) << extractor.error().toStdString();
    EXPECT_FALSE(extractor.frameAt(0.5).isNull());
}

} // namespace
