// A pass spread over threads makes exactly the calls of the pass on the
// calling thread, in the same order and on the calling thread, whatever the
// callbacks do to the pool meanwhile; the setting of the threads is the
// pool's own and its copies'. Built to run under ThreadSanitizer too.

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/NamesDifferingLate.h"
#include "support/RecordingAgents.h"
#include "support/ThreadSettings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::appendState;
using testing_support::Call;
using testing_support::CallLog;
using testing_support::fourThreads;
using testing_support::oneThread;
using testing_support::sharedPrefix;
using testing_support::ThreadSetting;

// Wall names that agree in their first 30 bytes and differ after them, by
// bytes below and above 0x80.
std::string wallName(std::size_t i) { return sharedPrefix(30) + (i % 2 == 0 ? "\xc3\xa9" : "e") + std::to_string(i); }

constexpr std::size_t kZones = 3;
constexpr std::size_t kWalls = 300;

std::string wallPath(std::size_t zone, std::size_t wall) {
    return "/Zone:z" + std::to_string(zone) + "/Wall:" + wallName(wall);
}

// A building of zones and walls, then an edit that changes the area of most
// walls, removes some and adds others, so that a pass reports about a
// thousand objects; agents over it, each recording, the first of them
// running the case's action after each of its calls.
struct House {
    House(const ThreadSetting& setting, CallLog& calls) : log(calls), pool(states) {
        setting.applyTo(pool);
        appendState(states, [](ModelEditor& editor) {
            for (std::size_t zone = 0; zone < kZones; ++zone) {
                for (std::size_t wall = 0; wall < kWalls; ++wall) {
                    editor.setParameter(ObjectPath(wallPath(zone, wall)), "Area", IntegerParameter(1));
                }
            }
        });
        pool.resetCheckpoint();
        states.erase(states.begin());
        appendState(states, [](ModelEditor& editor) {
            for (std::size_t zone = 0; zone < kZones; ++zone) {
                for (std::size_t wall = 0; wall < kWalls; wall += 1 + zone) {
                    if (wall % 7 == 3) {
                        editor.removeObject(ObjectPath(wallPath(zone, wall)));
                    } else {
                        editor.setParameter(ObjectPath(wallPath(zone, wall)), "Area", IntegerParameter(2));
                    }
                }
                editor.setParameter(ObjectPath(wallPath(zone, kWalls + zone)), "Area", IntegerParameter(3));
            }
        });
    }

    void addAgents(std::function<void()> action) {
        pool.addCallback("first",
                         log.actingAgent("first", std::move(action), {"Zone/Wall"}, {}, CallbackAgent::ThirdKind));
        pool.addCallback("walls", log.agent("walls", {"Zone/Wall"}, {}, CallbackAgent::Changed));
        pool.addCallback("areas", log.agent("areas", {}, {"Zone/Wall/Area"}, CallbackAgent::Changed));
        pool.addCallback("zones", log.agent("zones", {"Zone:_all_"}, {}, CallbackAgent::Changed));
        pool.addCallback("added", log.agent("added", {"Zone/Wall"}, {}, CallbackAgent::FirstKind));
        for (const char* name : {"later", "pending"}) {
            pool.addCallback(name, log.agent(name, {"Zone/Wall"}, {}, CallbackAgent::FirstKind));
        }
        pool.getCallback("pending")->replaceAffectedExprParams({ParameterPath("Zone:z1/Wall:w9/Area")});
        pool.getCallback("pending")->setPending();
    }

    CallLog& log;
    StateList states{ModelTree()};
    CallbackPool pool;
};

// What one pass did, as a host sees it.
struct Outcome {
    std::vector<Call> calls;
    std::string thrown;
    bool poolDestroyed = false;
    vadrel::PassStatistics statistics;
    bool callsOnCallingThread = true;
};

// What the first agent's callback does to its house on its call-th call.
using Action = std::function<void(std::optional<House>& house, std::size_t call)>;

Outcome runPass(const ThreadSetting& setting, const Action& action) {
    CallLog log; // outlives the house, which a callback may destroy
    std::optional<House> house;
    house.emplace(setting, log);
    Outcome outcome;
    const std::thread::id caller = std::this_thread::get_id();
    std::size_t calls = 0;
    house->addAgents([&house, &action, &outcome, &calls, caller] {
        outcome.callsOnCallingThread = outcome.callsOnCallingThread && std::this_thread::get_id() == caller;
        action(house, ++calls);
    });
    try {
        house->pool.invokeCallbacks();
    } catch (const std::exception& error) {
        outcome.thrown = error.what();
    }
    outcome.calls = log.take();
    outcome.poolDestroyed = !house;
    if (house) {
        outcome.statistics = house->pool.lastPass();
    }
    return outcome;
}

struct Case {
    const char* name;
    Action action;
};

const std::vector<Case> cases = {
    {"nothing", [](std::optional<House>&, std::size_t) {}},
    {"removes a later agent, which still runs",
     [](std::optional<House>& house, std::size_t) { house->pool.removeCallback("walls"); }},
    {"adds an agent, which runs from the next pass on",
     [](std::optional<House>& house, std::size_t) {
         if (!house->pool.hasCallback("new")) {
             house->pool.addCallback("new", house->log.agent("new", {"Zone/Wall"}));
         }
     }},
    {"makes a later agent pending with an expression parameter",
     [](std::optional<House>& house, std::size_t) {
         house->pool.getCallback("later")->replaceAffectedExprParams({ParameterPath("Zone:z0/Wall:w1/Area")});
         house->pool.getCallback("later")->setPending();
     }},
    {"makes the pending agent not pending",
     [](std::optional<House>& house, std::size_t) { house->pool.getCallback("pending")->unsetPending(); }},
    {"throws on its third call",
     [](std::optional<House>&, std::size_t call) {
         if (call == 3) {
             throw std::runtime_error("the host's callback failed");
         }
     }},
    {"runs a nested pass, which is refused",
     [](std::optional<House>& house, std::size_t call) {
         try {
             house->pool.invokeCallbacks();
         } catch (const std::logic_error&) {
             const StateCallback refused = house->log.callback("refused " + std::to_string(call));
             refused.m_function({}, refused.m_userData);
         }
     }},
    {"changes the pool's threads", [](std::optional<House>& house, std::size_t) { house->pool.setMaxThreads(2); }},
    {"destroys the pool on its second call",
     [](std::optional<House>& house, std::size_t call) {
         if (call == 2) {
             house.reset();
         }
     }},
};

TEST(CallbackPoolParallelPassTest, CallsWhatThePassOnOneThreadCallsWhateverTheCallbacksDo) {
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Outcome alone = runPass(oneThread, testCase.action);
        const Outcome spread = runPass(fourThreads, testCase.action);
        EXPECT_FALSE(alone.calls.empty());
        EXPECT_EQ(spread.calls, alone.calls);
        EXPECT_EQ(spread.thrown, alone.thrown);
        EXPECT_EQ(spread.poolDestroyed, alone.poolDestroyed);
        EXPECT_TRUE(spread.callsOnCallingThread);
        if (alone.poolDestroyed) {
            continue;
        }
        EXPECT_EQ(spread.statistics.calls, alone.statistics.calls);
        EXPECT_EQ(spread.statistics.agentsRun, alone.statistics.agentsRun);
        EXPECT_EQ(spread.statistics.reportedObjects, alone.statistics.reportedObjects);
        EXPECT_EQ(alone.statistics.threads, 1U);
        EXPECT_GE(spread.statistics.threads, 1U);
        EXPECT_LE(spread.statistics.threads, 4U);
    }
}

} // namespace
