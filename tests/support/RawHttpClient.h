// A raw TCP client for tests of our servers: sends exactly the bytes given (a head without its
// body, a head cut short) from a chosen source address and reads what comes back, telling a
// closed connection from one that is still open.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

class RawHttpClient {
public:
    // Connects to 127.0.0.1:`port` (or `address`), from `source` when given. connected() tells.
    explicit RawHttpClient(int port, const std::string& address = "127.0.0.1",
                           const std::string& source = {});
    ~RawHttpClient();
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    // False when the server has closed its side (or reset the connection).
    bool send(const std::string& bytes);
    // Reads until the server closes the connection or `waitMs` pass without a byte.
    std::string readAll(int waitMs);
    // Reads until one whole answer (head, and the body its Content-Length announces) arrived.
    std::string readAnswer(int waitMs);
    // Reads until `bytes` bytes arrived, the server closes, or `waitMs` pass without a byte.
    std::string readAtLeast(std::size_t bytes, int waitMs);
    // Sends `bytes` and closes the sending side with them, the FIN in the same segment as the
    // last bytes (a client that half-closes right after its request): it may still read.
    bool sendLast(const std::string& bytes);
    // Leaves with a reset instead of a FIN, as a client that drops its connection does.
    void reset();
    // Whether the last read ended because the server closed (an end of stream or a reset).
    bool closedByServer() const { return m_closed; }

private:
    bool readSome(std::string& into, int waitMs);
    int m_fd = -1;
    bool m_closed = false;
};

} // namespace testsupport
