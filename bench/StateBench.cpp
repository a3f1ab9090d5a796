// The figures of one parameter edit on every model shape: the edit itself
// (ModelEditor and commit) and what it allocates, compareTrees between the
// state and its successor (and compareTreesInParallel, which makes no task
// for it), a whole invokeCallbacks pass with a hundred agents
// (repeated over the two states, and the first pass after each edit of a run
// as a host runs it), and the full comparison that a host without structural
// sharing would make; the first pass at the largest balanced model on one
// thread (setMaxThreads(1)) against the default setting; then lookup and
// iteration in one group of 10^5 objects against std::unordered_map.
#include "bench/AgentMix.h"
#include "bench/AllocationCounter.h"
#include "bench/FullComparison.h"
#include "bench/GroupAccess.h"
#include "bench/ModelShapes.h"
#include "bench/TimedPass.h"
#include "callback/Callback.h"
#include "model/detail/ParallelComparison.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench::Shape;
using ShapeSource = const Shape& (*)(std::size_t);

void reportObjects(benchmark::State& state, const Shape& shape) {
    state.counters["objects"] = static_cast<double>(shape.objectCount);
}

bool sameReports(const TreeDifference& left, const TreeDifference& right) {
    const auto& a = left.reports();
    const auto& b = right.reports();
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].path != b[i].path || a[i].changedParameters != b[i].changedParameters) {
            return false;
        }
    }
    return true;
}

bool reportsTheEditOnly(const TreeDifference& difference, const Shape& shape) {
    const auto& reports = difference.reports();
    return reports.size() == 1 && reports[0].kind == TreeDifference::Kind::Difference &&
           reports[0].path == shape.editedObject &&
           reports[0].changedParameters == std::vector<std::string>{shape.editedParameter};
}

// Returns path rebuilt from its segments, without the text form and hash
// that a reader may have cached in it (a copy would carry them along).
ObjectPath uncachedCopy(const ObjectPath& path) {
    ObjectPath copy;
    for (const auto& [type, name] : path.segments()) {
        copy.append(type, name);
    }
    return copy;
}

// One edit from the state: the editor, one setParameter, commit, and
// dropping the new state again. The edited path carries no cached text, as
// a host builds it, so that what the edit allocates (the entry copies the
// path) does not depend on which benchmarks read the shape's path before.
void editState(benchmark::State& state, const Shape& shape) {
    const ObjectPath object = uncachedCopy(shape.editedObject);
    const bench::AllocationWindow allocations;
    for (auto _ : state) {
        ModelEditor editor(shape.before);
        editor.setParameter(object, shape.editedParameter, shape.editedValue);
        ModelTree next = editor.commit();
        benchmark::DoNotOptimize(&next);
    }
    allocations.report(state);
    reportObjects(state, shape);
}

// Times compare(difference) of the one edit, checking first that it reports
// exactly the edit.
template <class Compare>
void timeComparisonOfEdit(benchmark::State& state, const Shape& shape, const Compare& compare) {
    TreeDifference check;
    compare(check);
    if (!reportsTheEditOnly(check, shape)) {
        state.SkipWithError("the comparison does not report exactly the edit");
        return;
    }
    const bench::AllocationWindow allocations;
    for (auto _ : state) {
        TreeDifference difference;
        compare(difference);
        benchmark::DoNotOptimize(&difference);
        benchmark::ClobberMemory();
    }
    allocations.report(state);
}

void compareStates(benchmark::State& state, const Shape& shape) {
    timeComparisonOfEdit(state, shape,
                         [&shape](TreeDifference& difference) { compareTrees(shape.before, shape.after, difference); });
    reportObjects(state, shape);
}

// compareTreesInParallel of the one edit in an arena of four threads, the
// whole loop run in the arena, isolated, as a pass runs its parallel part:
// the one unshared path makes no task, so it should cost what compareStates
// does.
void compareStatesInParallel(benchmark::State& state, const Shape& shape) {
    std::atomic<std::size_t> tasks{0};
    const std::function<void()> onTask = [&tasks] { tasks.fetch_add(1, std::memory_order_relaxed); };
    tbb::task_arena arena(4);
    arena.execute([&] {
        tbb::this_task_arena::isolate([&] {
            timeComparisonOfEdit(state, shape, [&shape, &onTask](TreeDifference& difference) {
                vadrel::detail::compareTreesInParallel(shape.before, shape.after, difference, &onTask);
            });
        });
    });
    reportObjects(state, shape);
    state.counters["tasks"] = static_cast<double>(tasks.load());
}

