// Kept apart from the HTTP library's headers: <linux/tcp.h>, which has the received-bytes
// counter, clashes with <netinet/tcp.h>.
#include "kit/cast/ConnectionBytes.h"

#include <cstddef>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace kit {

std::optional<std::uint64_t> bytesTakenFrom(int fd) {
    if (fd < 0)
        return std::nullopt;
    tcp_info info{};
    socklen_t length = sizeof info;
    int queued = 0;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received ||
        ::ioctl(fd, FIONREAD, &queued) != 0)
        return std::nullopt;
    return info.tcpi_bytes_received - static_cast<std::uint64_t>(queued);
}

} // namespace kit
