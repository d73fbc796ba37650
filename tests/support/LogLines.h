// The lines the code logs while a LogLines lives, from any thread (a database queue or a server
// logs on its own thread). One at a time in a process.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <mutex>

namespace testsupport {

class LogLines {
public:
    // `onLine` sees each line as it is logged, on the logging thread.
    explicit LogLines(std::function<void(const QString&)> onLine = {});
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    QStringList lines() const;
    // The lines one to a line of text, for a failure message.
    std::string joined() const;
    // Whether some line contains `part`.
    bool has(const QString& part) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    std::function<void(const QString&)> m_onLine;
    mutable std::mutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace testsupport
