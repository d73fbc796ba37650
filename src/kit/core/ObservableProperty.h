// A value whose observers see every change, on the thread that made it (key-value observing).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kit {

template <typename T> class ObservableProperty {
public:
    using Observer = std::function<void(const T& value)>;

    explicit ObservableProperty(T initial = T{}) : m_value(std::move(initial)) {}

    T value() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // Stores the value and calls every observer with it, even when it did not change. An
    // observer removed meanwhile is not called.
    void set(T value) {
        std::map<const void*, Observer> observers;
        {
            std::lock_guard lock(m_mutex);
            m_value = value;
            observers = m_observers;
            m_delivering.push_back(std::this_thread::get_id());
        }
        struct Done {
            ObservableProperty& self;
            ~Done() {
                std::lock_guard lock(self.m_mutex);
                auto& d = self.m_delivering;
                d.erase(std::find(d.begin(), d.end(), std::this_thread::get_id()));
                self.m_delivered.notify_all();
            }
        } done{*this};
        for (auto& [owner, observer] : observers) {
            {
                std::lock_guard lock(m_mutex);
                if (!m_observers.count(owner))
                    continue;
            }
            observer(value);
        }
    }

    void observe(const void* owner, Observer observer) {
        std::lock_guard lock(m_mutex);
        m_observers[owner] = std::move(observer);
    }
    // Once this returns the observer is not running on another thread and is never called again,
    // so its owner may go. Called from inside a delivery, it does not wait for that delivery.
    void removeObserver(const void* owner) {
        std::unique_lock lock(m_mutex);
        m_observers.erase(owner);
        const auto self = std::this_thread::get_id();
        m_delivered.wait(lock, [&] {
            return std::all_of(m_delivering.begin(), m_delivering.end(),
                               [&](std::thread::id id) { return id == self; });
        });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_delivered;
    T m_value;
    std::map<const void*, Observer> m_observers;
    std::vector<std::thread::id> m_delivering; // threads inside set(), one entry per call
};

} // namespace kit
