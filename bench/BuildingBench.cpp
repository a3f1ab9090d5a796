// The figures of a building of 1,001,000 objects (1,000 zones of 1,000 walls)
// when much of it changes: building it through one ModelEditor against the
// same content in plain nested maps, with the heap each holds; compareTrees
// of two trees of the same content that share nothing; compareTrees, the
// parallel comparison in arenas of 1 to 8 threads, the change adapter and a
// whole pass with 100 agents after 10^5 walls changed (repeated over the two
// states, and the first pass after each edit of a run as a host runs it); the
// first pass after 10^5 and after 10^4 changed walls with the threads that may
// work on it capped (setMaxThreads); and the cost of one delivered call.
#include "bench/AgentMix.h"
#include "bench/AllocationCounter.h"
#include "bench/Building.h"
#include "bench/TimedPass.h"
#include "callback/Callback.h"
#include "model/detail/ParallelComparison.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench::Building;

const std::string kWatchedWall = "/Zone:zone1/Wall:wall1";
const std::string kWatchedArea = "/Zone:zone1/Wall:wall1/Area";

// Counts from its construction what a build leaves on the heap and what it
// allocates on the way, and reports both per object of the building.
class HeapWindow {
public:
    HeapWindow() : m_heap(bench::heapBytesInUse()), m_start(bench::allocationTotals()) {}

    void report(benchmark::State& state, std::size_t objects) const {
        const bench::AllocationTotals now = bench::allocationTotals();
        const auto perObject = [objects](double value) { return value / static_cast<double>(objects); };
        state.counters["objects"] = static_cast<double>(objects);
        state.counters["heap_per_object"] =
            perObject(static_cast<double>(bench::heapBytesInUse()) - static_cast<double>(m_heap));
        state.counters["blocks_per_object"] =
            perObject(static_cast<double>(now.count - m_start.count) - static_cast<double>(now.frees - m_start.frees));
        state.counters["allocs_per_object"] = perObject(static_cast<double>(now.count - m_start.count));
    }

private:
    std::uint64_t m_heap;
    bench::AllocationTotals m_start;
};

// One build of the whole building per iteration (the benchmark runs one),
// timed with the builder's own clean-up; the heap the result holds is
// measured while it lives, after the timing.
template <class Build>
void timeBuild(benchmark::State& state, Build build) {
    const bench::BuildingContent& content = bench::buildingContent();
    const HeapWindow window;
    decltype(build(content)) result;
    for (auto _ : state) {
        result = build(content);
    }
    window.report(state, content.objectCount());
}

void buildThroughEditor(benchmark::State& state) { timeBuild(state, &bench::buildModel); }

void buildThroughEditorByObject(benchmark::State& state) { timeBuild(state, &bench::buildModelByObject); }

void buildNestedMaps(benchmark::State& state) { timeBuild(state, &bench::buildNestedMaps); }

void reportChangedWalls(benchmark::State& state, std::size_t changedWalls) {
    state.counters["changed"] = static_cast<double>(changedWalls);
}

// Times compareTrees of the building's model with other, checking first that
// it reports expectedReports objects.
void timeComparison(benchmark::State& state, const ModelTree& other, std::size_t expectedReports) {
    const ModelTree& model = bench::building().model;
    TreeDifference check;
    compareTrees(model, other, check);
    if (check.reports().size() != expectedReports) {
        state.SkipWithError("compareTrees does not report the objects the two trees differ in");
        return;
    }
    for (auto _ : state) {
        TreeDifference difference;
        compareTrees(model, other, difference);
        benchmark::DoNotOptimize(difference.reports().data());
    }
}

// The two builds of the same content differ in nothing.
void compareUnsharedTwins(benchmark::State& state) {
    timeComparison(state, bench::building().twin, 0);
    state.counters["objects"] = static_cast<double>(bench::buildingContent().objectCount());
}

// The edit reports the changed walls and the zone.
void compareChangedWalls(benchmark::State& state) {
    const Building& building = bench::building();
    timeComparison(state, building.changed, building.changedWalls + 1);
    reportChangedWalls(state, building.changedWalls);
}

