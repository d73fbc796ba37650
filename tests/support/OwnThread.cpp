/*
 * Runs work on a joined thread, so captured references outlive it.
 */
#include "support/OwnThread.h"

#include <thread>

namespace testsupport {

void onOwnThread(const std::function<void()>& fn) {
    std::thread(fn).join();
}

} // namespace testsupport
