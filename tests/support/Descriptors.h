// This process's file descriptors: how many are open, and a scope in which none is free.
#pragma once

#include <algorithm>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// The descriptors open in this process (the listing's own and its "." and ".." included: compare
// counts, not absolute figures).
inline int openDescriptors() {
    int n = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (::readdir(dir))
        ++n;
    ::closedir(dir);
    return n;
}

// Every descriptor of the process in use, for a scope: the soft limit lowered to a little above
// the lowest free descriptor, and every free one below it taken, so no file can be opened.
class NoFreeDescriptor {
public:
    NoFreeDescriptor() {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowest = ::dup(0);
        if (lowest >= 0)
            ::close(lowest);
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(std::max(lowest, 0) + 8);
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
            m_taken.push_back(fd);
    }
    ~NoFreeDescriptor() {
        for (const int fd : m_taken)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

private:
    rlimit m_saved{};
    std::vector<int> m_taken;
};

} // namespace testsupport
