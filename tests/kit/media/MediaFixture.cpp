// Media fixture of the media tests over the shared fixtures and test media server.
#include "MediaFixture.h"

#include "support/HlsFixture.h"
#include "support/OwnThread.h"
#include "support/TestMediaServer.h"

#include <QProcess>

#include <stdexcept>

namespace media_test {

using testsupport::HlsFixture;

// Builds one set of media and one server for the whole test binary, and turns the stored paths
// into URLs and request counts for the tests. MediaFixture::shared() fills this struct on its
// first call: the paths first, then the server over the common root, then the referer it demands.
// The accessors read these fields unchecked, so they need a fixture that shared() returned.
// runFfmpeg() shares no state with it.
struct MediaFixture::Impl {
    std::unique_ptr<testsupport::TestMediaServer> server;
    std::string hlsPath;
    std::string keyPath;
    std::string mp4Path;
    QString mp4File;
};

// The results come back through references to locals, so this relies on onOwnThread() returning
// only after the work is done.
bool runFfmpeg(const QStringList& arguments, QString* error) {
    bool ok = false;
    QString message;
    testsupport::onOwnThread([arguments, &ok, &message] {
        QProcess process;
        process.start(QStringLiteral("ffmpeg"),
                      QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} +
                          arguments);
        // False as well when ffmpeg cannot be started or runs longer than 60 s.
        ok = process.waitForFinished(60000) && process.exitCode() == 0;
        if (!ok)
            message = QString::fromUtf8(process.readAllStandardError());
    });
    if (!ok && error)
        *error = message;
    return ok;
}

MediaFixture* MediaFixture::shared(QString* error) {
    static std::unique_ptr<MediaFixture> fixture;
    static QString failure;
    // A failure is remembered too: later calls return null with the same text instead of building
    // again.
    if (!fixture && failure.isEmpty()) {
        try {
            auto f = std::unique_ptr<MediaFixture>(new MediaFixture);
            f->d = std::make_unique<Impl>();
            const auto& hls = HlsFixture::encrypted();
            const auto& mp4 = HlsFixture::mp4();
            f->d->hlsPath = hls.urlPath();
            // Puts the key beside the playlist: "/a/index.m3u8" gives "/a/enc.key".
            f->d->keyPath = hls.urlPath().substr(0, hls.urlPath().rfind('/')) + "/enc.key";
            f->d->mp4Path = mp4.urlPath();
            f->d->mp4File = QString::fromStdString(mp4.file.string());
            f->d->server = std::make_unique<testsupport::TestMediaServer>(HlsFixture::root());
            f->d->server->setRequiredReferer(kReferer);
            // Published last, so an exception in any step above leaves the shared pointer null.
            fixture = std::move(f);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (error)
        *error = failure;
    return fixture.get();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
MediaFixture::~MediaFixture() = default;

QString MediaFixture::mp4Path() const {
    return d->mp4File;
}
QString MediaFixture::mp4Url() const {
    return QString::fromStdString(d->server->url(d->mp4Path));
}
QString MediaFixture::hlsUrl() const {
    return QString::fromStdString(d->server->url(d->hlsPath));
}
QString MediaFixture::missingUrl() const {
    return QString::fromStdString(d->server->url("/nothing/index.m3u8"));
}

// Covers the requests of earlier tests as well, so callers compare a count taken before with one
// taken after.
int MediaFixture::refusedRequests() const {
    int refused = 0;
    for (const auto& r : d->server->requests())
        refused += r.header("Referer") != kReferer;
    return refused;
}

int MediaFixture::keyRequests() const {
    return d->server->countOf(d->keyPath);
}

} // namespace media_test
