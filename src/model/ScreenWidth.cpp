// The screen-width hook of the models.
#include "model/ScreenWidth.h"

#include <mutex>

namespace model {

namespace {
// Holds one replaceable width callback; the mutex guards every read and write of it, so it can be
// installed and queried from different threads.
std::mutex g_mutex;
std::function<double()> g_provider;
} // namespace

double mainScreenWidth() {
    std::function<double()> provider;
    {
        // Only the copy is locked: a provider that calls back into these functions would otherwise
        // deadlock.
        std::lock_guard lock(g_mutex);
        provider = g_provider;
    }
    return provider ? provider() : 375.0;
}

void setMainScreenWidthProvider(std::function<double()> provider) {
    std::lock_guard lock(g_mutex);
    g_provider = std::move(provider);
}

bool hasMainScreenWidthProvider() {
    std::lock_guard lock(g_mutex);
    return bool(g_provider);
}

} // namespace model
