// The registry of the settings keys that clearing keeps.
#include "kit/core/KeptSetting.h"

#include <mutex>
#include <set>

namespace kit {

namespace {
// Built on first use, so that declarations in any file may run in any order before main().
struct Registry {
    std::mutex mutex;
    std::set<QString> keys;
};
Registry& registry() {
    static Registry r;
    return r;
}
} // namespace

KeptSetting::KeptSetting(const char* key) : m_key(QString::fromLatin1(key)) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.keys.insert(m_key);
}

QStringList KeptSetting::all() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return QStringList(r.keys.begin(), r.keys.end());
}

bool KeptSetting::isKept(const QString& key) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.keys.count(key) != 0;
}

} // namespace kit
