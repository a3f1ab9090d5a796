#pragma once

#include <memory>
#include <utility>

namespace otree {

/// A shared handle that may be empty and, when read, first creates a
/// default-constructed object and keeps it. It behaves as a cache: reading
/// through a constant handle fills it too.
template <class T>
class LazyHandle {
public:
    /// Creates an empty handle.
    LazyHandle() = default;

    /// Creates a handle that holds object (which may be empty).
    explicit LazyHandle(std::shared_ptr<T> object) : m_object(std::move(object)) {}

    /// Returns the held object, creating a default one first when the handle is empty.
    const T& get() const { return *shared(); }

    /// Returns the shared pointer to the held object, creating a default one first when empty.
    const std::shared_ptr<T>& shared() const {
        if (!m_object) {
            m_object = std::make_shared<T>();
        }
        return m_object;
    }

    /// Answers whether the handle holds no object yet.
    bool empty() const { return !m_object; }

    /// Makes the handle hold object.
    void reset(std::shared_ptr<T> object) { m_object = std::move(object); }

private:
    mutable std::shared_ptr<T> m_object;
};

} // namespace otree
