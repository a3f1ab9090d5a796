#pragma once

#include "bench/AgentMix.h"
#include "bench/AllocationCounter.h"
#include "callback/Callback.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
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

/// What the first pass after an edit took.
struct FirstPass {
    double seconds;              ///< the pass alone, by the steady clock
    AllocationTotals allocation; ///< what the pass allocated and freed
};

/// Runs the first pass after an edit as a host does: appends next to states,
/// drops every state before it (the pool keeps the checkpoint it compares
/// with), then times one invokeCallbacks of pool, which lets go of the old
/// checkpoint and so frees the blocks only the dropped state held.
inline FirstPass runFirstPass(StateList& states, CallbackPool& pool, ModelTree next) {
    states.push_back(std::move(next));
    states.erase(states.begin(), std::prev(states.end()));
    const AllocationTotals before = allocationTotals();
    const auto start = std::chrono::steady_clock::now();
    pool.invokeCallbacks();
    const auto end = std::chrono::steady_clock::now();
    const AllocationTotals after = allocationTotals();
    return {std::chrono::duration<double>(end - start).count(),
            {after.count - before.count, after.bytes - before.bytes, after.frees - before.frees}};
}

/// Times the first pass of pool after each edit of a run, as a host runs it
/// (runFirstPass), from the two states of its list, a state and its
/// successor after one edit. Per iteration, outside the timing,
/// redo(newest, edited) makes the next edit: newest with the edit's values
/// (edited) or the first state's values in their place, set again on even
/// steps and taken back on odd ones, so that every pass sees what the edit
/// changes. The calls of step 0, made before timing, are checked against
/// expected (per agent) and those of the timed passes counted; a mismatch
/// skips the benchmark with an error. The benchmark must use manual time.
/// Reports the allocations and frees per pass and returns the calls per pass.
template <class Redo>
std::size_t timeFirstPassesAfterEdits(benchmark::State& state, StateList& states, CallbackPool& pool, AgentCalls& calls,
                                      const std::vector<std::size_t>& expected, Redo redo) {
    const std::size_t callsPerPass = std::accumulate(expected.begin(), expected.end(), std::size_t{0});
    std::size_t step = 0;
    const auto nextEdit = [&] { return redo(states.back(), step++ % 2 == 0); };
    runFirstPass(states, pool, nextEdit());
    if (calls.perAgent() != expected) {
        state.SkipWithError("the first pass did not call the agents the edit concerns");
        return callsPerPass;
    }
    calls.reset();
    AllocationTotals allocation{0, 0, 0};
    for (auto _ : state) {
        const FirstPass pass = runFirstPass(states, pool, nextEdit());
        state.SetIterationTime(pass.seconds);
        allocation.count += pass.allocation.count;
        allocation.bytes += pass.allocation.bytes;
        allocation.frees += pass.allocation.frees;
    }
    const auto perPass = [](std::uint64_t total) {
        return benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
    };
    state.counters["bytes"] = perPass(allocation.bytes);
    state.counters["allocs"] = perPass(allocation.count);
    state.counters["frees"] = perPass(allocation.frees);
    if (calls.total() != callsPerPass * static_cast<std::size_t>(state.iterations())) {
        state.SkipWithError("a timed first pass did not see exactly its edit");
    }
    return callsPerPass;
}

/// The pass a benchmark times.
enum class Pass {
    Repeated, ///< the pass over one edit, again and again (timePassesOverEdit)
    First,    ///< the first pass after each edit of a run, as a host runs it (timeFirstPassesAfterEdits)
};

/// Times pass of pool over the two states of its list, a state and its
/// successor after one edit, the first pass with the run of edits that redo
/// makes (timeFirstPassesAfterEdits); returns the calls per pass.
template <class Redo>
std::size_t timePass(benchmark::State& state, Pass pass, StateList& states, CallbackPool& pool, AgentCalls& calls,
                     const std::vector<std::size_t>& expected, Redo redo) {
    if (pass == Pass::Repeated) {
        return timePassesOverEdit(state, pool, calls, expected);
    }
    return timeFirstPassesAfterEdits(state, states, pool, calls, expected, redo);
}

/// Registers measure(state, pass) under name, with "/first-pass" appended and
/// manual time for the first pass; returns the benchmark for further settings.
template <class Measure>
benchmark::internal::Benchmark* registerPass(const std::string& name, Pass pass, Measure measure) {
    const bool first = pass == Pass::First;
    auto* registered = benchmark::RegisterBenchmark((first ? name + "/first-pass" : name).c_str(),
                                                    [measure, pass](benchmark::State& state) { measure(state, pass); });
    return first ? registered->UseManualTime() : registered;
}

/// Sets the counter "threads" of state to the threads that worked on the last
/// pass of pool; skips the benchmark with an error when that is none, or more
/// than the pool's setMaxThreads allows.
inline void reportPassThreads(benchmark::State& state, const CallbackPool& pool) {
    const std::size_t threads = pool.lastPass().threads;
    state.counters["threads"] = static_cast<double>(threads);
    if (threads == 0 || (pool.maxThreads() != 0 && threads > pool.maxThreads())) {
        state.SkipWithError("the last pass reports no thread, or more than setMaxThreads allows");
    }
}

/// Registers the first pass as registerPass does, measure(state, Pass::First,
/// n) for each n of threads (which holds 1) that is no more than the
/// machine's hardware threads, with "/threads:<n>" appended: the pass with
/// setMaxThreads(n). Returns the benchmark for further settings.
template <class Measure>
benchmark::internal::Benchmark* registerFirstPassThreads(const std::string& name,
                                                         const std::vector<std::size_t>& threads, Measure measure) {
    auto* registered = registerPass(name, Pass::First, [measure](benchmark::State& state, Pass pass) {
        measure(state, pass, static_cast<std::size_t>(state.range(0)));
    });
    registered->ArgName("threads");
    const std::size_t hardware = std::max(1U, std::thread::hardware_concurrency());
    for (const std::size_t n : threads) {
        if (n <= hardware) {
            registered->Arg(static_cast<std::int64_t>(n));
        }
    }
    return registered;
}

} // namespace bench
