// Starting child processes in tests. Qt starts a child with clone(CLONE_VM | CLONE_VFORK), so
// the child runs on the starting thread's memory, thread-local data included, until it calls
// exec. GCC 12's ThreadSanitizer runtime takes it for the child of a fork of a threaded process
// and, in the child, turns on "ignore everything" for the thread; the starting thread keeps
// those ignores once the child has gone. From then on its lock operations and its end are not
// seen (every lock it shares is reported as a race) and much of what it does is not recorded.
// A test therefore starts its children on a thread of its own that ends with them: that thread
// takes its inputs by value and writes what the test shares only after its first child started.
#pragma once

#include <functional>

namespace testsupport {

// Runs `fn` on a new thread and waits for it to end.
void onOwnThread(const std::function<void()>& fn);

} // namespace testsupport
