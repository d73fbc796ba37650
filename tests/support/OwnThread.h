// Starting child processes in tests. Qt starts a child with clone(CLONE_VM | CLONE_VFORK), and
// ThreadSanitizer's clone interceptor then does its fork bookkeeping both in the child, which
// runs on the starting thread's memory and thread-local data until it calls exec, and in the
// parent. With GCC 12's runtime the starting thread's later lock operations are no longer seen
// (a map under a mutex, shared with a worker, is reported as a race right after one QProcess
// run, in a program of a dozen lines), and what it wrote before its first child is not ordered
// by joining it. A test therefore starts its children on a thread of its own that ends with
// them: that thread takes its inputs by value and writes what the test shares only after its
// first child started.
#pragma once

#include <functional>

namespace testsupport {

// Runs `fn` on a new thread and waits for it to end.
void onOwnThread(const std::function<void()>& fn);

} // namespace testsupport
