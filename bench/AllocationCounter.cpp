// Replaces the global allocation functions of the benchmark program, so that
// every allocation of the program and of the libraries it loads (they bind to
// the program's definitions) and every block freed is counted. The counters are per thread: plain
// increments, no atomic operations to distort the timings. Inside a LiveBytesWindow the thread
// also sums the usable sizes of the blocks it allocates and frees (a few nanoseconds per block,
// paid only there).
#include "bench/AllocationCounter.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// The first three totals only grow, so readers take differences. The live sum is signed because a
// thread may free blocks it did not allocate while counting, which takes the sum below zero.
thread_local std::uint64_t t_count = 0;
thread_local std::uint64_t t_bytes = 0;
thread_local std::uint64_t t_frees = 0;
thread_local bool t_liveCounting = false;
thread_local std::int64_t t_liveBytes = 0;

// Adds what the allocator really set aside, which can exceed the request; release subtracts the
// same measure, so a block made and freed in a window cancels out.
void countLive(void* memory) {
    if (t_liveCounting) {
        t_liveBytes += static_cast<std::int64_t>(malloc_usable_size(memory));
    }
}

void* allocate(std::size_t size) {
    // Counted before the attempt, so a failed allocation is in the totals too.
    ++t_count;
    t_bytes += size;
    // malloc(0) may return null, which would look like a failure here, so an empty request takes
    // one byte while t_bytes grows by 0.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    countLive(memory);
    return memory;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    ++t_count;
    t_bytes += size;
    const std::size_t bytes = std::max<std::size_t>(size, 1);
    void* memory = nullptr;
    // posix_memalign demands an alignment that is a multiple of the pointer size, so a request for
    // 4 is raised to 8 on a 64-bit platform. It reports failure by its return value.
    if (posix_memalign(&memory, std::max(static_cast<std::size_t>(alignment), sizeof(void*)), bytes) != 0) {
        throw std::bad_alloc();
    }
    countLive(memory);
    return memory;
}

void release(void* memory) noexcept {
    if (memory != nullptr) {
        ++t_frees;
        if (t_liveCounting) {
            // The size must be read before the free below; afterwards the block may no longer be
            // examined.
            t_liveBytes -= static_cast<std::int64_t>(malloc_usable_size(memory));
        }
    }
    std::free(memory);
}

} // namespace

namespace bench {

AllocationTotals allocationTotals() { return {t_count, t_bytes, t_frees}; }

std::uint64_t heapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Blocks that glibc maps separately, as it does for large requests, are in hblkhd and not in
    // uordblks, so both are needed.
    return info.uordblks + info.hblkhd;
}

std::uint64_t usableBytes(std::size_t request) {
    // Goes to malloc directly, not through operator new, so the probe leaves the thread's counters
    // alone.
    void* memory = std::malloc(request == 0 ? 1 : request);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    const std::uint64_t usable = malloc_usable_size(memory);
    std::free(memory);
    return usable;
}

// Remembers the running sum instead of zeroing it, so windows can nest: if the outer one holds 100
// bytes when an inner one opens and 50 more are allocated, the inner reports 50 and the outer 150.
LiveBytesWindow::LiveBytesWindow() : m_start(t_liveBytes), m_outer(t_liveCounting) { t_liveCounting = true; }

// Restores the flag found at construction, so nested windows must end in reverse order, on the
// thread that made them.
LiveBytesWindow::~LiveBytesWindow() { t_liveCounting = m_outer; }

std::int64_t LiveBytesWindow::liveBytes() const { return t_liveBytes - m_start; }

} // namespace bench

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }

// The nothrow forms must turn the exception into null themselves: one leaving a noexcept function
// would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Every form of delete can share release, since blocks from malloc and posix_memalign are both
// returned with free; the size and alignment arguments are not needed.
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }
