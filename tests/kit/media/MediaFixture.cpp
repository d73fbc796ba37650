// Media fixture and its referer-checking server.
#include "MediaFixture.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

namespace media_test {

struct MediaFixture::Impl {
    QTemporaryDir dir;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> refused{0};
    std::atomic<int> keys{0};

    ~Impl() {
        server.stop();
        if (thread.joinable())
            thread.join();
    }
};

bool runFfmpeg(const QStringList& arguments, QString* error) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    return true;
}

MediaFixture* MediaFixture::shared(QString* error) {
    static std::unique_ptr<MediaFixture> fixture;
    static QString failure;
    if (fixture || !failure.isEmpty()) {
        if (error)
            *error = failure;
        return fixture.get();
    }
    auto f = std::unique_ptr<MediaFixture>(new MediaFixture);
    f->d = std::make_unique<Impl>();
    const QString root = f->d->dir.path();
    QDir(root).mkpath(QStringLiteral("hls"));
    const QString mp4 = root + QStringLiteral("/clip.mp4");
    QFile key(root + QStringLiteral("/hls/enc.key"));
    key.open(QIODevice::WriteOnly);
    key.write(QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    key.close();
    QFile info(root + QStringLiteral("/keyinfo"));
    info.open(QIODevice::WriteOnly);
    info.write("enc.key\n" + (root + "/hls/enc.key").toUtf8() + "\n");
    info.close();
    const bool made =
        runFfmpeg({"-f", "lavfi", "-i",
                   "color=c=red:s=320x180:r=25:d=3,drawbox=x=0:y=90:w=320:h=90:color=blue:t=fill",
                   "-f", "lavfi", "-i", "sine=f=440:d=3", "-c:v", "libx264", "-preset",
                   "ultrafast", "-g", "25", "-keyint_min", "25", "-sc_threshold", "0",
                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", mp4},
                  &failure) &&
        runFfmpeg({"-i", mp4, "-c", "copy", "-f", "hls", "-hls_time", "1",
                   "-hls_playlist_type", "vod", "-hls_key_info_file", root + "/keyinfo",
                   "-hls_segment_filename", root + "/hls/seg%d.ts", root + "/hls/index.m3u8"},
                  &failure);
    if (!made) {
        if (error)
            *error = failure;
        return nullptr;
    }

    Impl* d = f->d.get();
    const std::string base = root.toStdString();
    d->server.set_keep_alive_timeout(1);
    d->server.Get(R"(/(.*))", [d, base](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Referer") != kReferer) {
            ++d->refused;
            res.status = 403;
            return;
        }
        const std::string rel = req.matches[1];
        if (rel.find("..") != std::string::npos) {
            res.status = 404;
            return;
        }
        QFile file(QString::fromStdString(base + "/" + rel));
        if (!file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        if (rel.ends_with("enc.key"))
            ++d->keys;
        const QByteArray body = file.readAll();
        std::string type = "application/octet-stream";
        if (rel.ends_with(".m3u8"))
            type = "application/vnd.apple.mpegurl";
        else if (rel.ends_with(".mp4"))
            type = "video/mp4";
        else if (rel.ends_with(".ts"))
            type = "video/mp2t";
        res.set_header("Accept-Ranges", "bytes");
        res.set_content(body.toStdString(), type);
    });
    d->port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([d] { d->server.listen_after_bind(); });
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fixture = std::move(f);
    return fixture.get();
}

MediaFixture::~MediaFixture() = default;

QString MediaFixture::folder() const { return d->dir.path(); }
QString MediaFixture::mp4Path() const { return d->dir.path() + QStringLiteral("/clip.mp4"); }
QString MediaFixture::mp4Url() const {
    return QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(d->port);
}
QString MediaFixture::hlsUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/hls/index.m3u8").arg(d->port);
}
QString MediaFixture::missingUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/nothing.m3u8").arg(d->port);
}
int MediaFixture::refusedRequests() const { return d->refused; }
int MediaFixture::keyRequests() const { return d->keys; }

} // namespace media_test
