/*
 * Moves an unreadable file out of the way under a name nobody uses yet, taking its side files
 * along. The free name is settled first, then the main file is renamed, and the side files follow
 * only if that worked.
 */
#include "kit/core/DamagedFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kit {

namespace {
// With suffix: "store.db" gives "store.damaged-<stamp>.db" for n 0 and
// "store.damaged-<stamp>-1.db" for n 1. Only the last suffix moves to the end, so "a.tar.gz" keeps
// "a.tar" as its base.
QString nameFor(const QFileInfo& info, const QString& stamp, int n) {
    const QString mark = n == 0 ? stamp : QStringLiteral("%1-%2").arg(stamp).arg(n);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    QString name = base + QStringLiteral(".damaged-") + mark;
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return info.absolutePath() + QLatin1Char('/') + name;
}

// Failure leaves its reason in errno, which the log lines read. POSIX rename replaces an existing
// target, so the name must be checked beforehand.
bool renameFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
} // namespace

QString setAsideDamaged(const QString& path, const QString& why, const QStringList& sides) {
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A free name for the file and every side file, so that nothing kept earlier is replaced.
    QString target;
    for (int n = 0; target.isEmpty(); ++n) {
        const QString candidate = nameFor(info, stamp, n);
        bool free = !QFileInfo::exists(candidate);
        for (const QString& side : sides)
            free = free && !QFileInfo::exists(candidate + side);
        if (free)
            target = candidate;
    }
    // Returning here leaves the side files beside the main file they belong to.
    if (!renameFile(path, target)) {
        qWarning("%s is damaged (%s) and cannot be set aside: %s", qPrintable(path), qPrintable(why),
                 std::strerror(errno));
        return {};
    }
    // Side files follow their main file; one that is missing is no error.
    for (const QString& side : sides) {
        if (QFileInfo::exists(path + side) && !renameFile(path + side, target + side))
            qWarning("%s: cannot set aside: %s", qPrintable(path + side), std::strerror(errno));
    }
    qWarning("%s is damaged (%s): kept as %s, starting a new one", qPrintable(path), qPrintable(why),
             qPrintable(QFileInfo(target).fileName()));
    return target;
}

} // namespace kit
