// Weak references to objects that are not held by a shared_ptr (screens, controllers and the
// data sources and delegates they implement). A list or a gesture keeps its delegate weakly, as
// the phone platform does: when the screen goes first, the list sees no delegate instead of a
// dangling pointer. UI-thread objects only: nothing here is synchronised.
#pragma once

#include <memory>

namespace kit {

// A base for interfaces that others refer to weakly. Copying an object gives the copy its own
// life; the reference ends when the base's destructor runs.
class WeaklyReferable {
public:
    WeaklyReferable() = default;
    WeaklyReferable(const WeaklyReferable&) : WeaklyReferable() {}
    WeaklyReferable& operator=(const WeaklyReferable&) { return *this; }

    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

protected:
    ~WeaklyReferable() = default;

private:
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

// A pointer that reads as null once its object is destroyed. T derives from WeaklyReferable.
template <class T> class WeakReference {
public:
    WeakReference() = default;
    WeakReference(T* object) // NOLINT: converts like the raw pointer it replaces
        : m_object(object), m_lifetime(object ? object->lifetime() : std::weak_ptr<const void>()) {}

    T* get() const { return m_lifetime.expired() ? nullptr : m_object; }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* m_object = nullptr;
    std::weak_ptr<const void> m_lifetime;
};

} // namespace kit
