// The photo-library access interface and its local implementation.
#include "kit/services/PhotoLibrary.h"

#include "kit/core/AppPaths.h"
#include "kit/core/AtomicFile.h"
#include "kit/services/ServiceSlot.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>

namespace kit {

using PhotoLibrarySlot = ServiceSlot<PhotoLibrary, LocalPhotoLibrary>;

// Binds the photo-library interface to its service slot and saves pictures as files. Both save
// methods end in one helper, which takes the bytes and an extension, creates the folder, picks an
// unused name and reports through the completion on the calling thread. An empty extension is the
// sign that the bytes were not recognised.
PhotoLibrary& PhotoLibrary::shared() {
    return PhotoLibrarySlot::shared();
}
void PhotoLibrary::install(std::shared_ptr<PhotoLibrary> service) {
    PhotoLibrarySlot::install(std::move(service));
}

void LocalPhotoLibrary::requestAuthorization(Handler handler) {
    if (handler)
        handler(PhotoAuthorization::Authorized);
}

QString LocalPhotoLibrary::folder() {
    return AppPaths::root() + QStringLiteral("/Pictures");
}

namespace {

// A new file name in the pictures folder: the time, a counter and the picture's own extension.
QString newPicturePath(const QString& extension) {
    // Shared by all calls in the process and atomic, so two saves within one second, even on
    // different threads, get different numbers.
    static std::atomic<int> counter{0};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The counter restarts with the process, so a name may exist from an earlier run: if
    // IMG-20300102-030405-1.png is there, the next pass tries -2.
    for (;;) {
        const QString path = QStringLiteral("%1/IMG-%2-%3.%4")
                                 .arg(LocalPhotoLibrary::folder(), stamp)
                                 .arg(++counter)
                                 .arg(extension);
        if (!QFile::exists(path))
            return path;
    }
}

// Judges by the leading bytes only; the rest of the data is not checked.
QString extensionOf(const QByteArray& data) {
    if (data.startsWith("GIF8"))
        return QStringLiteral("gif");
    if (data.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (data.startsWith("\xff\xd8"))
        return QStringLiteral("jpg");
    return QString();
}

void write(const QByteArray& data, const QString& extension,
           const PhotoLibrary::SaveCompletion& done) {
    QString error;
    if (extension.isEmpty()) {
        error = QStringLiteral("not a picture");
    } else if (!QDir().mkpath(LocalPhotoLibrary::folder())) {
        // Keeps the error text that the writer set and fills in a general one only when it failed
        // without any, because an empty text means success.
        error = QStringLiteral("cannot create the pictures folder");
    } else if (!writeFileAtomically(newPicturePath(extension), data, &error) && error.isEmpty()) {
        error = QStringLiteral("cannot write the picture");
    }
    if (done)
        done(error);
}

} // namespace

void LocalPhotoLibrary::saveImage(const QImage& image, SaveCompletion done) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encodes in memory first, so a failed encoding leaves no file behind.
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        if (done)
            done(QStringLiteral("not a picture"));
        return;
    }
    write(png, QStringLiteral("png"), done);
}

void LocalPhotoLibrary::saveImageData(const QByteArray& data, SaveCompletion done) {
    write(data, extensionOf(data), done);
}

} // namespace kit
