// Waiting for real input and output in tests: requests, picture loads and downloads arrive
// through the event loop from real sockets and threads. Timed behaviour is never waited for
// this way; it runs on the virtual clock.
#pragma once

#include <functional>

namespace testsupport {

// Serves the event loop until `done` holds, for at most `ms` of real time; then whether it holds.
bool waitFor(const std::function<bool()>& done, int ms = 10000);

} // namespace testsupport
