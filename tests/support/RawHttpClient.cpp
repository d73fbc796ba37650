// The raw test client over plain sockets.
#include "support/RawHttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace testsupport {

// m_fd is set only after connect() succeeds, so each early return leaves connected() false, with a
// descriptor already opened closed first.
RawHttpClient::RawHttpClient(int port, const std::string& address, const std::string& source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (!source.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        // The source port stays zero, so the kernel picks a free one; binding must come before
        // connect(), which would otherwise choose the source address itself.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd);
            return;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

RawHttpClient::~RawHttpClient() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawHttpClient::send(const std::string& bytes) {
    std::size_t done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a broken
        // connection into an error result; a SIGPIPE would end the test process.
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return m_fd >= 0;
}

bool RawHttpClient::readSome(std::string& into, int waitMs) {
    pollfd p{m_fd, POLLIN, 0};
    if (m_fd < 0 || ::poll(&p, 1, waitMs) <= 0)
        return false;
    char buffer[64 * 1024];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    // Zero is the end of the stream, negative an error such as a reset. A poll timeout returned
    // earlier without touching m_closed, which is how closedByServer() tells silence from a close.
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::string RawHttpClient::readAll(int waitMs) {
    std::string out;
    m_closed = false;
    // waitMs starts afresh for each read: it limits the silence between bytes, not the total time.
    while (readSome(out, waitMs)) {
    }
    return out;
}

std::string RawHttpClient::readAtLeast(std::size_t bytes, int waitMs) {
    std::string out;
    m_closed = false;
    // The result can be longer than asked, since one read appends whatever has come, up to 64 KiB.
    while (out.size() < bytes && readSome(out, waitMs)) {
    }
    return out;
}

bool RawHttpClient::sendLast(const std::string& bytes) {
    // Corked, the bytes wait for the FIN, which shutdown() sends with them.
    const int on = 1;
    if (m_fd < 0 || ::setsockopt(m_fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on) != 0)
        return false;
    const bool sent = send(bytes);
    // shutdown() comes first in the condition so that the sending side closes even when send()
    // failed.
    return ::shutdown(m_fd, SHUT_WR) == 0 && sent;
}

void RawHttpClient::reset() {
    if (m_fd < 0)
        return;
    // Lingering for zero seconds makes close() discard unsent data and send a reset.
    const linger now{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(m_fd);
    // Keeps the destructor from closing the same number again, which may belong to another socket
    // by then.
    m_fd = -1;
}

std::string RawHttpClient::readAnswer(int waitMs) {
    std::string out;
    m_closed = false;
    for (;;) {
        const auto end = out.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::size_t length = 0;
            const auto at = out.find("Content-Length: ");
            // A match past the blank line is body text, not a header. With the blank line at 40
            // and a length of 10, the answer is whole at 40 + 4 + 10 = 54 bytes; without the
            // header it is whole at 44.
            if (at != std::string::npos && at < end)
                length = std::strtoull(out.c_str() + at + 16, nullptr, 10);
            if (out.size() >= end + 4 + length)
                return out;
        }
        if (!readSome(out, waitMs))
            return out;
    }
}

} // namespace testsupport
