// A loopback port where a connection is refused. A port taken from a server that then closes is
// free for anyone: with tests running side by side, another test's server may listen there a
// moment later and answer. This one keeps the port bound without listening and without address
// reuse, so nothing else can take it while it lives and every connection to it is refused.
#pragma once

#include <QString>

namespace testsupport {

class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace testsupport
