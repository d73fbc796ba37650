// Lookup and caching of named images.
#include "kit/ui/Resources.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <mutex>

#ifndef VELMORA_SOURCE_RESOURCES
// Finds named artwork under an images folder, decodes it and caches what image() returns. One
// State, created at first use, holds the folder, cache and missing handler, and its mutex guards
// them. A lookup takes the folder from lockedFolder() and the file from pathFor(); the folder is
// searched for once, at first need, unless setFolder() supplies it. Failed image requests are
// logged and passed to the handler after the lock is released.
#define VELMORA_SOURCE_RESOURCES ""
#endif

namespace kit::ui::Resources {

namespace {
struct State {
    std::mutex mutex;
    QString folder;
    bool resolved = false;
    MissingHandler missing;
    QHash<QString, QImage> cache;
};
State& state() {
    static State s;
    return s;
}

// The environment variable wins without a check; the other candidates need an images subfolder.
// The executable's directory is known only once a QCoreApplication exists, so a first lookup made
// earlier considers the source tree alone, and lockedFolder() remembers that result.
QString findFolder() {
    const QString env = qEnvironmentVariable("VELMORA_RESOURCES");
    if (!env.isEmpty())
        return env;
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        candidates << dir + "/resources" << dir + "/../resources"
                   << dir + "/../share/velmora/resources";
    }
    candidates << QString::fromUtf8(VELMORA_SOURCE_RESOURCES);
    for (const QString& c : candidates)
        if (!c.isEmpty() && QFileInfo(c + "/images").isDir())
            return QDir(c).absolutePath();
    return {};
}

// The caller must hold the mutex. An empty result counts as resolved too, so the search is not
// repeated.
QString lockedFolder(State& s) {
    if (!s.resolved) {
        s.folder = findFolder();
        s.resolved = true;
    }
    return s.folder;
}

QString pathFor(const QString& folder, const QString& name, double scale) {
    const QString base = folder + "/images/" + name;
    if (!QFileInfo(name).suffix().isEmpty() && QFileInfo::exists(base))
        return base;
    if (scale >= 1.5 && QFileInfo::exists(base + "@2x.png"))
        return base + "@2x.png";
    for (const char* ext : {".png", ".svg", ".jpg", ".gif", ".webp"})
        if (QFileInfo::exists(base + ext))
            return base + ext;
    return {};
}

QImage load(const QString& path, double scale) {
    if (path.endsWith(".svg")) {
        QSvgRenderer svg(path);
        if (!svg.isValid())
            return {};
        const QSizeF pts = svg.defaultSize();
        // Rounded up so no edge is cut: 10.3 points at scale 2 need 21 pixels.
        QImage img(QSize(static_cast<int>(std::ceil(pts.width() * scale)),
                         static_cast<int>(std::ceil(pts.height() * scale))),
                   QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        svg.render(&p);
        p.end();
        img.setDevicePixelRatio(scale);
        return img;
    }
    QImage img(path);
    if (img.isNull())
        return img;
    // The ratio follows the file name, not the requested scale: a 48 pixel @2x file measures 24
    // points.
    if (path.contains("@2x."))
        img.setDevicePixelRatio(2);
    if (img.format() != QImage::Format_ARGB32_Premultiplied)
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return img;
}
} // namespace

QString folder() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return lockedFolder(s);
}

void setFolder(const QString& folder) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.folder = folder;
    s.resolved = true;
    s.cache.clear();
}

void setMissingHandler(MissingHandler handler) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.missing = std::move(handler);
}

bool exists(const QString& name) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return !name.isEmpty() && !pathFor(lockedFolder(s), name, 1).isEmpty();
}

QImage image(const QString& name, double scale) {
    State& s = state();
    MissingHandler missing;
    {
        std::lock_guard lock(s.mutex);
        const QString key = name + '@' + QString::number(scale);
        if (auto it = s.cache.constFind(key); it != s.cache.constEnd())
            return *it;
        const QString path = pathFor(lockedFolder(s), name, scale);
        QImage img = path.isEmpty() ? QImage() : load(path, scale);
        if (!img.isNull()) {
            s.cache.insert(key, img);
            return img;
        }
        missing = s.missing;
    }
    // Reported outside the lock, because a handler that calls back into these functions would
    // block on the non-recursive mutex. Failures are not cached, so each request for a missing
    // name reports it again.
    qWarning().noquote() << "missing image resource:" << name;
    if (missing)
        missing(name);
    return {};
}

AnimatedImage animatedImage(const QString& name, double scale) {
    State& s = state();
    QString path;
    MissingHandler missing;
    {
        std::lock_guard lock(s.mutex);
        path = pathFor(lockedFolder(s), name, scale);
        missing = s.missing;
    }
    // Frames are decoded outside the lock and not cached, so each call reads the file again.
    AnimatedImage frames = path.isEmpty() ? AnimatedImage() : AnimatedImage::fromFile(path, scale);
    if (frames.isNull()) {
        qWarning().noquote() << "missing image resource:" << name;
        if (missing)
            missing(name);
    }
    return frames;
}

} // namespace kit::ui::Resources
