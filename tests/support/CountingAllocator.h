#pragma once

// Replaces the global allocation and deallocation functions with ones that
// count every allocation and can refuse one of them. Include it in exactly
// one file of a test binary: the replacements are definitions of the
// program's operator new and operator delete.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>

namespace testing_support {

/// The blocks that allocations handed out while it was the ledger's record:
/// where each starts and how many bytes were asked for. Fixed in size, so
/// that recording allocates nothing.
struct BlockRecord {
    static constexpr std::size_t capacity = 1024;
    const unsigned char* starts[capacity];
    std::size_t sizes[capacity];
    std::size_t count;
    bool overflowed; // more blocks than the record holds

    /// Answers whether object lies within one of the recorded blocks.
    bool holds(const void* object) const {
        const auto* address = static_cast<const unsigned char*>(object);
        for (std::size_t i = 0; i < count; ++i) {
            if (std::less_equal<const unsigned char*>()(starts[i], address) &&
                std::less<const unsigned char*>()(address, starts[i] + sizes[i])) {
                return true;
            }
        }
        return false;
    }
};

// The program's allocations through the global operator new. Constant
// initialised, so it is ready before the first allocation of start-up.
// Atomic, so that allocations on the threads of a parallel pass count too;
// the block record is for one thread's allocations only.
struct AllocationLedger {
    std::atomic<long long> liveBlocks;   // blocks allocated and not yet freed
    std::atomic<std::size_t> counted;    // allocations counted since the counter was last set to 0
    std::atomic<std::size_t> refuseAt;   // the allocation to refuse, counted from 1; 0 refuses none
    std::atomic<bool> refused;           // the armed allocation has been refused
    std::atomic<bool> refusedQuietly;    // ... and it was a nothrow one, which answered nullptr
    std::atomic<std::size_t> quietCalls; // nothrow allocations counted since the counter was last set to 0
    std::atomic<std::size_t> bytes;      // bytes asked for since the counter was last set to 0
    BlockRecord* record;                 // when set, every block handed out is noted there
};

inline AllocationLedger ledger{};

namespace detail {

inline void noteBlock(const void* block, std::size_t size) {
    BlockRecord* record = ledger.record;
    if (record == nullptr) {
        return;
    }
    if (record->count == BlockRecord::capacity) {
        record->overflowed = true;
        return;
    }
    record->starts[record->count] = static_cast<const unsigned char*>(block);
    record->sizes[record->count] = size;
    ++record->count;
}

// Returns nullptr for the refused allocation and when the system has no memory.
inline void* allocate(std::size_t size, std::size_t alignment, bool quiet) {
    const std::size_t number = ++ledger.counted;
    if (quiet) {
        ++ledger.quietCalls;
    }
    if (number == ledger.refuseAt) {
        ledger.refused = true;
        ledger.refusedQuietly = quiet;
        return nullptr;
    }
    const std::size_t bytes = size == 0 ? 1 : size;
    void* block = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        block = std::malloc(bytes);
    } else {
        // aligned_alloc wants a size that is a multiple of the alignment.
        block = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    }
    if (block != nullptr) {
        ++ledger.liveBlocks;
        ledger.bytes += size;
        noteBlock(block, bytes);
    }
    return block;
}

inline void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    void* block = allocate(size, alignment, false);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

inline void release(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    --ledger.liveBlocks;
    std::free(block);
}

inline std::size_t alignmentOf(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

} // namespace detail

// Answers whether the replaced operator new is the one in use: under a tool
// that brings its own allocator (valgrind's memcheck may redirect these
// functions), nothing can be counted or refused.
inline bool countingIsInEffect() {
    const std::size_t before = ledger.counted;
    void* volatile block = ::operator new(16);
    ::operator delete(block);
    return ledger.counted != before;
}

/// Returns how many allocations operation makes.
template <class Operation>
std::size_t allocationsOf(const Operation& operation) {
    ledger.counted = 0;
    operation();
    return ledger.counted;
}

/// Returns how many bytes operation asks for.
template <class Operation>
std::size_t bytesOf(const Operation& operation) {
    ledger.bytes = 0;
    operation();
    return ledger.bytes;
}

/// Notes in record the blocks that operation allocates.
template <class Operation>
void recordBlocksOf(BlockRecord& record, const Operation& operation) {
    struct Recording {
        explicit Recording(BlockRecord& blocks) {
            blocks.count = 0;
            blocks.overflowed = false;
            ledger.record = &blocks;
        }
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;
        ~Recording() { ledger.record = nullptr; }
    } const recording(record);
    operation();
}

} // namespace testing_support

// Every replaceable global allocation and deallocation function, the sized,
// aligned and nothrow ones included, goes through allocate and release. Not
// inlined: a tool that redirects these functions (valgrind's memcheck does,
// unless told --soname-synonyms=somalloc=nouserintercepts) must catch every
// call, or a block of its allocator would reach this file's release.
[[gnu::noinline]] void* operator new(std::size_t size) { return testing_support::detail::allocateOrThrow(size, 0); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return testing_support::detail::allocateOrThrow(size, 0); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return testing_support::detail::allocate(size, 0, true);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return testing_support::detail::allocate(size, 0, true);
}
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t alignment) {
    return testing_support::detail::allocateOrThrow(size, testing_support::detail::alignmentOf(alignment));
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t alignment) {
    return testing_support::detail::allocateOrThrow(size, testing_support::detail::alignmentOf(alignment));
}
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return testing_support::detail::allocate(size, testing_support::detail::alignmentOf(alignment), true);
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return testing_support::detail::allocate(size, testing_support::detail::alignmentOf(alignment), true);
}
[[gnu::noinline]] void operator delete(void* block) noexcept { testing_support::detail::release(block); }
[[gnu::noinline]] void operator delete[](void* block) noexcept { testing_support::detail::release(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { testing_support::detail::release(block); }
[[gnu::noinline]] void operator delete[](void* block, std::size_t) noexcept { testing_support::detail::release(block); }
[[gnu::noinline]] void operator delete(void* block, const std::nothrow_t&) noexcept {
    testing_support::detail::release(block);
}
[[gnu::noinline]] void operator delete[](void* block, const std::nothrow_t&) noexcept {
    testing_support::detail::release(block);
}
[[gnu::noinline]] void operator delete(void* block, std::align_val_t) noexcept {
    testing_support::detail::release(block);
}
[[gnu::noinline]] void operator delete[](void* block, std::align_val_t) noexcept {
    testing_support::detail::release(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    testing_support::detail::release(block);
}
[[gnu::noinline]] void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    testing_support::detail::release(block);
}
[[gnu::noinline]] void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    testing_support::detail::release(block);
}
[[gnu::noinline]] void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    testing_support::detail::release(block);
}

#define SKIP_UNLESS_COUNTING()                                                                                         \
    if (!testing_support::countingIsInEffect()) {                                                                      \
        GTEST_SKIP() << "the global operator new of this binary is not in use (replaced by a tool)";                   \
    }
