// The figures that depend on the number of agents: a pass with 10 to 100,000
// agents watching distinct types when one change concerns one of them (the
// repeated pass and the first pass after each edit of a run), with
// the reference lookup in a std::unordered_map that the per-agent cost is
// measured against; the same pass with 10,000 agents when an agent's pending
// flag flips before every pass; the same pass with 10,000 agents while a
// pool on another thread flips its own agents' pending flags; targeted
// invocation of 1,000 object paths with 1,000 agents, and of one path with
// 10 to 10^6 agents; removing 10^4 and 10^5 agents one at a time (a vector
// of connections dropped, removeCallback of every name) against clear(); and
// parsing and hashing of object path texts.
#include "bench/AgentMix.h"
#include "bench/AllocationCounter.h"
#include "bench/ModelShapes.h"
#include "bench/TimedPass.h"
#include "callback/Callback.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

using vadrel::makeCallbackAgent;
using vadrel::ScopedCallbackConnection;

namespace {

constexpr std::uint64_t kSeed = 20240611;

// The reference: one lookup of a short present key in a map of 1,000 keys,
// the keys asked in a shuffled order.
void lookUpShortString(benchmark::State& state) {
    std::unordered_map<std::string, int> map;
    std::vector<std::string> queries;
    for (int i = 0; i < 1000; ++i) {
        map.emplace("Kind" + std::to_string(i), i);
        queries.push_back("Kind" + std::to_string(i));
    }
    std::shuffle(queries.begin(), queries.end(), std::mt19937_64(kSeed));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(queries[next]));
        if (++next == queries.size()) {
            next = 0;
        }
    }
}

// A pass over the edit of the balanced 10^3 model with agents watching
// distinct types, one of them the edited object's type; the first pass after
// each edit of a run that sets the edited value and takes it back.
void passWithAgents(benchmark::State& state, bench::Pass pass, std::size_t agents) {
    const bench::Shape& shape = bench::balancedShape(1000);
    StateList states{shape.before, shape.after};
    CallbackPool pool(states);
    bench::AgentCalls calls(agents);
    bench::timePass(
        state, pass, states, pool, calls, bench::addDistinctTypeAgents(pool, shape, agents, calls),
        [&shape](const ModelTree& newest, bool edited) { return bench::withEditedValue(shape, newest, edited); });
    state.counters["agents"] = static_cast<double>(agents);
}

// A pass as in passWithAgents, with an agent whose pending flag flips before
// every pass: the last agent (a type the model lacks) holds one affected
// expression parameter, so each flip changes whether it delivers expression
// contexts and every pass sweeps the invocation order for such agents. The
// flipping agent is called in every other pass.
void passWithFlippingAgent(benchmark::State& state) {
    const bench::Shape& shape = bench::balancedShape(1000);
    const auto agents = static_cast<std::size_t>(state.range(0));
    StateList states{shape.before, shape.after};
    CallbackPool pool(states);
    bench::AgentCalls calls(agents);
    bench::addDistinctTypeAgents(pool, shape, agents, calls);
    const std::size_t flipping = agents - 1;
    const std::shared_ptr<CallbackAgent> flipper = pool.getCallback(bench::agentName(flipping));
    flipper->replaceAffectedExprParams(
        {ParameterPath("/Kind" + std::to_string(flipping) + ":kind" + std::to_string(flipping) + "/Level")});
    flipper->unsetPending();
    bool pending = false;
    std::size_t pendingPasses = 0;
    const bench::AllocationWindow allocations;
    for (auto _ : state) {
        pending = !pending;
        if (pending) {
            flipper->setPending();
            ++pendingPasses;
        } else {
            flipper->unsetPending();
        }
        pool.resetCheckpoint();
        pool.invokeCallbacks();
    }
    allocations.report(state);
    const auto iterations = static_cast<std::size_t>(state.iterations());
    if (calls.perAgent()[0] != iterations || calls.perAgent()[flipping] != pendingPasses ||
        calls.total() != iterations + pendingPasses) {
        state.SkipWithError("a timed pass did not call exactly the concerned and the pending agent");
    }
    state.counters["agents"] = static_cast<double>(agents);
}

// A pool of its own on a thread of its own, over its own states and agents,
// all made on that thread: while flipping, the thread switches the pending
// flags of its pool's agents, each holding an affected expression parameter,
// as fast as it can; else it sleeps. Its flags sit on cache lines of their own.
class FlippingNeighbour {
public:
    explicit FlippingNeighbour(bool flipping) : m_thread([this, flipping] { run(flipping); }) {
        while (!m_ready.load()) {
            std::this_thread::yield();
        }
    }

