#pragma once

#include <cstdint>
#include <memory>
#include <utility>

/// The handle by which a walk of the model data receives a visitor over
/// entries E. Copies share one visitor object. A move leaves its source
/// without a visitor, with tag 0: applying it visits nothing.
///
/// Threads: as the visitor: copies share it, so one thread at a time applies them.
template <class E>
class Applyable {
public:
    /// The interface that the walker calls once per visited entry.
    struct IApplyable {
        virtual ~IApplyable() = default;
        /// Visits one entry; true asks the walker to stop.
        virtual bool apply(const E& entry) = 0;
    };

    /// Adapts a visitor object of type T, which has bool apply(const E&), to IApplyable.
    template <class T>
    struct Impl : IApplyable {
        /// Takes over visitor.
        explicit Impl(T visitor) : m_visitor(std::move(visitor)) {}
        /// Hands entry to the visitor and returns its answer.
        bool apply(const E& entry) override { return m_visitor.apply(entry); }
        /// The adapted visitor.
        T m_visitor;
    };

    /// Creates a handle carrying tag and sharing visitor.
    Applyable(std::int32_t tag, std::shared_ptr<IApplyable> visitor) : m_tag(tag), m_visitor(std::move(visitor)) {}

    /// Shares other's visitor and carries its tag.
    Applyable(const Applyable&) = default;
    /// Takes over other's visitor and tag; other is left without a visitor, with tag 0.
    Applyable(Applyable&& other) noexcept
        : m_tag(std::exchange(other.m_tag, 0)), m_visitor(std::move(other.m_visitor)) {}
    /// Shares other's visitor and carries its tag.
    Applyable& operator=(const Applyable&) = default;
    /// Takes over other's visitor and tag; other is left without a visitor, with tag 0.
    Applyable& operator=(Applyable&& other) noexcept {
        m_tag = std::exchange(other.m_tag, 0);
        m_visitor = std::move(other.m_visitor);
        return *this;
    }
    ~Applyable() = default;

    /// Returns the integer that travels with the handle.
    std::int32_t tag() const { return m_tag; }

    /// Applies the shared visitor to entry and returns its answer; a handle
    /// without a visitor (moved from) visits nothing and answers false.
    bool apply(const E& entry) const { return m_visitor && m_visitor->apply(entry); }

private:
    std::int32_t m_tag;
    std::shared_ptr<IApplyable> m_visitor;
};
