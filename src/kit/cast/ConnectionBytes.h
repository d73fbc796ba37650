// How much of what a TCP connection received its reader has taken, for a bound on a peer's
// bytes where the library reading them offers no hook of its own.
#pragma once

#include <cstdint>
#include <optional>

namespace kit {

// The bytes the socket `fd` received that were read from it (those still queued left out);
// nothing when `fd` is no TCP socket.
std::optional<std::uint64_t> bytesTakenFrom(int fd);

} // namespace kit
