// The figures a host decides from. Over the host's building (5 storeys × 10
// zones × 40 walls × 4 windows, seven parameter kinds) with the six agents a
// host registers: the pass after one wall and after 10 % of the walls got a
// new Area (repeated over the two states, and the first pass after each edit
// of a run as a host runs it), against the rescan a host writes without a
// change report; the first pass after the 10 % edit on 4 threads and on one
// (setMaxThreads); and the first passes of a run of 1,000 one-wall edits. Over a
// group of 10^6 objects: compareTrees of two states one change apart against
// looking the changed object up in both. compareTrees of equal trees built
// apart and what it allocates. The heap bytes of the host's building per
// object, part by part. And, over the building scaled up to 50,105 objects,
// the pass, the rescan and the full comparison for shares of changed walls
// from one wall to all (the pass repeated and first).
#include "bench/AgentMix.h"
#include "bench/AllocationCounter.h"
#include "bench/FullComparison.h"
#include "bench/HostBuilding.h"
#include "bench/ModelBytes.h"
#include "bench/TimedPass.h"
#include "callback/Callback.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench::HostEdit;
using bench::HostLayout;

constexpr std::uint64_t kSeed = 20240611;

void reportEdit(benchmark::State& state, const HostLayout& layout, const HostEdit& edit) {
    state.counters["changed"] = static_cast<double>(edit.changedWalls);
    state.counters["walls"] = static_cast<double>(layout.walls());
    state.counters["objects"] = static_cast<double>(layout.objects());
}

// A pass with the host's six agents over the edit of changedWalls walls; the
// first pass after each edit of a run that sets the edit's Areas and takes
// them back. At most maxThreads threads work on a pass (0: the pool's default).
void passOverWalls(benchmark::State& state, const HostLayout& layout, std::size_t changedWalls, bench::Pass pass,
                   std::size_t maxThreads) {
    const HostEdit& edit = bench::hostEdit(layout, changedWalls);
    StateList states{edit.before, edit.after};
    CallbackPool pool(states);
    pool.setMaxThreads(maxThreads);
    bench::AgentCalls calls(6);
    const std::vector<std::size_t> expected = bench::addHostAgents(pool, calls, layout, edit);
    const auto redo = [&edit, &layout](const ModelTree& newest, bool edited) {
        return bench::withWallAreas(newest, edit.before, layout, edit.walls, edited ? 1.0 : 0.0);
    };
    state.counters["calls"] = static_cast<double>(bench::timePass(state, pass, states, pool, calls, expected, redo));
    bench::reportPassThreads(state, pool);
    reportEdit(state, layout, edit);
}

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A host's run of 1,000 edits of its building, each a new Area on one wall
// (a different wall every time), with the first pass after each as the host
// runs it: the median first pass of the first hundred edits and of the last
// hundred, their ratio (1 when passes do not grow along the run) and the
// slowest pass, all from one run per iteration.
void runOfEdits(benchmark::State& state) {
    constexpr std::size_t kEdits = 1000;
    constexpr std::size_t kHundred = 100;
    const HostLayout& layout = bench::kHostBuilding;
    const HostEdit& edit = bench::hostEdit(layout, 1);
    const std::vector<std::size_t> walls = bench::hostWallOrder(layout);
    std::vector<double> passes;
    for (auto _ : state) {
        StateList states{edit.before};
        CallbackPool pool(states);
        bench::AgentCalls calls(6);
        const std::vector<std::size_t> expected = bench::addHostAgents(pool, calls, layout, edit);
        passes.clear();
        for (std::size_t step = 0; step < kEdits; ++step) {
            const std::vector<std::size_t> wall{walls[step % walls.size()]};
            ModelTree next = bench::withWallAreas(states.back(), states.back(), layout, wall, 1.0);
            passes.push_back(bench::runFirstPass(states, pool, std::move(next)).seconds);
            if (calls.perAgent() != expected) {
                state.SkipWithError("a first pass did not call the agents its edit concerns");
                return;
            }
            calls.reset();
        }
    }
    const double first = median({passes.begin(), passes.begin() + kHundred});
    const double last = median({passes.end() - kHundred, passes.end()});
    state.counters["edits"] = static_cast<double>(kEdits);
    state.counters["first100"] = first;
    state.counters["last100"] = last;
    state.counters["ratio"] = last / first;
    state.counters["slowest"] = *std::max_element(passes.begin(), passes.end());
}

