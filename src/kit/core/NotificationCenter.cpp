/*
 * Keeps a list of registrations and calls the handlers that match a posted name. Posting copies
 * the matching entries under the list mutex and runs them after releasing it, so handlers may add,
 * remove or post themselves. Removal takes entries off the list first, then marks each one dead
 * under its own mutex, which stops posts that had already copied it.
 */
#include "kit/core/NotificationCenter.h"

#include <QObject>

#include <algorithm>

namespace kit {

struct NotificationCenter::Registration {
    const void* owner;
    QString name;
    // Recursive, because a handler may remove its own owner or post the same name again, locking
    // this mutex twice on one thread.
    std::function<void()> handler;
    // Held while the handler runs, so that a removal on another thread waits for it to finish.
    std::recursive_mutex deliveryMutex;
    bool alive = true;
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter; // lives for the whole process
    return *center;
}

void NotificationCenter::addObserver(const void* owner, const QString& name,
                                     std::function<void()> handler) {
    auto registration = std::make_shared<Registration>();
    registration->owner = owner;
    registration->name = name;
    registration->handler = std::move(handler);
    std::lock_guard lock(m_mutex);
    m_registrations.push_back(std::move(registration));
}

void NotificationCenter::addObserver(QObject* owner, const QString& name,
                                     std::function<void()> handler) {
    // One connection serves all names of an owner. If it was removed entirely and registers again,
    // a second connection is made; the extra removal then finds nothing.
    bool firstForOwner;
    {
        std::lock_guard lock(m_mutex);
        firstForOwner = std::none_of(m_registrations.begin(), m_registrations.end(),
                                     [&](const auto& r) { return r->owner == owner; });
    }
    addObserver(static_cast<const void*>(owner), name, std::move(handler));
    if (firstForOwner) {
        QObject::connect(owner, &QObject::destroyed, [this, owner] {
            removeObserver(static_cast<const void*>(owner));
        });
    }
}

void NotificationCenter::removeObserver(const void* owner) {
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard lock(m_mutex);
        // The stable order keeps the remaining handlers running in the order they were registered.
        auto it = std::stable_partition(m_registrations.begin(), m_registrations.end(),
                                        [&](const auto& r) { return r->owner != owner; });
        removed.assign(it, m_registrations.end());
        m_registrations.erase(it, m_registrations.end());
    }
    // The list mutex must be free by now: a handler still running may need it to finish, and
    // waiting for that handler while holding it would deadlock.
    for (auto& r : removed) {
        std::lock_guard lock(r->deliveryMutex);
        r->alive = false;
    }
}

void NotificationCenter::removeObserver(const void* owner, const QString& name) {
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::stable_partition(m_registrations.begin(), m_registrations.end(),
                                        [&](const auto& r) {
                                            return r->owner != owner || r->name != name;
                                        });
        removed.assign(it, m_registrations.end());
        m_registrations.erase(it, m_registrations.end());
    }
    for (auto& r : removed) {
        std::lock_guard lock(r->deliveryMutex);
        r->alive = false;
    }
}

void NotificationCenter::post(const QString& name) {
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& r : m_registrations)
            if (r->name == name)
                targets.push_back(r);
    }
    for (auto& r : targets) {
        std::lock_guard lock(r->deliveryMutex);
        // False when the owner was removed after the copy was taken, perhaps by an earlier handler
        // of this same post.
        if (r->alive)
            r->handler();
    }
}

int NotificationCenter::observerCount(const QString& name) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_registrations.begin(), m_registrations.end(),
                                          [&](const auto& r) { return r->name == name; }));
}

} // namespace kit
