#pragma once

#include "../ModelTree.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>

namespace otree::detail {

/// A pair of objects of one name in groups of one type, either of which may be
/// missing; type is the groups' key.
template <class E>
struct ComparisonStep {
    const ObjectNode<E>* left;
    const ObjectNode<E>* right;
    const std::string* type;
};

/// The steps of a comparison still to take, the next one on top. It starts in
/// a buffer of its own, which holds the steps of most edits, so a shallow
/// comparison allocates nothing for it; beyond that it doubles on the heap.
template <class E>
class ComparisonSteps {
public:
    using Step = ComparisonStep<E>;

    ComparisonSteps() = default;
    ComparisonSteps(const ComparisonSteps&) = delete;
    ComparisonSteps& operator=(const ComparisonSteps&) = delete;

    /// Answers whether no step is left.
    bool empty() const { return m_size == 0; }

    /// Returns the number of steps left.
    std::size_t size() const { return m_size; }

    /// Puts step on top.
    void push(const Step& step) {
        if (m_size == m_capacity) {
            grow();
        }
        m_data[m_size++] = step;
    }

    /// Takes the step on top.
    Step pop() { return m_data[--m_size]; }

    /// Turns the steps from position begin up upside down, so that the first of them pushed comes off first.
    void reverseFrom(std::size_t begin) { std::reverse(m_data + begin, m_data + m_size); }

private:
    static_assert(std::is_trivially_copyable_v<Step>);
    static constexpr std::size_t kInlineSteps = 64;

    void grow() {
        std::unique_ptr<Step[]> larger(new Step[2 * m_capacity]);
        std::copy(m_data, m_data + m_size, larger.get());
        m_heap = std::move(larger);
        m_data = m_heap.get();
        m_capacity *= 2;
    }

    std::array<Step, kInlineSteps> m_inline;
    std::unique_ptr<Step[]> m_heap;
    Step* m_data = m_inline.data();
    std::size_t m_size = 0;
    std::size_t m_capacity = kInlineSteps;
};

} // namespace otree::detail