    FlippingNeighbour(const FlippingNeighbour&) = delete;
    FlippingNeighbour& operator=(const FlippingNeighbour&) = delete;

    ~FlippingNeighbour() {
        m_stop.store(true);
        m_thread.join();
    }

private:
    void run(bool flipping) {
        StateList states;
        CallbackPool pool(states);
        std::vector<std::shared_ptr<CallbackAgent>> agents;
        for (std::size_t i = 0; i < 100; ++i) {
            auto agent = std::make_shared<CallbackAgent>(StateCallback{&TestCallback, nullptr},
                                                         std::vector<std::string>{"/Other:o"},
                                                         std::vector<std::string>{}, CallbackAgent::Changed, false);
            agent->replaceAffectedExprParams({ParameterPath("/Other:o/Level")});
            pool.addCallback(bench::agentName(i), agent);
            agents.push_back(std::move(agent));
        }
        m_ready.store(true);
        while (!m_stop.load(std::memory_order_relaxed)) {
            if (!flipping) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            for (const std::shared_ptr<CallbackAgent>& agent : agents) {
                agent->unsetPending();
                agent->setPending();
            }
        }
    }

    alignas(64) std::atomic<bool> m_stop{false};
    alignas(64) std::atomic<bool> m_ready{false};
    alignas(64) std::thread m_thread;
};

// A pass as in passWithAgents with 10,000 agents, while another pool on
// another thread flips its agents' pending flags (state.range(0) 1) or
// while that thread sleeps (0). Pools share nothing: the two should match.
void passWhileAnotherPoolFlips(benchmark::State& state) {
    const bench::Shape& shape = bench::balancedShape(1000);
    constexpr std::size_t kAgents = 10000;
    StateList states{shape.before, shape.after};
    CallbackPool pool(states);
    bench::AgentCalls calls(kAgents);
    const std::vector<std::size_t> expected = bench::addDistinctTypeAgents(pool, shape, kAgents, calls);
    const FlippingNeighbour neighbour(state.range(0) != 0);
    bench::timePassesOverEdit(state, pool, calls, expected);
}

// Targeted invocation of one object path with state.range(0) agents, agent
// i watching objects of the shape (Kind<i>); the path selects agent 0. The
// pools are built once per program run and kept.
void invokeForOnePath(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    struct Agents {
        StateList states;
        CallbackPool pool{states};
        bench::AgentCalls calls;
        explicit Agents(std::size_t agents) : calls(agents) {}
    };
    static std::unordered_map<std::size_t, std::unique_ptr<Agents>> built;
    std::unique_ptr<Agents>& agents = built[count];
    if (!agents) {
        agents = std::make_unique<Agents>(count);
        for (std::size_t i = 0; i < count; ++i) {
            agents->pool.addCallback(
                bench::agentName(i),
                std::make_shared<CallbackAgent>(agents->calls.callbackFor(i),
                                                std::vector<std::string>{"/Kind" + std::to_string(i)},
                                                std::vector<std::string>{}, CallbackAgent::Changed, false));
        }
    }
    agents->calls.reset();
    const std::vector<ObjectPath> paths{ObjectPath("/Kind0:k")};
    const std::vector<ParameterPath> noParameters;
    const bench::AllocationWindow allocations;
    for (auto _ : state) {
        agents->pool.invokeCallbacksFor(paths, noParameters);
    }
    allocations.report(state);
    if (agents->calls.perAgent()[0] != static_cast<std::size_t>(state.iterations()) ||
        agents->calls.total() != agents->calls.perAgent()[0]) {
        state.SkipWithError("the path did not select exactly agent 0");
    }
    state.counters["agents"] = static_cast<double>(count);
}

// 1,000 agents, agent i watching objects of the shape (Site, Unit<i>), and
// 1,000 object paths, path j of the shape (Site, Unit<j>): every path selects
// exactly one agent.
void invokeForPaths(benchmark::State& state) {
    constexpr std::size_t kCount = 1000;
    StateList states;
    CallbackPool pool(states);
    bench::AgentCalls calls(kCount);
    std::vector<ObjectPath> paths;
    for (std::size_t i = 0; i < kCount; ++i) {
        const std::string unit = "/Unit" + std::to_string(i) + ":unit" + std::to_string(i);
        pool.addCallback(bench::agentName(i), std::make_shared<CallbackAgent>(
                                                  calls.callbackFor(i), std::vector<std::string>{"/Site:site1" + unit},
                                                  std::vector<std::string>{}, CallbackAgent::Changed, false));
        paths.emplace_back("/Site:site1" + unit);
    }
    std::shuffle(paths.begin(), paths.end(), std::mt19937_64(kSeed));
    const std::vector<ParameterPath> noParameters;
    pool.invokeCallbacksFor(paths, noParameters);
    if (calls.perAgent() != std::vector<std::size_t>(kCount, 1)) {
        state.SkipWithError("the paths did not select one agent each");
        return;
    }
    calls.reset();
    const bench::AllocationWindow allocations;
    for (auto _ : state) {
        pool.invokeCallbacksFor(paths, noParameters);
    }
    allocations.report(state);
    state.counters["calls"] =
        benchmark::Counter(static_cast<double>(calls.total()), benchmark::Counter::kAvgIterations);
}

