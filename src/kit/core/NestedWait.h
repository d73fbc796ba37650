// Waiting for a reply by running the calling thread's event loop, as the launch advertising
// request and the playlist fetch do.
#pragma once

#include <cstdint>
#include <functional>

namespace kit {

// Runs the calling thread's event loop until `done()` is true or `timeoutMs` has passed on the
// current Clock (a negative time-out waits for ever). Returns true when `done()` ended the wait.
bool waitUntil(const std::function<bool()>& done, std::int64_t timeoutMs);

} // namespace kit
