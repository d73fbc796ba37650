// Named notifications without object or user information. Handlers run on the posting thread.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

namespace kit {

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    // Registers `handler` for `name` on behalf of `owner` (any address that identifies it).
    void addObserver(const void* owner, const QString& name, std::function<void()> handler);
    // Same, removed automatically when the QObject is destroyed.
    void addObserver(QObject* owner, const QString& name, std::function<void()> handler);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const QString& name);

    // Delivers to every observer of `name` on the calling thread. Safe from any thread; once
    // removeObserver() has returned, that owner's handlers are never called again.
    void post(const QString& name);

    int observerCount(const QString& name) const;

private:
    struct Registration;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Registration>> m_registrations;
};

// A member that removes its owner's observations when the owner is destroyed:
//   kit::Observations m_observations{this};
//   m_observations.observe("appdidbecome", [this] { ... });
class Observations {
public:
    explicit Observations(const void* owner) : m_owner(owner) {}
    ~Observations() { NotificationCenter::defaultCenter().removeObserver(m_owner); }
    Observations(const Observations&) = delete;
    Observations& operator=(const Observations&) = delete;

    void observe(const QString& name, std::function<void()> handler) {
        NotificationCenter::defaultCenter().addObserver(m_owner, name, std::move(handler));
    }

private:
    const void* m_owner;
};

} // namespace kit
