// The one place where each platform service is chosen: a process-wide slot that holds the local
// implementation unless a test (or the start-up code) installed another one.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace kit {

template <typename Service, typename LocalImplementation> class ServiceSlot {
public:
    // The installed service; the local implementation when none was installed.
    static Service& shared() {
        std::lock_guard lock(mutex());
        auto& held = slot();
        if (!held)
            held = std::make_shared<LocalImplementation>();
        return *held;
    }
    // Installs `service`; nullptr brings back the local implementation on the next use. The
    // previous service stays alive for as long as a caller still holds it through shared().
    static void install(std::shared_ptr<Service> service) {
        std::lock_guard lock(mutex());
        retired().push_back(slot());
        slot() = std::move(service);
    }

private:
    static std::shared_ptr<Service>& slot() {
        static std::shared_ptr<Service> held;
        return held;
    }
    // A replaced service may still be running a call that began before the swap (a callback
    // delivered later on the main queue), so it is kept until the process ends.
    static std::vector<std::shared_ptr<Service>>& retired() {
        static std::vector<std::shared_ptr<Service>> list;
        return list;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
};

} // namespace kit
