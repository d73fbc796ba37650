// Playlist shapes that real servers use, made with FFmpeg's HLS muxer from one short clip: each
// either downloads to a local copy that the local web server serves and that decodes to the
// source's frames, streams and duration, or fails at once with its message. None stalls.
#include "DecodedMedia.h"
#include "DownloadTestSupport.h"
#include "TricklingServer.h"

#include "download/DownloadPaths.h"
#include "download/DownloadSource.h"
#include "download/MediaHttpClient.h"
#include "kit/net/LocalFileServer.h"
#include "support/OwnThread.h"
#include "support/TestMediaServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <optional>

namespace {

using testsupport::TestMediaServer;

// The media server is told to demand this Referer, the downloads send it through the environment
// and the reference decodes pass it too, so every request for source media has to use this one
// value.
const QString kReferer = QStringLiteral("https://ref.example/");

// Runs ffmpeg in `dir` and returns its error output when it exits with a non-zero code, or an
// empty string otherwise. Callers use the empty string as their success test.
QString runFfmpeg(const QString& dir, QStringList args) {
    // Prepending builds the options back to front: the value `error` has to go in before
    // `-loglevel` so that the two end up next to each other in the right order, ahead of the
    // caller's arguments.
    args.prepend(QStringLiteral("error"));
    args.prepend(QStringLiteral("-loglevel"));
    args.prepend(QStringLiteral("-nostdin"));
    args.prepend(QStringLiteral("-hide_banner"));
    QString error;
    // `dir` and `args` are copied in, but `error` is captured by reference and read right after
    // this call, so the code relies on `onOwnThread` returning only once the lambda has finished.
    testsupport::onOwnThread([dir, args, &error] {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("ffmpeg"), args);
        p.waitForFinished(60000);
        if (p.exitCode() != 0)
            error = QString::fromUtf8(p.readAllStandardError());
    });
    return error;
}

// The ASSERT inside makes this a void function, and it leaves only this function when it fails:
// the caller carries on without the file, with the test already marked as failed.
void writeText(const QString& path, const QString& text) {
    // QFile creates a file but not its folder, so the parent folders have to exist before the
    // open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// AES-128 in CBC mode with the padding OpenSSL applies by default, which is what METHOD=AES-128
// means for a whole HLS segment. OpenSSL reads 16 bytes from each raw pointer, so `key` and `iv`
// must both hold at least 16.
QByteArray encrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv) {
    // Padding adds 1 to 16 bytes, and a full block when the input is already a multiple of 16: 32
    // bytes become 48. The extra 16 bytes cover that worst case.
    QByteArray out(plain.size() + 16, 0);
    int n1 = 0, n2 = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                      reinterpret_cast<const unsigned char*>(plain.constData()),
                      static_cast<int>(plain.size()));
    // The last block goes right behind the `n1` bytes already written. For one packet of 188 bytes
    // the update writes 11 blocks, 176 bytes, and this call writes the padded remainder as 16
    // more.
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    // Cuts off the unused reserve: in the 188-byte example the buffer had 204 bytes and 192 of
    // them are ciphertext. Left in, the tail would be decrypted as garbage.
    out.resize(n1 + n2);
    return out;
}

