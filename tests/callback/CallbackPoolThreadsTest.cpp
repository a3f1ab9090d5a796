// Pools on different threads, each with its own state list and agents, share
// nothing: each runs exactly the calls it runs alone. Built to run under
// ThreadSanitizer, which reports any memory the two threads touch in common.

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/RandomValues.h"
#include "support/RecordingAgents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using vadrel::makeCallbackAgent;
using vadrel::ScopedCallbackConnection;

namespace {

using testing_support::appendState;
using testing_support::below;
using testing_support::Call;
using testing_support::CallLog;
using testing_support::chance;
using testing_support::pick;
using testing_support::Rng;

const std::vector<std::string> zones{"z1", "z2", "z3"};
const std::vector<std::string> walls{"w1", "w2", "w3", "w4"};

std::string wallText(Rng& rng) {
    const std::string& zone = pick(rng, zones);
    const std::string& wall = pick(rng, walls);
    return "Zone:" + zone + "/Wall:" + wall;
}

void editModel(Rng& rng, StateList& states) {
    const std::string wall = wallText(rng);
    const std::size_t kind = below(rng, 3);
    const auto area = static_cast<std::int32_t>(below(rng, 4));
    appendState(states, [&](ModelEditor& editor) {
        if (kind == 0) {
            editor.removeObject(ObjectPath(wall));
        } else {
            editor.setParameter(ObjectPath(wall), kind == 1 ? "Area" : "Height", IntegerParameter(area));
        }
    });
}

// One host's history: a pool over its own states, agents watching zones,
// walls, "_all_" walls and wall areas, each with an expression parameter;
// between passes the host flips pending flags and runs targeted invocations,
// and the first agent's function flips the flag of a later one during passes.
// Returns every call in the order made.
std::vector<Call> runHistory(std::uint32_t seed, std::size_t passes) {
    Rng rng(seed);
    StateList states{ModelTree()};
    CallbackPool pool(states);
    CallLog log;
    const std::shared_ptr<CallbackAgent> later = log.agent("later", {"Roof"});
    bool laterPending = true;
    const std::vector<std::shared_ptr<CallbackAgent>> agents{
        log.actingAgent("zones",
                        [&later, &laterPending] {
                            laterPending = !laterPending;
                            laterPending ? later->setPending() : later->unsetPending();
                        },
                        {"Zone"}),
        log.agent("walls", {"Zone/Wall"}), log.agent("all-walls", {"Zone:z1/Wall:_all_"}), later,
        log.agent("areas", {}, {"Zone/Wall/Area"})};
    for (std::size_t i = 0; i < agents.size(); ++i) {
        agents[i]->replaceAffectedExprParams({ParameterPath("Zone:z" + std::to_string(i) + "/Wall:w9/Area")});
        pool.addCallback("agent" + std::to_string(agents.size() - i), agents[i]);
    }
    std::vector<Call> calls;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        editModel(rng, states);
        const std::shared_ptr<CallbackAgent>& flipped = agents[below(rng, agents.size())];
        if (chance(rng, 0.5)) {
            flipped->setPending();
        } else {
            flipped->unsetPending();
        }
        pool.invokeCallbacks();
        if (chance(rng, 0.3)) {
            pool.invokeCallbacksFor({wallText(rng)}, {wallText(rng) + "/Area"});
        }
        const std::vector<Call> made = log.take();
        calls.insert(calls.end(), made.begin(), made.end());
    }
    return calls;
}

TEST(CallbackPoolThreadsTest, PoolsOnTwoThreadsRunTheCallsEachRunsAlone) {
    constexpr std::size_t passes = 400;
    const std::vector<Call> aloneFirst = runHistory(1, passes);
    const std::vector<Call> aloneSecond = runHistory(2, passes);
    ASSERT_GT(aloneFirst.size(), 1000U);
    ASSERT_NE(aloneFirst, aloneSecond);

    std::atomic<int> ready{0};
    const auto startTogether = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
            std::this_thread::yield();
        }
    };
    std::vector<Call> first;
    std::vector<Call> second;
    std::thread firstThread([&] {
        startTogether();
        first = runHistory(1, passes);
    });
    std::thread secondThread([&] {
        startTogether();
        second = runHistory(2, passes);
    });
    firstThread.join();
    secondThread.join();

    EXPECT_EQ(first, aloneFirst);
    EXPECT_EQ(second, aloneSecond);
}

// Runs work on four threads that start together.
template <class Work>
void onFourThreads(Work work) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ready, &work] {
            ready.fetch_add(1);
            while (ready.load() < 4) {
                std::this_thread::yield();
            }
            work();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// The pools that share an agent through copies of one template pool, or by
// each adding it, track it on any threads at once; afterwards a pool still
// sees the agent start delivering expression contexts.
TEST(CallbackPoolThreadsTest, PoolsOnSeveralThreadsCopyAndFillPoolsThatShareAnAgent) {
    StateList states{ModelTree()};
    CallbackPool templatePool(states);
    const auto shared = makeCallbackAgent([](const Context&) {}, {"A"}, {}, CallbackAgent::Changed);
    templatePool.addCallback("a", shared);
    onFourThreads([&] {
        StateList own{ModelTree()};
        for (int i = 0; i < 300; ++i) {
            const CallbackPool copy(templatePool);
            CallbackPool filled(own);
            filled.addCallback("a", shared);
        }
    });

    CallLog log;
    const auto watcher = log.agent("pending", {"Zone"}, {}, CallbackAgent::Changed);
    watcher->unsetPending();
    watcher->replaceAffectedExprParams({ParameterPath("/Zone:z1/Area")});
    CallbackPool copy(templatePool);
    copy.addCallback("pending", watcher);
    copy.invokeCallbacks();
    watcher->setPending();
    appendState(states, [](ModelEditor& editor) { editor.addObject(ObjectPath("/Other:o1")); });
    copy.invokeCallbacks();
    EXPECT_EQ(log.take(), (std::vector<Call>{{"pending", {{"Zone", "z1"}}}}));
}

// A shared agent flipped on one thread, while no pool runs it, and taken by
// pools on other threads: what the pools read of it is atomic.
TEST(CallbackPoolThreadsTest, PoolsTakeASharedAgentWhileAnotherThreadFlipsIt) {
    StateList states{ModelTree()};
    CallbackPool templatePool(states);
    const auto shared = makeCallbackAgent([](const Context&) {}, {"A"}, {}, CallbackAgent::Changed);
    templatePool.addCallback("a", shared);
    std::atomic<bool> done{false};
    std::thread flipper([&] {
        const std::vector<ParameterPath> expressions{ParameterPath("/A:a1/Area")};
        for (int i = 0; !done.load(); ++i) {
            shared->replaceAffectedExprParams(i % 2 == 0 ? expressions : std::vector<ParameterPath>{});
            shared->setPending();
            shared->unsetPending();
        }
    });
    std::thread taker([&] {
        for (int i = 0; i < 300; ++i) {
            CallbackPool copy(templatePool);
            const ScopedCallbackConnection connection(copy.connect("b", shared));
        }
        done.store(true);
    });
    taker.join();
    flipper.join();
    EXPECT_TRUE(templatePool.hasCallback("a"));
}

} // namespace