// The host's own search for the changed walls over the same edit.
void rescanWalls(benchmark::State& state, const HostLayout& layout, std::size_t changedWalls) {
    const HostEdit& edit = bench::hostEdit(layout, changedWalls);
    if (bench::rescanChangedWalls(edit.before, edit.after) != edit.changedWalls) {
        state.SkipWithError("the rescan does not find the changed walls");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::rescanChangedWalls(edit.before, edit.after));
    }
    reportEdit(state, layout, edit);
}

// What a host without structural sharing compares: every object of both states.
void compareWallsFully(benchmark::State& state, const HostLayout& layout, std::size_t changedWalls) {
    const HostEdit& edit = bench::hostEdit(layout, changedWalls);
    TreeDifference check;
    bench::compareFully(edit.before, edit.after, check);
    if (check.reports().size() != edit.changedWalls) {
        state.SkipWithError("the full comparison does not report the changed walls");
        return;
    }
    for (auto _ : state) {
        TreeDifference difference;
        bench::compareFully(edit.before, edit.after, difference);
        benchmark::DoNotOptimize(&difference);
        benchmark::ClobberMemory();
    }
    reportEdit(state, layout, edit);
}

// Objects G:g1/O:o1 ... G:g1/O:o<count>, each with its number as Value, built
// through one editor from an empty state.
ModelTree buildGroup(std::size_t count) {
    ModelEditor editor{ModelTree()};
    for (std::size_t i = 1; i <= count; ++i) {
        ObjectPath object;
        object.append("G", "g1");
        object.append("O", "o" + std::to_string(i));
        editor.setParameter(object, "Value", RealParameter(static_cast<double>(i)));
    }
    return editor.commit();
}

// A chain of depth objects, each the only child of the one above:
// /Level:l1/Level:l2/..., each with its depth as Depth.
ModelTree buildChain(std::size_t depth) {
    ModelEditor editor{ModelTree()};
    ObjectPath object;
    for (std::size_t i = 1; i <= depth; ++i) {
        object.append("Level", "l" + std::to_string(i));
        editor.setParameter(object, "Depth", IntegerParameter(static_cast<std::int32_t>(i)));
    }
    return editor.commit();
}

// The group of 10^6 objects and its successor after a new Value on one of them.
struct GroupChange {
    ModelTree before;
    ModelTree after;
    ObjectPath changed;
};

constexpr std::size_t kLargeGroup = 1000000;

// Never destroyed: tearing down a million objects at exit would only cost time.
const GroupChange& groupChange() {
    static const GroupChange* change = [] {
        auto* made = new GroupChange{buildGroup(kLargeGroup), ModelTree(), ObjectPath()};
        const std::size_t picked = 1 + static_cast<std::size_t>(std::mt19937_64(kSeed)() % kLargeGroup);
        made->changed.append("G", "g1");
        made->changed.append("O", "o" + std::to_string(picked));
        ModelEditor editor(made->before);
        editor.setParameter(made->changed, "Value", RealParameter(-1.0));
        made->after = editor.commit();
        return made;
    }();
    return *change;
}

void compareGroupChange(benchmark::State& state) {
    const GroupChange& change = groupChange();
    TreeDifference check;
    compareTrees(change.before, change.after, check);
    if (check.reports().size() != 1 || check.reports()[0].path != change.changed) {
        state.SkipWithError("compareTrees does not report exactly the changed object");
        return;
    }
    for (auto _ : state) {
        TreeDifference difference;
        compareTrees(change.before, change.after, difference);
        benchmark::DoNotOptimize(&difference);
        benchmark::ClobberMemory();
    }
    state.counters["objects"] = static_cast<double>(kLargeGroup);
}