const std::string kPathText = "/Building:building3/Floor:floor2/Room:room7/Wall:wall5";

void parsePath(benchmark::State& state) {
    for (auto _ : state) {
        ObjectPath path(kPathText);
        benchmark::DoNotOptimize(&path);
    }
}

// Parsing, then the first hash: building the text form and hashing it.
void parseAndHashPath(benchmark::State& state) {
    for (auto _ : state) {
        ObjectPath path(kPathText);
        benchmark::DoNotOptimize(path.hash());
    }
}

void hashCachedPath(benchmark::State& state) {
    const ObjectPath path(kPathText);
    path.hash();
    for (auto _ : state) {
        benchmark::DoNotOptimize(path.hash());
    }
}

// The agents of the removal benchmarks: one per name, watching 100 types.
std::vector<std::shared_ptr<CallbackAgent>> removalAgents(std::size_t count) {
    std::vector<std::shared_ptr<CallbackAgent>> agents;
    agents.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        agents.push_back(
            makeCallbackAgent([](const Context&) {}, {"Kind" + std::to_string(i % 100)}, {}, CallbackAgent::Changed));
    }
    return agents;
}

enum class Removal { DropConnections, RemoveNames, Clear };

// Times removing state.range(0) agents from a pool that connected each under
// a name of its own, as the removal says; the pool is built and destroyed
// outside the timing.
void removeAgents(benchmark::State& state, Removal removal) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::shared_ptr<CallbackAgent>> agents = removalAgents(count);
    StateList states{ModelTree()};
    for (auto _ : state) {
        state.PauseTiming();
        auto pool = std::make_unique<CallbackPool>(states);
        std::vector<ScopedCallbackConnection> connections;
        connections.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            connections.emplace_back(pool->connect("agent" + std::to_string(i), agents[i]));
        }
        state.ResumeTiming();
        if (removal == Removal::DropConnections) {
            connections.clear();
        } else if (removal == Removal::RemoveNames) {
            for (std::size_t i = 0; i < count; ++i) {
                pool->removeCallback("agent" + std::to_string(i));
            }
        } else {
            pool->clear();
        }
        state.PauseTiming();
        for (ScopedCallbackConnection& connection : connections) {
            connection.release();
        }
        pool.reset();
        state.ResumeTiming();
    }
    state.counters["agents"] = static_cast<double>(count);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RegisterBenchmark("lookup/unordered_map/1000", &lookUpShortString);
    constexpr std::size_t kAgentCounts[] = {10, 100, 1000, 10000, 100000};
    for (const std::size_t agents : kAgentCounts) {
        for (const bench::Pass pass : {bench::Pass::Repeated, bench::Pass::First}) {
            bench::registerPass(
                "agents/" + std::to_string(agents), pass,
                [agents](benchmark::State& state, bench::Pass timed) { passWithAgents(state, timed, agents); })
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("agents-flipping", &passWithFlippingAgent)->Arg(10000)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("agents-neighbour-flipping", &passWhileAnotherPoolFlips)
        ->ArgName("flipping")
        ->Arg(0)
        ->Arg(1)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("targeted/1000x1000", &invokeForPaths)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("targeted/one-path", &invokeForOnePath)
        ->ArgName("agents")
        ->Arg(10)
        ->Arg(1000000)
        ->Unit(benchmark::kMicrosecond);
    for (const auto& [name, removal] :
         {std::pair{"removal/drop-connections", Removal::DropConnections},
          std::pair{"removal/remove-names", Removal::RemoveNames}, std::pair{"removal/clear", Removal::Clear}}) {
        benchmark::RegisterBenchmark(name, &removeAgents, removal)
            ->ArgName("agents")
            ->Arg(10000)
            ->Arg(100000)
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("path/parse", &parsePath);
    benchmark::RegisterBenchmark("path/parse+hash", &parseAndHashPath);
    benchmark::RegisterBenchmark("path/hash-cached", &hashCachedPath);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
