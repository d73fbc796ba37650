/*
 * Captures Qt log messages through a static handler that finds its object by one global pointer,
 * set before the handler is installed and cleared only after the previous one is back.
 */
#include "support/LogLines.h"

namespace testsupport {

namespace {
LogLines* g_current = nullptr;
} // namespace

LogLines::LogLines(std::function<void(const QString&)> onLine) : m_onLine(std::move(onLine)) {
    g_current = this;
    m_previous = qInstallMessageHandler(&LogLines::handle);
}

LogLines::~LogLines() {
    qInstallMessageHandler(m_previous);
    g_current = nullptr;
}

void LogLines::handle(QtMsgType, const QMessageLogContext&, const QString& text) {
    LogLines* self = g_current;
    if (!self)
        return;
    {
        std::lock_guard lock(self->m_mutex);
        self->m_lines << text;
    }
    // Runs outside the lock, so the callback may call lines() or has() without deadlock.
    if (self->m_onLine)
        self->m_onLine(text);
}

QStringList LogLines::lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::string LogLines::joined() const {
    return lines().join(QLatin1Char('\n')).toStdString();
}

bool LogLines::has(const QString& part) const {
    return !lines().filter(part).isEmpty();
}

} // namespace testsupport