// The shapes, made once per test binary. A 4 s clip with 1 s key frames gives four segments.
QString shapesRoot() {
    // Declared before `made`, so it exists when the initializer below runs, and it stays until the
    // program ends. Both tests therefore work on the same folder.
    static QTemporaryDir dir;
    // Holds the error text of the one run, empty on success. A failure is kept as well: later
    // calls don't try again, they report the same text.
    static const QString made = [] {
        const QString root = dir.path();
        QString err = runFfmpeg(root, {"-f",
                                       "lavfi",
                                       "-i",
                                       "testsrc2=size=320x180:rate=25",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "sine=frequency=440:sample_rate=44100",
                                       "-t",
                                       "4",
                                       "-c:v",
                                       "libx264",
                                       "-g",
                                       "25",
                                       "-keyint_min",
                                       "25",
                                       "-sc_threshold",
                                       "0",
                                       "-pix_fmt",
                                       "yuv420p",
                                       "-c:a",
                                       "aac",
                                       "-b:a",
                                       "64k",
                                       "-shortest",
                                       "src.mp4"});
        // Repackages `src.mp4` without encoding it again, so the shapes made here carry the same
        // pictures and sound. A copy can only cut at key frames, which is why the clip has one
        // exactly every 25 frames, that is at 0, 1, 2 and 3 s.
        const auto hls = [&](const QString& folder, QStringList options) {
            QDir().mkpath(root + "/" + folder);
            QStringList args{"-i", "src.mp4", "-c", "copy", "-f", "hls", "-hls_time", "1"};
            args << options << folder + "/index.m3u8";
            if (err.isEmpty())
                err = runFfmpeg(root, args);
        };
        // The names s0.ts to s3.ts matter beyond this folder: the playlists derived below are made
        // by text replacement on lines that start with `s`, and they point back at these files.
        hls("ts", {"-hls_playlist_type", "vod", "-hls_segment_filename", "ts/s%d.ts"});
        hls("fmp4",
            {"-hls_playlist_type", "vod", "-hls_segment_type", "fmp4", "-hls_fmp4_init_filename",
             "init.mp4", "-hls_segment_filename", "fmp4/s%d.m4s"});
        // With `single_file` the segments share one media file and the playlist addresses each by
        // a byte range, so a client that ignored the range would fetch the whole file for every
        // segment.
        hls("range", {"-hls_playlist_type", "vod", "-hls_flags", "single_file"});
        hls("rangefmp4", {"-hls_playlist_type", "vod", "-hls_segment_type", "fmp4", "-hls_flags",
                          "single_file"});
        // Leaves out the end tag, which is what marks a playlist as still growing. The list size 0
        // keeps all segments in it, so the list isn't shortened as well.
        hls("live", {"-hls_list_size", "0", "-hls_flags", "omit_endlist", "-hls_segment_filename",
                     "live/s%d.ts"});
        // The same clip again with later time stamps, for a playlist that joins the two.
        QDir().mkpath(root + "/later");
        if (err.isEmpty())
            err = runFfmpeg(root, {"-i", "src.mp4", "-c", "copy", "-output_ts_offset", "60", "-f",
                                   "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                                   "-hls_segment_filename", "later/s%d.ts", "later/index.m3u8"});
        // Everything below reads the playlists and segments just made, so the first ffmpeg error
        // ends the setup here instead of producing derived shapes from missing files.
        if (!err.isEmpty())
            return err;

        const auto read = [&](const QString& path) { return fileBytes(root + "/" + path); };
        const QString ts = QString::fromUtf8(read("ts/index.m3u8"));
        // Segments named with a query and from the parent folder.
        QString query = ts;
        // The line breaks on both sides make the match a whole line. For i = 2 the line `s2.ts`
        // becomes `../../ts/s2.ts?token=abc2`; both places marked %1 take the same number.
        for (int i = 0; i < 4; ++i)
            query.replace(QStringLiteral("\ns%1.ts\n").arg(i),
                          QStringLiteral("\n../../ts/s%1.ts?token=abc%1\n").arg(i));
        // The playlist lies two folders deep, so `../../ts/` leads from query/sub back to the
        // plain segments.
        writeText(root + "/query/sub/index.m3u8", query);
        // A discontinuity between two runs of time stamps.
        QString joined = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                                        "#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n");
        for (int i = 0; i < 2; ++i)
            joined += QStringLiteral("#EXTINF:1.000000,\n../ts/s%1.ts\n").arg(i);
        joined += QStringLiteral("#EXT-X-DISCONTINUITY\n");
        // Goes on with segments 2 and 3, so the pictures continue where the first half stopped
        // while the time stamps jump ahead by the 60 s offset.
        for (int i = 2; i < 4; ++i)
            joined += QStringLiteral("#EXTINF:1.000000,\n../later/s%1.ts\n").arg(i);
        joined += QStringLiteral("#EXT-X-ENDLIST\n");
        writeText(root + "/discont/index.m3u8", joined);
        // A key of its own for every segment, with and without an IV in the playlist (without,
        // the IV is the segment's sequence number).
        QString keyed = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                                       "#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n");
        // Each turn writes a key file, a segment encrypted with it and the playlist lines that
        // name both. A client that kept using the first key would fail from the second segment on.
        for (int i = 0; i < 4; ++i) {
            const QByteArray key = QByteArray(16, static_cast<char>('a' + i));
            QByteArray iv(16, 0);
            // HLS takes a missing IV from the media sequence number, written as a 16-byte
            // big-endian value. The list starts at sequence 0, so segment i has number i, which
            // fits in the last byte.
            iv[15] = static_cast<char>(i);
            // Called for the folder it creates: the QFile objects below would fail to open without
            // it. The file itself is written anew with the real key.
            writeText(root + QStringLiteral("/keys/k%1.bin").arg(i), QString());
            QFile k(root + QStringLiteral("/keys/k%1.bin").arg(i));
            k.open(QIODevice::WriteOnly);
            k.write(key);
            k.close();
            QFile seg(root + QStringLiteral("/keys/s%1.ts").arg(i));
            seg.open(QIODevice::WriteOnly);
            seg.write(encrypt(read(QStringLiteral("ts/s%1.ts").arg(i)), key, iv));
            seg.close();
            // Odd segments state the IV and even ones leave it out. For i = 1 the text is `IV=0x`
            // followed by 31 zeros and a 1, the same value the segment was encrypted with, so both
            // ways of finding the IV must agree.
            keyed +=
                QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"k%1.bin\"%2\n")
                    .arg(i)
                    .arg(i % 2 ? QStringLiteral(",IV=0x%1").arg(i, 32, 16, QChar('0')) : QString());
            keyed += QStringLiteral("#EXTINF:1.000000,\ns%1.ts\n").arg(i);
        }
        keyed += QStringLiteral("#EXT-X-ENDLIST\n");
        writeText(root + "/keys/index.m3u8", keyed);
        // Shapes a copy cannot reproduce: a key from a protection system, and a variant whose
        // audio is a rendition of its own.
        QString drm = ts;
        // Puts a key line ahead of every segment's EXTINF line, so no segment in the list counts
        // as unprotected.
        drm.replace(QStringLiteral("#EXTINF"),
                    QStringLiteral("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key1\","
                                   "KEYFORMAT=\"com.apple.streamingkeydelivery\"\n#EXTINF"));
        // Tag lines start with `#`, so a line break followed by `s` matches segment lines alone;
        // the `skd` address stands inside a tag line and is left as it is.
        drm.replace(QStringLiteral("\ns"), QStringLiteral("\n../ts/s"));
        writeText(root + "/drm/index.m3u8", drm);
        // A master playlist whose variant is named relative to it.
        writeText(root + "/vmaster/index.m3u8",
                  "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=500000\nv/index.m3u8\n");
        // The variant sits in vmaster/v, hence two folders up to reach ts. Resolved against the
        // master's folder instead of its own, the segment addresses would point to the wrong
        // place.
        QString variant = ts;
        variant.replace(QStringLiteral("\ns"), QStringLiteral("\n../../ts/s"));
        writeText(root + "/vmaster/v/index.m3u8", variant);
        // The audio rendition and the variant both name the plain playlist, which can be copied on
        // its own. What is left to cause a refusal is the separate rendition.
        writeText(
            root + "/alt/index.m3u8",
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"../ts/"
            "index.m3u8\"\n#EXT-X-STREAM-INF:BANDWIDTH=500000,AUDIO=\"a\"\n../ts/index.m3u8\n");
        return QString();
    }();
    // An ASSERT can't be used in a function that returns a value, so a failed setup is recorded
    // here and the calling test still runs on.
    EXPECT_TRUE(made.isEmpty()) << made.toStdString();
    return dir.path();
}

