#pragma once

// The storage of a tree comparison's state: a stack of frames per model level
// and a stack of trie frames, each starting in place and moving to the heap
// only for a deep comparison. The heap block outlives the comparison: the
// thread keeps the largest one it was given back and hands it to the next
// comparison that needs room, so comparing deep models again allocates
// nothing, and frees it when the thread ends.

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace vadrel::detail {

/// A heap block of capacity items of T.
template <class T>
struct StepBlock {
    T* items;
    std::size_t capacity;
};

/// The block of items of T that the calling thread keeps between comparisons.
/// A stack takes it out while it uses it, so a comparison that runs inside
/// another on the same thread finds none and uses a block of its own; the
/// larger of the two is kept when both are given back.
template <class T>
class SpareStepBlock {
public:
    /// Takes the kept block out if it holds at least count items; else returns an empty block.
    static StepBlock<T> take(std::size_t count) {
        Kept& kept = keptBlock();
        if (kept.block.capacity < count) {
            return StepBlock<T>{nullptr, 0};
        }
        return std::exchange(kept.block, StepBlock<T>{nullptr, 0});
    }

    /// Keeps block unless the kept one is larger; frees the smaller one.
    static void giveBack(StepBlock<T> block) noexcept {
        Kept& kept = keptBlock();
        if (kept.ended) {
            release(block); // the thread's own objects are being destroyed
            return;
        }
        if (kept.block.capacity < block.capacity) {
            std::swap(kept.block, block);
        }
        release(block);
    }

    /// Returns a new block of count items; throws std::bad_alloc.
    static StepBlock<T> allocate(std::size_t count) {
        return StepBlock<T>{static_cast<T*>(::operator new(count * sizeof(T))), count};
    }

private:
    struct Kept {
        Kept() = default;
        Kept(const Kept&) = delete;
        Kept& operator=(const Kept&) = delete;
        ~Kept() {
            release(block);
            block = StepBlock<T>{nullptr, 0};
            ended = true;
        }
        StepBlock<T> block{nullptr, 0};
        bool ended = false;
    };

    static Kept& keptBlock() {
        thread_local Kept kept;
        return kept;
    }

    static void release(const StepBlock<T>& block) noexcept { ::operator delete(static_cast<void*>(block.items)); }
};

/// A stack of trivially copyable items, the first InlineCount in place, the
/// rest in a heap block that grows geometrically: taken from the thread's
/// spare block when that is large enough, given back to it at the end. A
/// failed allocation throws std::bad_alloc and leaves the stack as it was.
template <class T, std::size_t InlineCount>
class ComparisonStack {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= alignof(std::max_align_t));
    using Spare = SpareStepBlock<T>;

public:
    ComparisonStack() = default;
    ComparisonStack(const ComparisonStack&) = delete;
    ComparisonStack& operator=(const ComparisonStack&) = delete;
    ~ComparisonStack() {
        if (onHeap()) {
            Spare::giveBack(StepBlock<T>{m_items, m_capacity});
        }
    }

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    T& back() { return m_items[m_size - 1]; }
    const T& back() const { return m_items[m_size - 1]; }
    T& operator[](std::size_t position) { return m_items[position]; }
    const T& operator[](std::size_t position) const { return m_items[position]; }

    /// Puts an item made of parts (an aggregate's fields or a constructor's arguments) on top, made in its slot.
    template <class... Parts>
    void emplace_back(Parts&&... parts) {
        if (m_size == m_capacity) {
            grow();
        }
        new (m_items + m_size) T{std::forward<Parts>(parts)...};
        ++m_size;
    }

    /// Takes the top item off.
    void pop_back() { --m_size; }

    /// Takes the items from position size up off.
    void truncate(std::size_t size) { m_size = size; }

private:
    bool onHeap() const { return m_items != reinterpret_cast<const T*>(m_inline); }

    void grow() {
        const std::size_t wanted = 2 * m_capacity;
        StepBlock<T> block = Spare::take(wanted);
        if (block.items == nullptr) {
            block = Spare::allocate(wanted);
        }
        std::memcpy(static_cast<void*>(block.items), static_cast<const void*>(m_items), m_size * sizeof(T));
        if (onHeap()) {
            Spare::giveBack(StepBlock<T>{m_items, m_capacity});
        }
        m_items = block.items;
        m_capacity = block.capacity;
    }

    alignas(T) unsigned char m_inline[InlineCount * sizeof(T)];
    T* m_items = reinterpret_cast<T*>(m_inline);
    std::size_t m_size = 0;
    std::size_t m_capacity = InlineCount;
};

} // namespace vadrel::detail
