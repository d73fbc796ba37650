// An AES-128 title, with an IV in the playlist and without one (the IV then being the media
// sequence number), downloaded completely, served by the local web server at its loopback play
// URL, and decoded by libavformat/libavcodec to the end like the source.
#include "DownloadTestSupport.h"

#include "download/DownloadPaths.h"
#include "download/MediaHttpClient.h"
#include "kit/net/LocalFileServer.h"
#include "support/TestMediaServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <openssl/evp.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

struct Decoded {
    bool opened = false;
    int frames = 0;
    int errors = 0;
    double seconds = 0; // span of the decoded video frames
};

// Decodes every video frame of `url`, sending `referer` with every request.
Decoded decodeAll(const QString& url, const QString& referer = {}) {
    Decoded out;
    AVDictionary* options = nullptr;
    if (!referer.isEmpty())
        av_dict_set(&options, "headers", ("Referer: " + referer + "\r\n").toUtf8().constData(), 0);
    AVFormatContext* fmt = nullptr;
    const int rc = avformat_open_input(&fmt, url.toUtf8().constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return out;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> fmtGuard(
        fmt, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(fmt, nullptr) < 0)
        return out;
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return out;
    const AVCodecParameters* par = fmt->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(ctx.get(), par);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return out;
    out.opened = true;
    const AVRational tb = fmt->streams[stream]->time_base;
    int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
        while (avcodec_receive_frame(ctx.get(), frame) == 0) {
            ++out.frames;
            const int64_t ts = frame->best_effort_timestamp;
            if (ts != AV_NOPTS_VALUE) {
                if (first == AV_NOPTS_VALUE || ts < first)
                    first = ts;
                if (last == AV_NOPTS_VALUE || ts > last)
                    last = ts;
            }
            if (frame->decode_error_flags)
                ++out.errors;
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(ctx.get(), pkt) < 0)
            ++out.errors;
        av_packet_unref(pkt);
        drain();
    }
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    if (first != AV_NOPTS_VALUE && out.frames > 1) {
        const double frameSeconds = (last - first) * av_q2d(tb) / (out.frames - 1);
        out.seconds = (last - first) * av_q2d(tb) + frameSeconds;
    }
    return out;
}

// The plain title encrypted here with AES-128-CBC, each segment with its media sequence number as
// IV, and a playlist whose key line gives no IV.
QString makeTitleWithoutIv() {
    const QString dir = mediaRoot() + QStringLiteral("/noiv");
    if (QFile::exists(dir + QStringLiteral("/index.m3u8")))
        return dir;
    QDir().mkpath(dir);
    const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    QFile keyFile(dir + QStringLiteral("/k.key"));
    keyFile.open(QIODevice::WriteOnly);
    keyFile.write(key);
    keyFile.close();
    for (int i = 0; i < 3; ++i) {
        const QByteArray plain =
            fileBytes(mediaRoot() + QStringLiteral("/plain/seg00%1.ts").arg(i));
        unsigned char iv[16] = {};
        iv[15] = static_cast<unsigned char>(i);
        QByteArray cipher(plain.size() + 16, 0);
        int n1 = 0, n2 = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), iv);
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &n1,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size()));
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + n1, &n2);
        EVP_CIPHER_CTX_free(ctx);
        cipher.resize(n1 + n2);
        QFile seg(dir + QStringLiteral("/seg00%1.ts").arg(i));
        seg.open(QIODevice::WriteOnly);
        seg.write(cipher);
    }
    QString text = QString::fromUtf8(fileBytes(mediaRoot() + QStringLiteral("/plain/index.m3u8")));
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
    makeTitleWithoutIv();
    testsupport::TestMediaServer server(mediaRoot().toStdString());
    server.setRequiredReferer("https://ref.example/");
    kit::LocalFileServer local(DownloadPaths::root().toStdString(), {0});
    ASSERT_TRUE(local.start());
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
        ASSERT_EQ(QString::fromUtf8(fileBytes(mediaRoot() + QString::fromUtf8(c.path)))
                      .contains(QStringLiteral("IV=")),
                  c.ivInPlaylist);
        auto& m = MediaCacheManager::manager();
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
        EXPECT_TRUE(text.contains(QStringLiteral("URI=\"key.key\"")));
        EXPECT_EQ(text.contains(QStringLiteral("IV=")), c.ivInPlaylist);
        EXPECT_TRUE(text.contains(QStringLiteral("#EXT-X-MEDIA-SEQUENCE:0\n")));
        // The key is served next to the playlist, as the player asks for it.
        QByteArray served;
        MediaHttpClient client;
        QString keyUrl = playUrl;
        keyUrl.replace(QStringLiteral("movie.m3u8"), QStringLiteral("key.key"));
        EXPECT_TRUE(client.get(keyUrl, {}, &served).ok);
        const QString sourceDir = mediaRoot() + QString::fromUtf8(c.path).section('/', 0, -2);
        EXPECT_EQ(served, fileBytes(sourceDir + (c.ivInPlaylist ? QStringLiteral("/enc.key")
                                                                : QStringLiteral("/k.key"))));

        const Decoded original = decodeAll(QString::fromStdString(server.url(c.clear)),
                                           QStringLiteral("https://ref.example/"));
        const Decoded copy = decodeAll(playUrl);
        ASSERT_TRUE(original.opened);
        ASSERT_TRUE(copy.opened) << playUrl.toStdString();
        EXPECT_GT(copy.frames, 100);
        EXPECT_EQ(copy.frames, original.frames);
        EXPECT_EQ(copy.errors, 0);
        EXPECT_NEAR(copy.seconds, original.seconds, 0.05);
        EXPECT_NEAR(copy.seconds, 6.0, 0.2);
    }
    local.stop();
    server.stop();
}

} // namespace
