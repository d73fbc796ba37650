// Tools: file and disk sizes, and clearing the cached settings.
#include "util/Tools.h"

#include "kit/core/AppPaths.h"
#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"

#include <QDirIterator>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace {
bool fileSystemStats(struct statvfs* out) {
    return statvfs(QFile::encodeName(kit::AppPaths::root()).constData(), out) == 0;
}
} // namespace

std::int64_t Tools::getSizeAtPath(const QString& path) {
    QFileInfo info(path);
    if (!info.exists())
        return 0;
    if (!info.isDir())
        return info.size();
    std::int64_t total = 0;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().isSymLink() ? 0 : it.fileInfo().size();
    }
    return total;
}

std::int64_t Tools::getTotalDiskSize() {
    struct statvfs st {};
    if (!fileSystemStats(&st))
        return -1;
    return static_cast<std::int64_t>(st.f_frsize) * static_cast<std::int64_t>(st.f_blocks);
}

std::int64_t Tools::getAvailableDiskSize() {
    struct statvfs st {};
    if (!fileSystemStats(&st))
        return -1;
    return static_cast<std::int64_t>(st.f_frsize) * static_cast<std::int64_t>(st.f_bavail);
}

QString Tools::getDiskUse() {
    const float gb = 1073741824.0f;
    const float total = static_cast<float>(getTotalDiskSize());
    const float available = static_cast<float>(getAvailableDiskSize());
    return QString::asprintf("已使用%.2fG，可用空间%.2fG", (total - available) / gb,
                             available / gb);
}

void Tools::removeAllUDF() {
    // Everything else goes, the switches and the first-use flags included (they read as on and
    // as new afterwards); the keys declared kept (the signed-in user and the installation's
    // configuration) stay, so that clearing neither signs out nor breaks a configured
    // installation.
    auto& settings = kit::Settings::standard();
    for (const QString& key : settings.keys())
        if (!kit::KeptSetting::isKept(key))
            settings.remove(key);
}