void compareStatesFully(benchmark::State& state, const Shape& shape) {
    TreeDifference shared;
    compareTrees(shape.before, shape.after, shared);
    TreeDifference full;
    bench::compareFully(shape.before, shape.after, full);
    if (!sameReports(shared, full)) {
        state.SkipWithError("the full comparison and compareTrees disagree");
        return;
    }
    const bench::AllocationWindow allocations;
    for (auto _ : state) {
        TreeDifference difference;
        bench::compareFully(shape.before, shape.after, difference);
        benchmark::DoNotOptimize(difference.reports().data());
    }
    allocations.report(state);
    reportObjects(state, shape);
}

// A pass with the hundred mixed agents over the shape's edit, the first pass
// after each edit of a run that sets the edited value and takes it back. At
// most maxThreads threads work on a pass (0: the pool's default).
void passOverEdit(benchmark::State& state, const Shape& shape, bench::Pass pass, std::size_t maxThreads) {
    StateList states{shape.before, shape.after};
    CallbackPool pool(states);
    pool.setMaxThreads(maxThreads);
    bench::AgentCalls calls(100);
    const std::size_t callsPerPass = bench::timePass(
        state, pass, states, pool, calls, bench::addMixedAgents(pool, shape, calls),
        [&shape](const ModelTree& newest, bool edited) { return bench::withEditedValue(shape, newest, edited); });
    state.counters["calls"] = static_cast<double>(callsPerPass);
    bench::reportPassThreads(state, pool);
    reportObjects(state, shape);
}

// A pass over the wide model of 10^6 objects calls the "_all_" agent 10^6
// times and takes seconds, twice per repetition with the check: it runs one
// repetition, the repeated pass and the first, whatever the command line
// asks, to keep the whole run short.
constexpr std::size_t kSlowPassObjects = 1000000;

void registerShape(const std::string& family, std::size_t size, ShapeSource source) {
    const std::string suffix = "/" + family + "/" + std::to_string(size);
    benchmark::RegisterBenchmark(("edit" + suffix).c_str(), [=](benchmark::State& state) {
        editState(state, source(size));
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("compare" + suffix).c_str(), [=](benchmark::State& state) {
        compareStates(state, source(size));
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("compare-parallel" + suffix + "/threads:4").c_str(), [=](benchmark::State& state) {
        compareStatesInParallel(state, source(size));
    })->Unit(benchmark::kMicrosecond);
    for (const bench::Pass pass : {bench::Pass::Repeated, bench::Pass::First}) {
        auto* registered = bench::registerPass("pass" + suffix, pass, [=](benchmark::State& state, bench::Pass timed) {
            passOverEdit(state, source(size), timed, 0);
        });
        registered->Unit(benchmark::kMicrosecond);
        if (family == "wide" && size >= kSlowPassObjects) {
            registered->Repetitions(1);
        }
    }
    benchmark::RegisterBenchmark(("full" + suffix).c_str(), [=](benchmark::State& state) {
        compareStatesFully(state, source(size));
    })->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    for (const std::size_t size : bench::balancedSizes()) {
        registerShape("balanced", size, &bench::balancedShape);
    }
    for (const std::size_t size : bench::wideSizes()) {
        registerShape("wide", size, &bench::wideShape);
    }
    // The first pass at the largest balanced model on one thread, beside the default setting's
    // pass/balanced/<size>/first-pass.
    const std::size_t largest = bench::balancedSizes().back();
    bench::registerFirstPassThreads("pass/balanced/" + std::to_string(largest), {1},
                                    [largest](benchmark::State& state, bench::Pass pass, std::size_t threads) {
                                        passOverEdit(state, bench::balancedShape(largest), pass, threads);
                                    })
        ->Unit(benchmark::kMicrosecond);
    bench::registerGroupAccessBenchmarks(100000);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
