// The installed application hooks of the shared helpers.
#include "util/ToolsHooks.h"

#include <mutex>

namespace {
// Keeps one process-wide set of hooks behind a mutex and hands it out as a shared pointer. The
// do-nothing class fills the slot at first use and again when null is installed, so callers need
// no null test.
class NoToolsHooks final : public ToolsHooks {
public:
    QString playRef() const override { return {}; }
    QString nowSecret() const override { return {}; }
    QString currentScreenName() const override { return {}; }
    void setAllowRotation(bool) override {}
    void alertVersionAlertViewWithDataDic(const QJsonObject&) override {}
};

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<ToolsHooks>& installed() {
    static std::shared_ptr<ToolsHooks> hooks = std::make_shared<NoToolsHooks>();
    return hooks;
}
} // namespace

std::shared_ptr<ToolsHooks> ToolsHooks::current() {
    std::lock_guard lock(hooksMutex());
    // The pointer is copied under the lock, but hooks run outside it.
    return installed();
}

void ToolsHooks::setCurrent(std::shared_ptr<ToolsHooks> hooks) {
    std::lock_guard lock(hooksMutex());
    installed() = hooks ? std::move(hooks) : std::make_shared<NoToolsHooks>();
}
