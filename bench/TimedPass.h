#pragma once

#include "bench/AgentMix.h"
#include "bench/AllocationCounter.h"
#include "callback/Callback.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <numeric>
#include <vector>

namespace bench {

/// Times passes of pool over the one edit between the two states of its list:
/// resetCheckpoint takes the pool back to the first, so every timed pass sees
/// exactly that edit. The calls are checked against expected (per agent) once
/// before timing and counted after; a mismatch skips the benchmark with an
/// error. Reports the allocations per pass and returns the calls per pass.
inline std::size_t timePassesOverEdit(benchmark::State& state, CallbackPool& pool, AgentCalls& calls,
                                      const std::vector<std::size_t>& expected) {
    const std::size_t callsPerPass = std::accumulate(expected.begin(), expected.end(), std::size_t{0});
    pool.invokeCallbacks();
    if (calls.perAgent() != expected) {
        state.SkipWithError("the first pass did not call the agents the edit concerns");
        return callsPerPass;
    }
    calls.reset();
    const AllocationWindow allocations;
    for (auto _ : state) {
        pool.resetCheckpoint();
        pool.invokeCallbacks();
    }
    allocations.report(state);
    if (calls.total() != callsPerPass * static_cast<std::size_t>(state.iterations())) {
        state.SkipWithError("a timed pass did not see exactly the one edit");
    }
    return callsPerPass;
}

} // namespace bench
