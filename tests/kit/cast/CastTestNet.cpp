// The casting tests' network, renderer and recorders.
#include "CastTestNet.h"

#include "kit/core/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <utility>

namespace cast_test {

// Supplies the casting tests with the link to search, a gmediarender process to cast to, and a
// wait that keeps Qt events running. The link is read from two environment variables, and
// unavailableReason() turns their absence, or a missing renderer binary, into a message.
// Renderer's constructor blocks in spinUntil() until the child reports ready, so started() has its
// final answer once construction ends.
QString netInterface() {
    return qEnvironmentVariable("VELMORA_CAST_NETNS_IFACE");
}

QString netAddress() {
    return qEnvironmentVariable("VELMORA_CAST_NETNS_ADDRESS");
}

QString unavailableReason() {
    if (netInterface().isEmpty() || netAddress().isEmpty())
        return QStringLiteral("needs the test network namespace: run through "
                              "tests/support/cast-netns.sh as root");
    if (QStandardPaths::findExecutable(QStringLiteral("gmediarender")).isEmpty())
        return QStringLiteral("gmediarender is not installed (scripts/setup.sh installs it)");
    return {};
}

bool benchOnTestLink(const QString& home) {
    // Set ahead of the settings call below, and also when the function goes on to return false.
    qputenv("VELMORA_HOME", home.toUtf8());
    if (!unavailableReason().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(unavailableReason()));
        return false;
    }
    kit::Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                       QJsonArray{netInterface()});
    return true;
}

bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    // The repeating 5 ms timer ends WaitForMoreEvents, so done() and the clock are looked at again
    // even when no other event arrives.
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

Renderer::Renderer(const QString& name, int port, QString uuid)
    : m_uuid(uuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                            : std::move(uuid)) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("gmediarender"),
                    {QStringLiteral("-f"), name, QStringLiteral("-u"), m_uuid, QStringLiteral("-I"),
                     netInterface(), QStringLiteral("-p"), QString::number(port),
                     QStringLiteral("--gstout-audiopipe"), QStringLiteral("fakesink sync=true"),
                     QStringLiteral("--gstout-videopipe"), QStringLiteral("fakesink sync=true")});
    if (!m_process.waitForStarted(5000))
        return;
    // A child that exits also ends the wait, so a failed start does not cost the full 30 s; the
    // state is therefore checked again afterwards. Output is read into m_log only during this
    // wait.
    m_ready = spinUntil(
                  [&] {
                      m_log += QString::fromUtf8(m_process.readAll());
                      return m_log.contains(QStringLiteral("Ready for rendering")) ||
                             m_process.state() == QProcess::NotRunning;
                  },
                  30000) &&
              m_process.state() == QProcess::Running;
}

Renderer::~Renderer() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGKILL cannot be caught, so the renderer gets no chance to say goodbye on the network.
    const auto id = static_cast<pid_t>(m_process.processId());
    ::kill(id, SIGCONT);
    ::kill(id, SIGKILL);
    m_process.waitForFinished(5000);
}

void Renderer::signal(int sig) {
    if (m_process.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(m_process.processId()), sig);
}

// Searches the latest report only; the first match wins, and null means no match.
kit::CastReceiverPtr Recorder::named(const QString& name) const {
    for (const auto& r : found)
        if (r->displayName() == name)
            return r;
    return nullptr;
}

} // namespace cast_test