// compareTreesInParallel of the same edit in an arena of threads threads, as
// a pass calls it (isolated); the record only, without the reports that
// compareChangedWalls also builds: the arena of one thread compares
// sequentially and is the baseline. Checks first that it records the
// reports of compareTrees; counts the tasks of one comparison. Time is the
// wall-clock time of a comparison; CPU that of the calling thread alone.
void compareChangedWallsInParallel(benchmark::State& state, int threads) {
    const Building& building = bench::building();
    tbb::task_arena arena(threads);
    std::atomic<std::size_t> tasks{0};
    const std::function<void()> onTask = [&tasks] { tasks.fetch_add(1, std::memory_order_relaxed); };
    const auto compare = [&](TreeDifference& difference) {
        arena.execute([&] {
            tbb::this_task_arena::isolate(
                [&] { vadrel::detail::compareTreesInParallel(building.model, building.changed, difference, &onTask); });
        });
    };
    TreeDifference check;
    compare(check);
    TreeDifference sequential;
    compareTrees(building.model, building.changed, sequential);
    if (check.reports().size() != sequential.reports().size() ||
        check.record()->types() != sequential.record()->types()) {
        state.SkipWithError("compareTreesInParallel does not record what compareTrees records");
        return;
    }
    const std::size_t tasksPerComparison = tasks.exchange(0);
    for (auto _ : state) {
        TreeDifference difference;
        compare(difference);
        benchmark::DoNotOptimize(difference.record().get());
    }
    reportChangedWalls(state, building.changedWalls);
    state.counters["tasks"] = static_cast<double>(tasksPerComparison);
}

// compareTrees and the change over its difference, asked what the concerned
// agents of the pass ask: the changed walls, their changed Area, the changed zones.
void compareAndAdapt(benchmark::State& state) {
    const Building& building = bench::building();
    const auto answers = [&building] {
        TreeDifference difference;
        compareTrees(building.model, building.changed, difference);
        const ModelChangeAdapter change(difference);
        return std::vector<std::size_t>{change.changedObjects("Wall").size(),
                                        change.changedParameters("Wall", "Area").size(),
                                        change.changedObjects("Zone").size()};
    };
    if (answers() != std::vector<std::size_t>{building.changedWalls, building.changedWalls, 1}) {
        state.SkipWithError("the change does not hold the changed walls and the zone");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(answers());
    }
    reportChangedWalls(state, building.changedWalls);
}

// Agents watching types the building lacks, for added, changed or removed
// objects, "_all_" siblings or a parameter in turn.
void addUnrelatedAgents(bench::AgentAdder& adder, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j) {
        const std::string sensor = "/Sensor" + std::to_string(j) + ":sensor" + std::to_string(j);
        switch (j % 5) {
        case 0:
            adder.add({sensor}, {}, CallbackAgent::FirstKind, false, 0);
            break;
        case 1:
            adder.add({sensor}, {}, CallbackAgent::Changed, false, 0);
            break;
        case 2:
            adder.add({sensor}, {}, CallbackAgent::ThirdKind, false, 0);
            break;
        case 3:
            adder.add({"/Sensor" + std::to_string(j) + ":_all_"}, {}, CallbackAgent::Changed, false, 0);
            break;
        default:
            adder.add({}, {sensor + "/Area"}, CallbackAgent::Changed, false, 0);
            break;
        }
    }
}

