// Whether the process has been asked to end (SIGTERM, SIGINT): the signal handler sets it, and a
// wait that the end must not sit behind (a start waiting for a lock another process holds) gives
// up once it is set, before the main loop can answer the signal.
#pragma once

namespace kit {

// Async-signal-safe: only stores a lock-free flag.
void requestTermination() noexcept;
bool terminationRequested() noexcept;

} // namespace kit
