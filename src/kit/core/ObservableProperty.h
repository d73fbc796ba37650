// A value whose observers see every change, on the thread that made it (key-value observing).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace kit {

template <typename T>
class ObservableProperty {
public:
    using Observer = std::function<void(const T& value)>;

    explicit ObservableProperty(T initial = T{}) : m_value(std::move(initial)) {}

    T value() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // Stores the value and calls every observer with it, even when it did not change.
    void set(T value) {
        std::map<const void*, Observer> observers;
        {
            std::lock_guard lock(m_mutex);
            m_value = value;
            observers = m_observers;
        }
        for (auto& [owner, observer] : observers)
            observer(value);
    }

    void observe(const void* owner, Observer observer) {
        std::lock_guard lock(m_mutex);
        m_observers[owner] = std::move(observer);
    }
    void removeObserver(const void* owner) {
        std::lock_guard lock(m_mutex);
        m_observers.erase(owner);
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
    std::map<const void*, Observer> m_observers;
};

} // namespace kit
