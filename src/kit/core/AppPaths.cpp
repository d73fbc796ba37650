#include "kit/core/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>
#include <sys/stat.h>

namespace kit::AppPaths {

namespace {
std::mutex g_mutex;
QString g_root;

QString ensure(const QString& path) {
    QDir().mkpath(path);
    return path;
}

// Makes `path` and each missing folder above it, each private to the user.
void makePrivatePath(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0)
        return;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path)
        makePrivatePath(parent);
    ::mkdir(native.constData(), 0700);
}

// The root holds the user's database, downloads and sign-in: only the user may enter it. A new
// root is made private, and so is each folder made above it; the default root of an earlier
// version, made open to every local user, is closed at the first look at start. A root named by
// VELMORA_HOME (or --home) that already exists is the user's own folder and keeps its mode.
QString ensureRoot(const QString& path, bool isDefault) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        makePrivatePath(path);
    } else if (isDefault && S_ISDIR(st.st_mode) && (st.st_mode & 077) != 0) {
        if (::chmod(native.constData(), 0700) == 0)
            qInfo("%s: made private to its user", native.constData());
    }
    return path;
}

} // namespace

QString root() {
    std::lock_guard lock(g_mutex);
    if (g_root.isEmpty()) {
        QString home = qEnvironmentVariable("VELMORA_HOME");
        const bool isDefault = home.isEmpty();
        if (isDefault)
            home = QDir::homePath() + "/.local/share/velmora";
        g_root = ensureRoot(QDir(home).absolutePath(), isDefault);
    }
    return ensure(g_root);
}

QString documents() {
    return ensure(root() + "/Documents");
}
QString library() {
    return ensure(root() + "/Library");
}
QString caches() {
    return ensure(root() + "/Library/Caches");
}
QString preferences() {
    return ensure(root() + "/Library/Preferences");
}
QString temporary() {
    return ensure(root() + "/tmp");
}

void reset() {
    std::lock_guard lock(g_mutex);
    g_root.clear();
}

} // namespace kit::AppPaths
