// How far this process's resident memory rose: now, and at its peak since the measure began
// (the kernel's peak is reset where it allows it; else the peak since the process began).
#pragma once

#include <QtGlobal>

#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <atomic>
#include <cstddef>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                              void (*)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void*);
}
#endif

namespace testsupport {

// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes; 0 when there is none.
inline qint64 residentStatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string wanted = std::string(field) + ":";
    std::string key;
    qint64 kb = 0;
    while (status >> key) {
        if (key == wanted && status >> kb)
            return kb * 1024;
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

struct ResidentGrowth {
    qint64 base = 0;
    ResidentGrowth() {
        std::ofstream("/proc/self/clear_refs") << "5";
        base = residentStatusBytes("VmRSS");
    }
    qint64 now() const { return residentStatusBytes("VmRSS") - base; }
    qint64 peak() const { return residentStatusBytes("VmHWM") - base; }
};

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer, resident memory also holds the quarantine of freed blocks. In a fresh
// process it starts empty, so every temporary a measure frees still counts at its end. This
// counts the live heap instead, from the allocator's own hooks: its rise and its peak.
struct LiveHeapGrowth {
    static inline std::atomic<qint64> live{0};
    static inline std::atomic<qint64> highest{0};
    static void allocated(const volatile void*, std::size_t size) {
        const qint64 now = live += qint64(size);
        qint64 seen = highest.load();
        while (now > seen && !highest.compare_exchange_weak(seen, now)) {
        }
    }
    static void freed(const volatile void* p) {
        live -= qint64(__sanitizer_get_allocated_size(p));
    }
    qint64 base = 0;
    LiveHeapGrowth() {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(allocated, freed);
        Q_UNUSED(installed);
        base = live.load();
        highest = base;
    }
    qint64 now() const { return live.load() - base; }
    qint64 peak() const { return highest.load() - base; }
};
#endif

constexpr qint64 kMiB = 1024 * 1024;

} // namespace testsupport
