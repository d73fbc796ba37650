#include "kit/core/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace kit::AppPaths {

namespace {
std::mutex g_mutex;
QString g_root;

QString ensure(const QString& path) {
    QDir().mkpath(path);
    return path;
}
} // namespace

QString root() {
    std::lock_guard lock(g_mutex);
    if (g_root.isEmpty()) {
        QString home = qEnvironmentVariable("VELMORA_HOME");
        if (home.isEmpty())
            home = QDir::homePath() + "/.local/share/velmora";
        g_root = QDir(home).absolutePath();
    }
    return ensure(g_root);
}

QString documents() { return ensure(root() + "/Documents"); }
QString library() { return ensure(root() + "/Library"); }
QString caches() { return ensure(root() + "/Library/Caches"); }
QString preferences() { return ensure(root() + "/Library/Preferences"); }
QString temporary() { return ensure(root() + "/tmp"); }

void reset() {
    std::lock_guard lock(g_mutex);
    g_root.clear();
}

} // namespace kit::AppPaths