// A pass over the edit of changedWalls walls with 100 agents, three
// concerned: one watching walls, one the walls' Area, one "_all_" zones; the
// first pass after each edit of a run that makes that edit and takes it back.
// At most maxThreads threads work on a pass (0: the pool's default).
void passOverChangedWalls(benchmark::State& state, bench::Pass pass, std::size_t changedWalls, std::size_t maxThreads) {
    const Building& building = bench::building();
    const auto redo = [changedWalls](const ModelTree& newest, bool edited) {
        return bench::withBuildingEdit(newest, edited, changedWalls);
    };
    // The building keeps the edit of all its changed walls; a smaller one is made here.
    StateList states{building.model,
                     changedWalls == building.changedWalls ? building.changed : redo(building.model, true)};
    CallbackPool pool(states);
    pool.setMaxThreads(maxThreads);
    bench::AgentCalls calls(100);
    bench::AgentAdder adder(pool, calls);
    adder.add({kWatchedWall}, {}, CallbackAgent::Changed, false, changedWalls);
    adder.add({}, {kWatchedArea}, CallbackAgent::Changed, false, changedWalls);
    adder.add({"/Zone:_all_"}, {}, CallbackAgent::Changed, false, building.zones);
    addUnrelatedAgents(adder, 97);
    state.counters["calls"] =
        static_cast<double>(bench::timePass(state, pass, states, pool, calls, adder.expected(), redo));
    bench::reportPassThreads(state, pool);
    reportChangedWalls(state, changedWalls);
}

// A pass over the same edit with one agent: watching walls (state.range(0)
// 1), so that it gets one call per changed wall, or a type the building
// lacks (0), so that it gets none.
void passWithOneAgent(benchmark::State& state) {
    const Building& building = bench::building();
    const bool delivering = state.range(0) != 0;
    StateList states{building.model, building.changed};
    CallbackPool pool(states);
    bench::AgentCalls calls(1);
    bench::AgentAdder adder(pool, calls);
    adder.add({delivering ? kWatchedWall : "/Sensor:sensor1"}, {}, CallbackAgent::Changed, false,
              delivering ? building.changedWalls : 0);
    state.counters["calls"] = static_cast<double>(bench::timePassesOverEdit(state, pool, calls, adder.expected()));
}

// The host function called directly with a context built beforehand.
void callWithPrebuiltContext(benchmark::State& state) {
    bench::AgentCalls calls(1);
    StateCallback callback = calls.callbackFor(0);
    const Context context{{"Wall", "wall1"}, {"Zone", "zone1"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(callback.m_function);
        callback.m_function(context, callback.m_userData);
    }
    if (calls.total() != static_cast<std::size_t>(state.iterations())) {
        state.SkipWithError("the function was not called once per iteration");
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // A build takes seconds: one per repetition.
    benchmark::RegisterBenchmark("building/build/model-editor", &buildThroughEditor)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("building/build/model-editor-by-object", &buildThroughEditorByObject)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("building/build/nested-maps", &buildNestedMaps)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("building/compare/unshared", &compareUnsharedTwins)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("building/compare/changed", &compareChangedWalls)->Unit(benchmark::kMillisecond);
    for (const int threads : {1, 2, 4, 8}) {
        benchmark::RegisterBenchmark(
            ("building/compare-parallel/changed/threads:" + std::to_string(threads)).c_str(),
            [threads](benchmark::State& state) { compareChangedWallsInParallel(state, threads); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("building/compare+adapter/changed", &compareAndAdapt)->Unit(benchmark::kMillisecond);
    for (const bench::Pass pass : {bench::Pass::Repeated, bench::Pass::First}) {
        bench::registerPass("building/pass/changed", pass, [](benchmark::State& state, bench::Pass timed) {
            passOverChangedWalls(state, timed, bench::kBuildingChangedWalls, 0);
        })->Unit(benchmark::kMillisecond);
    }
    // The first pass against the threads, building/pass/changed/<walls>/first-pass/threads:<n>: the
    // curve after 10^5 changed walls, and 1 against 4 threads after 10^4.
    const auto registerThreads = [](std::size_t changedWalls, const std::vector<std::size_t>& threads) {
        bench::registerFirstPassThreads("building/pass/changed/" + std::to_string(changedWalls), threads,
                                        [changedWalls](benchmark::State& state, bench::Pass pass, std::size_t n) {
                                            passOverChangedWalls(state, pass, changedWalls, n);
                                        })
            ->Unit(benchmark::kMillisecond);
    };
    registerThreads(bench::kBuildingChangedWalls, {1, 2, 4, 8, 15});
    registerThreads(10000, {1, 4});
    benchmark::RegisterBenchmark("building/pass/one-agent", &passWithOneAgent)
        ->ArgName("delivering")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("call/prebuilt-context", &callWithPrebuiltContext);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