// The descent that any difference of the two states has to make: the changed
// object looked up in both.
void lookUpGroupChange(benchmark::State& state) {
    const GroupChange& change = groupChange();
    for (auto _ : state) {
        benchmark::DoNotOptimize(findEntry(change.before, change.changed));
        benchmark::DoNotOptimize(findEntry(change.after, change.changed));
    }
    state.counters["objects"] = static_cast<double>(kLargeGroup);
}

// Two builds of one content through two editors, sharing no object.
struct EqualTwins {
    ModelTree first;
    ModelTree second;
    std::size_t objects;
};

// Never destroyed, as the other models.
const EqualTwins& equalTwins(const std::string& shape, std::size_t size) {
    static auto* twins = new std::map<std::pair<std::string, std::size_t>, std::unique_ptr<EqualTwins>>();
    auto& slot = (*twins)[{shape, size}];
    if (!slot) {
        const auto build = shape == "chain" ? &buildChain : &buildGroup;
        slot = std::make_unique<EqualTwins>(EqualTwins{build(size), build(size), shape == "chain" ? size : size + 1});
    }
    return *slot;
}

// compareTrees of two equal trees built apart: it walks both whole and
// reports nothing. The allocations of one call are counted apart from the timing.
void compareEqualTwins(benchmark::State& state, const std::string& shape, std::size_t size) {
    const EqualTwins& twins = equalTwins(shape, size);
    TreeDifference counted;
    const bench::AllocationTotals start = bench::allocationTotals();
    compareTrees(twins.first, twins.second, counted);
    const bench::AllocationTotals end = bench::allocationTotals();
    if (!counted.reports().empty()) {
        state.SkipWithError("compareTrees reports a difference between equal trees");
        return;
    }
    for (auto _ : state) {
        TreeDifference difference;
        compareTrees(twins.first, twins.second, difference);
        benchmark::DoNotOptimize(&difference);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(end.count - start.count);
    state.counters["bytes"] = static_cast<double>(end.bytes - start.bytes);
    state.counters["objects"] = static_cast<double>(twins.objects);
}

// The heap that one build of the host's building holds (usable bytes of its
// blocks, and the allocator's figure with its headers), the parts computed
// from its objects, and what filling every path's text form adds.
void measureHostBuildingBytes(benchmark::State& state) {
    const HostLayout& layout = bench::kHostBuilding;
    const std::uint64_t heapBefore = bench::heapBytesInUse();
    const bench::AllocationTotals start = bench::allocationTotals();
    ModelTree model;
    std::int64_t live = 0;
    {
        const bench::LiveBytesWindow window;
        for (auto _ : state) {
            model = bench::buildHostBuilding(layout);
        }
        live = window.liveBytes();
    }
    const bench::AllocationTotals end = bench::allocationTotals();
    const double heap = static_cast<double>(bench::heapBytesInUse()) - static_cast<double>(heapBefore);
    const bench::ModelBytes parts = bench::modelBytes(model);
    std::int64_t text = 0;
    {
        const bench::LiveBytesWindow window;
        bench::fillPathTexts(model);
        text = window.liveBytes();
    }
    if (parts.objects != layout.objects()) {
        state.SkipWithError("the walk does not see every object of the building");
        return;
    }
    const auto perObject = [&parts](double bytes) { return bytes / static_cast<double>(parts.objects); };
    const auto accounted = static_cast<double>(parts.entry + parts.path + parts.values + parts.handles);
    state.counters["objects"] = static_cast<double>(parts.objects);
    state.counters["live_per_object"] = perObject(static_cast<double>(live));
    state.counters["heap_per_object"] = perObject(heap);
    state.counters["blocks_per_object"] =
        perObject(static_cast<double>(end.count - start.count) - static_cast<double>(end.frees - start.frees));
    state.counters["entry_per_object"] = perObject(static_cast<double>(parts.entry));
    state.counters["path_per_object"] = perObject(static_cast<double>(parts.path));
    state.counters["values_per_object"] = perObject(static_cast<double>(parts.values));
    state.counters["handles_per_object"] = perObject(static_cast<double>(parts.handles));
    state.counters["trie_per_object"] = perObject(static_cast<double>(live) - accounted);
    state.counters["text_per_object"] = perObject(static_cast<double>(text));
}

// The shares of changed walls of the scaled-up building: ten points evenly
// spread on a log scale from one wall to all of them.
std::vector<std::size_t> wallShares(const HostLayout& layout) {
    std::vector<std::size_t> shares;
    constexpr int kPoints = 10;
    for (int i = 0; i < kPoints; ++i) {
        const double walls = std::pow(static_cast<double>(layout.walls()), i / static_cast<double>(kPoints - 1));
        shares.push_back(static_cast<std::size_t>(std::lround(walls)));
    }
    return shares;
}

// Times registered in microseconds and, when minTime is positive, for at least minTime.
void setHostFigure(benchmark::internal::Benchmark* registered, double minTime) {
    registered->Unit(benchmark::kMicrosecond);
    if (minTime > 0) {
        registered->MinTime(minTime);
    }
}

template <class Measure>
void registerHostFigure(const std::string& name, Measure measure, const HostLayout& layout, std::size_t walls,
                        double minTime) {
    setHostFigure(
        benchmark::RegisterBenchmark(
            name.c_str(), [measure, &layout, walls](benchmark::State& state) { measure(state, layout, walls); }),
        minTime);
}

// Registers the repeated pass over the edit of walls walls and the first pass after each edit of a run.
void registerHostPasses(const std::string& name, const HostLayout& layout, std::size_t walls, double minTime) {
    for (const bench::Pass pass : {bench::Pass::Repeated, bench::Pass::First}) {
        setHostFigure(bench::registerPass(name, pass,
                                          [&layout, walls](benchmark::State& state, bench::Pass timed) {
                                              passOverWalls(state, layout, walls, timed, 0);
                                          }),
                      minTime);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const HostLayout& host = bench::kHostBuilding;
    const std::size_t tenPercent = host.walls() / 10;
    for (const std::size_t walls : {std::size_t{1}, tenPercent}) {
        registerHostPasses("host/pass/" + std::to_string(walls), host, walls, 0);
        registerHostFigure("host/rescan/" + std::to_string(walls), &rescanWalls, host, walls, 0);
    }
    // The first pass after the 10 % edit on 4 threads and on one.
    setHostFigure(bench::registerFirstPassThreads(
                      "host/pass/" + std::to_string(tenPercent), {4, 1},
                      [&host, tenPercent](benchmark::State& state, bench::Pass pass, std::size_t threads) {
                          passOverWalls(state, host, tenPercent, pass, threads);
                      }),
                  0);
    // The run takes about a second: one per repetition.
    benchmark::RegisterBenchmark("host/run-of-edits/1000", &runOfEdits)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("group/one-change/compare/1000000", &compareGroupChange)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("group/one-change/lookup/1000000", &lookUpGroupChange)->Unit(benchmark::kMicrosecond);
    for (const std::size_t size : {std::size_t{10}, std::size_t{1000}, std::size_t{100000}}) {
        benchmark::RegisterBenchmark(("equal-apart/group/" + std::to_string(size)).c_str(),
                                     [size](benchmark::State& state) { compareEqualTwins(state, "group", size); })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("equal-apart/chain/1000", [](benchmark::State& state) {
        compareEqualTwins(state, "chain", 1000);
    })->Unit(benchmark::kMicrosecond);
    // A build takes milliseconds: one per repetition.
    benchmark::RegisterBenchmark("memory/host-building", &measureHostBuildingBytes)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    // Thirty figures, the slowest tens of milliseconds per iteration: shorter runs keep the whole run short.
    const HostLayout& large = bench::kLargeHostBuilding;
    constexpr double kShareMinTime = 0.05;
    for (const std::size_t walls : wallShares(large)) {
        const std::string suffix = "/" + std::to_string(walls);
        registerHostPasses("share/pass" + suffix, large, walls, kShareMinTime);
        registerHostFigure("share/rescan" + suffix, &rescanWalls, large, walls, kShareMinTime);
        registerHostFigure("share/full" + suffix, &compareWallsFully, large, walls, kShareMinTime);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