TEST(PlaylistShapes, EachShapeIsCopiedToAPlayableCopyOrRefusedWithItsMessage) {
    // For each shape the test starts a download, waits for it to finish or fail, and then either
    // looks for the refusal message or decodes source and copy and compares them.
    ScopedDownloadEnvironment scoped;
    scoped.env.referer = kReferer;
    const QString root = shapesRoot();
    TestMediaServer server(root.toStdString());
    server.setRequiredReferer(kReferer.toStdString());
    kit::LocalFileServer local(DownloadPaths::root().toStdString(), {0});
    ASSERT_TRUE(local.start());
    scoped.env.host = local.hostText();
    // Absolute segment URIs name the server itself.
    QString absolute = QString::fromUtf8(fileBytes(root + "/ts/index.m3u8"));
    // The server's address is known only once it runs, so this shape is written here and not with
    // the shared ones. The replacement ends in `/ts/s`, so the rest of the line, such as `0.ts`,
    // completes the address.
    absolute.replace(QStringLiteral("\ns"),
                     QStringLiteral("\n") + QString::fromStdString(server.url("/ts/s")));
    writeText(root + "/abs/index.m3u8", absolute);

    using F = TestMediaServer::FaultKind;
    // The toasts are compared as whole strings, so these texts must match the client's messages
    // exactly, line break included.
    const QString missing = QStringLiteral("缓存任务开始失败，请手动重试\n错误码8");
    const QString live = QStringLiteral("缓存任务开始失败，直播内容不能缓存");
    const QString shape = QStringLiteral("缓存任务开始失败，该视频格式不能缓存");
    // `path` serves three ends: the address to download, the path a fault is set on, and the
    // reference to decode unless `source` names another. The last two rows reuse the plain
    // playlist that the first row copies, so the fault alone accounts for their refusal.
    struct Case {
        const char* name;
        const char* path;
        QString refusal; // empty: copied
        std::optional<TestMediaServer::Fault> fault;
        const char* source = nullptr; // what the copy must decode like, when not `path`
    } cases[] = {
        {"plain segments", "/ts/index.m3u8", {}, {}},
        {"initialization section (fMP4)", "/fmp4/index.m3u8", {}, {}},
        {"byte ranges of one file", "/range/index.m3u8", {}, {}},
        {"byte ranges with a ranged initialization section", "/rangefmp4/index.m3u8", {}, {}},
        {"a key per segment, with and without IV", "/keys/index.m3u8", {}, {}, "/ts/index.m3u8"},
        {"absolute segment URIs", "/abs/index.m3u8", {}, {}},
        {"../ URIs with query strings", "/query/sub/index.m3u8", {}, {}},
        {"a discontinuity", "/discont/index.m3u8", {}, {}},
        {"live playlist", "/live/index.m3u8", live, {}},
        {"protected key", "/drm/index.m3u8", shape, {}},
        {"separate audio rendition", "/alt/index.m3u8", shape, {}},
        {"failed playlist", "/ts/index.m3u8", missing, {{F::Status, 500}}},
        {"truncated playlist", "/ts/index.m3u8", missing, {{F::Truncate, 0, 60}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Toasts and faults outlast a case: a refusal shown earlier could satisfy a later row, and
        // a leftover fault could fail a shape that should be copied.
        scoped.env.clearToasts();
        server.clearFaults();
        if (c.fault)
            server.failPath(c.path, *c.fault);
        auto& m = MediaCacheManager::manager();
        m.addCacheTaskWithDownUrl(QString::fromStdString(server.url(c.path)),
                                  QStringLiteral("第%1集").arg(++n), QStringLiteral("Shapes"),
                                  QStringLiteral("9"));
        // `back()` on an empty list is undefined, so the test must stop here if no task was added.
        // The task just added is taken to be the last one.
        ASSERT_FALSE(m.downLoadArray().empty());
        const auto task = m.downLoadArray().back();
        ASSERT_TRUE(waitFor(
            [&] {
                // Waits for either end state, so a shape that ends the wrong way is reported at
                // once and only a real stall uses up the time limit.
                return task->taskStatus() == CacheModel::Finished ||
                       task->taskStatus() == CacheModel::Failed;
            },
            10000))
            << "stalled in status " << task->taskStatus();
        server.clearFaults();
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(task->taskStatus(), CacheModel::Failed);
            // The status can change before the toast appears, so the message is waited for and not
            // read once.
            EXPECT_TRUE(waitFor([&] { return scoped.env.toasts().contains(c.refusal); }, 15000))
                << scoped.env.toasts().join('|').toStdString();
            EXPECT_FALSE(QFile::exists(task->folderPath() + "/movie.m3u8"));
            EXPECT_FALSE(task->failureMessage().isEmpty());
            // Delivers events still queued, so that a completion toast on its way would be in the
            // list before the loop checks that there is none.
            QCoreApplication::processEvents();
            for (const auto& t : scoped.env.toasts())
                EXPECT_NE(t, task->vod_title() + QStringLiteral("\n已缓存完成"));
            continue;
        }
        ASSERT_EQ(task->taskStatus(), CacheModel::Finished) << task->failureMessage().toStdString();
        // The source is decoded straight from the media server and needs the Referer; the copy is
        // opened through its local address without one.
        const Decoded original =
            decodeAll(QString::fromStdString(server.url(c.source ? c.source : c.path)), kReferer);
        const Decoded copy = decodeAll(task->localPlayUrl());
        ASSERT_TRUE(original.opened);
        ASSERT_TRUE(copy.opened) << task->localPlayUrl().toStdString();
        EXPECT_EQ(copy.frames, original.frames);
        // Equal counts alone would also hold if both decodes stopped early. The clip has 4 s at 25
        // frames a second, so at least 100 must come out.
        EXPECT_GE(copy.frames, 100);
        EXPECT_EQ(copy.streams, original.streams);
        EXPECT_EQ(copy.streams, 2);
        EXPECT_EQ(copy.errors, 0);
        // At 25 frames a second a frame lasts 0.04 s, so the tolerance covers one frame of
        // difference but not two.
        EXPECT_NEAR(copy.seconds, original.seconds, 0.05);
    }
    local.stop();
    server.stop();
}

// A playlist reached through a redirect names its segments, keys, sections and variants
// relative to the address that answered, not the one asked: each shape, moved to another origin
// or three hops away into another folder of the same origin, downloads to the source's bytes and
// plays from the local web server.
TEST(PlaylistShapes, APlaylistBehindARedirectIsCopiedFromWhereItAnswered) {
    ScopedDownloadEnvironment scoped;
    scoped.env.referer = kReferer;
    const QString root = shapesRoot();
    TestMediaServer server(root.toStdString());
    server.setRequiredReferer(kReferer.toStdString());
    kit::LocalFileServer local(DownloadPaths::root().toStdString(), {0});
    ASSERT_TRUE(local.start());
    scoped.env.host = local.hostText();

    // Builds a complete 302 answer with no body. `to` goes into the Location line unchanged, so
    // the same helper makes absolute redirects and relative ones.
    const auto redirect = [](const std::string& to) {
        return TricklingServer::Route{
            "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n", {}};
    };
    // Another origin whose "/moved/..." addresses send the client on to the media server.
    TricklingServer moved{{
        {"/moved/plain", redirect(server.url("/ts/index.m3u8"))},
        {"/moved/keys", redirect(server.url("/keys/index.m3u8"))},
        {"/moved/fmp4", redirect(server.url("/fmp4/index.m3u8"))},
        {"/moved/master", redirect(server.url("/vmaster/index.m3u8"))},
    }};
    // One origin that sends the client through three folders to the fMP4 title it serves itself.
    std::map<std::string, TricklingServer::Route> hopRoutes{
        {"/a/first", redirect("/b/c/second")},
        {"/b/c/second", redirect("../../d/third")},
        {"/d/third", redirect("/fmp4/index.m3u8")},
    };
    // The chain ends on this same origin, so it must serve the playlist, section and segments
    // itself. The second hop is relative: `../../d/third` from /b/c/second resolves to /d/third.
    for (const QString& name : QDir(root + "/fmp4").entryList(QDir::Files)) {
        const QByteArray bytes = fileBytes(root + "/fmp4/" + name);
        // Goes through a sized string, since media files contain zero bytes that would end a plain
        // C string early.
        hopRoutes["/fmp4/" + name.toStdString()] = TricklingServer::whole(bytes.toStdString());
    }
    TricklingServer hops(hopRoutes);

    // `answered` is the address of the playlist that lists the segments, so for the master it is
    // the variant's address. `segments` is a pattern whose %1 takes the index, and a null `init`
    // skips the section check.
    struct Case {
        const char* name;
        std::string url;
        const char* source;   // the playlist the copy must decode like
        const char* segments; // each source segment's file, by index
        const char* init;     // the source's initialization section, if any
        std::string answered; // the media playlist's address after the redirects
    } cases[] = {
        {"plain, to another origin", moved.url("/moved/plain"), "/ts/index.m3u8", "ts/s%1.ts",
         nullptr, server.url("/ts/index.m3u8")},
        {"a key per segment, to another origin", moved.url("/moved/keys"), "/ts/index.m3u8",
         "keys/s%1.ts", nullptr, server.url("/keys/index.m3u8")},
        {"fMP4 with its section, to another origin", moved.url("/moved/fmp4"), "/fmp4/index.m3u8",
         "fmp4/s%1.m4s", "fmp4/init.mp4", server.url("/fmp4/index.m3u8")},
        {"master playlist, to another origin", moved.url("/moved/master"), "/ts/index.m3u8",
         "ts/s%1.ts", nullptr, server.url("/vmaster/v/index.m3u8")},
        {"fMP4, three hops to another folder", hops.url("/a/first"), "/fmp4/index.m3u8",
         "fmp4/s%1.m4s", "fmp4/init.mp4", hops.url("/fmp4/index.m3u8")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& m = MediaCacheManager::manager();
        m.addCacheTaskWithDownUrl(QString::fromStdString(c.url), QStringLiteral("第%1集").arg(++n),
                                  QStringLiteral("Moved"), QStringLiteral("9"));
        ASSERT_FALSE(m.downLoadArray().empty());
        const auto task = m.downLoadArray().back();
        ASSERT_TRUE(waitFor(
            [&] {
                return task->taskStatus() == CacheModel::Finished ||
                       task->taskStatus() == CacheModel::Failed;
            },
            10000))
            << "stalled in status " << task->taskStatus();
        ASSERT_EQ(task->taskStatus(), CacheModel::Finished) << task->failureMessage().toStdString();

        const QString folder = task->folderPath();
        const size_t count = task->tsArray().size();
        // Checked before the loop, because with an empty list the comparisons below would pass
        // without looking at anything.
        ASSERT_EQ(count, 4u);
        // The copy names its segments id0.ts, id1.ts and so on, even where the source has .m4s
        // files. For the keyed shape the reference is the encrypted file, so the segments must be
        // stored as they were served, not decrypted.
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(fileBytes(folder + QStringLiteral("/id%1.ts").arg(i)),
                      fileBytes(root + "/" + QString::fromLatin1(c.segments).arg(i)))
                << "segment " << i;
        }
        if (c.init) {
            EXPECT_EQ(fileBytes(folder + "/init.mp4"), fileBytes(root + "/" + c.init));
        }
        // The record names the title by the address asked, not by where it answered.
        const QByteArray record = DownloadSource::stored(folder).value_or(QByteArray());
        const std::string askedOrigin = c.url.substr(0, c.url.find('/', 7)) + "/";
        // A missing record reads as empty and fails here, so the check after this one can't pass
        // merely because nothing was stored.
        EXPECT_TRUE(record.contains(QByteArray::fromStdString(askedOrigin)));
        // Compares the full playlist address and not just its origin, because in the three-hop
        // case the asked and the answering origin are the same.
        EXPECT_FALSE(record.contains(QByteArray::fromStdString(c.answered)));

        // Decodes the source directly from the media server, without the redirect, so the
        // reference doesn't depend on how the decoder resolves addresses after one.
        const Decoded original = decodeAll(QString::fromStdString(server.url(c.source)), kReferer);
        const Decoded copy = decodeAll(task->localPlayUrl());
        ASSERT_TRUE(original.opened);
        ASSERT_TRUE(copy.opened) << task->localPlayUrl().toStdString();
        EXPECT_EQ(copy.frames, original.frames);
        EXPECT_EQ(copy.streams, original.streams);
        EXPECT_EQ(copy.errors, 0);
        EXPECT_NEAR(copy.seconds, original.seconds, 0.05);
    }
    local.stop();
    server.stop();
}

} // namespace
