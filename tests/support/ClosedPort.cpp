/*
 * Holds a loopback port from construction to destruction by keeping one bound socket open.
 */
#include "support/ClosedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

ClosedPort::ClosedPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is still 0 here, so bind picks a free one, and getsockname writes it back into
    // addr.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        if (m_fd >= 0)
            ::close(m_fd);
        throw std::runtime_error("no loopback port to hold");
    }
    m_port = ntohs(addr.sin_port);
}

ClosedPort::~ClosedPort() {
    ::close(m_fd);
}

QString ClosedPort::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

} // namespace testsupport
