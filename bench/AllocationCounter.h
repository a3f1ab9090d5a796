#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace bench {

/// What the calling thread has allocated through the global operator new, and
/// how many blocks it has handed back to operator delete, since it started.
struct AllocationTotals {
    std::uint64_t count;
    std::uint64_t bytes;
    std::uint64_t frees;
};

/// Returns the calling thread's totals so far; the difference of two readings is what lies between them.
AllocationTotals allocationTotals();

/// Returns the bytes of the process's heap in use (allocated blocks with the allocator's headers).
std::uint64_t heapBytesInUse();

/// Returns the usable bytes (malloc_usable_size) that the allocator gives a block of request bytes.
std::uint64_t usableBytes(std::size_t request);

/// Counts, from its construction to its destruction, the usable bytes of the
/// blocks that the calling thread allocates, less those of the blocks it frees:
/// the bytes that what was made in the window holds. Only a thread inside a
/// window asks the allocator for block sizes, so the other figures are
/// untouched. A block made before the window and freed inside it counts
/// against it: measure what makes and drops its temporaries inside the window.
class LiveBytesWindow {
public:
    /// Starts counting on the calling thread.
    LiveBytesWindow();
    /// Stops counting, unless an enclosing window still counts.
    ~LiveBytesWindow();
    LiveBytesWindow(const LiveBytesWindow&) = delete;
    LiveBytesWindow& operator=(const LiveBytesWindow&) = delete;

    /// Returns the usable bytes allocated since construction and not freed.
    std::int64_t liveBytes() const;

private:
    std::int64_t m_start;
    bool m_outer;
};

/// Counts from its construction what the calling thread allocates.
class AllocationWindow {
public:
    AllocationWindow() : m_start(allocationTotals()) {}

    /// Sets the counters "bytes" and "allocs" of state to the totals since construction per iteration.
    void report(benchmark::State& state) const {
        const AllocationTotals now = allocationTotals();
        state.counters["bytes"] =
            benchmark::Counter(static_cast<double>(now.bytes - m_start.bytes), benchmark::Counter::kAvgIterations);
        state.counters["allocs"] =
            benchmark::Counter(static_cast<double>(now.count - m_start.count), benchmark::Counter::kAvgIterations);
    }

private:
    AllocationTotals m_start;
};

} // namespace bench
