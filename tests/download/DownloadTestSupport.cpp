// Implementation of the download tests' shared pieces.
#include "DownloadTestSupport.h"

#include "kit/core/DispatchQueue.h"
#include "support/WaitFor.h"

#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

void FakeDownloadEnvironment::requestLimitCacheTime(std::function<void(const QJsonObject&)> success,
                                                    std::function<void()> failed) {
    ++windowRequests;
    if (windowFails) {
        kit::onMain(std::move(failed));
        return;
    }
    QJsonObject data{{QStringLiteral("begin_time"), windowBegin},
                     {QStringLiteral("end_time"), windowEnd}};
    const QJsonObject reply =
        windowReply ? *windowReply
                    : QJsonObject{{QStringLiteral("code"), 200}, {QStringLiteral("data"), data}};
    kit::onMain([success = std::move(success), reply] { success(reply); });
}

bool waitFor(const std::function<bool()>& done, int ms) { return testsupport::waitFor(done, ms); }

bool resumeAtLaunch(int ms) {
    auto decided = std::make_shared<bool>(false);
    MediaCacheManager::manager().startCacheWhenAppLaunch([decided] { *decided = true; });
    return waitFor([decided] { return *decided; }, ms);
}

void clearDownloads() {
    auto& manager = MediaCacheManager::manager();
    // The tasks of this run are deleted as they are: one may still be writing its row (a
    // finished task writes it after its status changed), and only the task itself knows it is
    // deleted; a task loaded again from the database is another one, so its deletion would let
    // that late write put the row back.
    for (const auto& task : std::vector(manager.downLoadArray()))
        manager.downloadCancelWithModel(task);
    manager.reset();
    manager.getCacheData();
    const auto tasks = manager.downLoadArray();
    for (const auto& task : tasks)
        manager.downloadCancelWithModel(task);
    manager.reset();
    // Reports already queued for the main thread land now, not in the next test.
    QCoreApplication::processEvents();
}

#include "support/HlsFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

QString mediaRoot() {
    static QTemporaryDir dir;
    static bool made = [] {
        namespace fs = std::filesystem;
        const fs::path root = dir.path().toStdString();
        const auto copy = [&](const testsupport::MediaFixture& f, const char* name) {
            fs::copy(f.dir, root / name, fs::copy_options::recursive);
        };
        copy(testsupport::HlsFixture::plain(), "plain");
        copy(testsupport::HlsFixture::encrypted(), "enc");
        copy(testsupport::HlsFixture::master(), "master");
        copy(testsupport::HlsFixture::hundredSegments(), "hundred");
        copy(testsupport::HlsFixture::encrypted(), "badkey");
        QFile readme(dir.path() + QStringLiteral("/plain/readme.txt"));
        readme.open(QIODevice::WriteOnly);
        readme.write("#EXTM3U\nnot a media playlist\n");
        readme.close();
        const QString playlist = dir.path() + QStringLiteral("/badkey/index.m3u8");
        QString text = QString::fromUtf8(fileBytes(playlist));
        text.replace(QStringLiteral("URI=\"enc.key\""), QStringLiteral("URI=\"missing.key\""));
        QFile out(playlist);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(text.toUtf8());
        return true;
    }();
    (void)made;
    return dir.path();
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
