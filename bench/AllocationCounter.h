#pragma once

#include <benchmark/benchmark.h>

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
