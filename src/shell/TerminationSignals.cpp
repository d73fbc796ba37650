/*
 * Carries SIGTERM and SIGINT from the signal handler to the Qt event loop over a socket pair:
 * onSignal writes to one end, and the notifier on the other wakes readSignal, which calls the
 * callback. The descriptors and earlier actions are globals because a plain signal handler
 * receives no object. If the pair can't be made, no handler is installed and the null notifier
 * tells the destructor there is nothing to undo.
 */
#include "shell/TerminationSignals.h"

#include "kit/core/TerminationRequest.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};
struct sigaction g_previousTerm {};
struct sigaction g_previousInt {};

// Only async-signal-safe calls here. The first signal asks for the clean stop; that stop may
// hang, so the next SIGTERM or SIGINT takes the default action and ends the program at once.
void onSignal(int number) {
    // The interrupted code may be about to read errno, which the calls below can change.
    const int saved = errno;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGTERM, &fallback, nullptr);
    sigaction(SIGINT, &fallback, nullptr);
    kit::requestTermination();
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &byte, 1);
    errno = saved;
}
} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : m_onSignal(std::move(onSignal)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        qWarning("termination signals: no socket pair; SIGTERM ends the program at once");
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_fds[1], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readSignal(); });
    struct sigaction action {};
    action.sa_handler = ::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &g_previousTerm);
    sigaction(SIGINT, &action, &g_previousInt);
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier)
        return;
    // The earlier handlers return before the descriptors close, so a late signal can't write to a
    // closed or reused one.
    sigaction(SIGTERM, &g_previousTerm, nullptr);
    sigaction(SIGINT, &g_previousInt, nullptr);
    m_notifier.reset();
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void TerminationSignals::readSignal() {
    char bytes[16];
    // The socket is non-blocking, so the loop ends once it is empty; bytes already waiting lead to
    // one callback.
    while (::read(g_fds[1], bytes, sizeof bytes) > 0) {
    }
    m_received = true;
    if (m_onSignal)
        m_onSignal();
}
