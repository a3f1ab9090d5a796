// What a pool tells of its last run: reported objects, agents run, calls,
// and the time of the comparison and of the whole run.

#include "callback/Callback.h"

#include "support/RecordingAgents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

using vadrel::PassStatistics;

namespace {

using testing_support::appendState;
using testing_support::CallLog;

TEST(PassStatisticsTest, PassAndTargetedRunTellWhatTheyDid) {
    StateList states{ModelTree()};
    CallbackPool pool(states);
    EXPECT_EQ(pool.lastPass().calls, 0U);
    CallLog log;
    const auto walls = log.agent("walls", {"Zone/Wall:_all_"}, {}, CallbackAgent::FirstKind);
    const auto roofs = log.agent("roofs", {"Roof"});
    walls->unsetPending();
    roofs->unsetPending();
    pool.addCallback("walls", walls);
    pool.addCallback("roofs", roofs);
    appendState(states, [](ModelEditor& editor) {
        editor.addObject(ObjectPath("Zone:z1/Wall:w1")).addObject(ObjectPath("Zone:z1/Wall:w2"));
    });

    pool.invokeCallbacks();

    const PassStatistics pass = pool.lastPass();
    EXPECT_EQ(pass.reportedObjects, 3U); // the zone and two walls
    EXPECT_EQ(pass.agentsRun, 1U) << "the roof agent is skipped";
    EXPECT_EQ(pass.calls, 2U);
    EXPECT_GT(pass.total.count(), 0);
    EXPECT_LE(pass.comparison, pass.total);

    pool.invokeCallbacksFor(std::vector<std::string>{"Zone:z1/Wall:w1", "Roof:r1", "Cellar:c1"}, {});

    const PassStatistics targeted = pool.lastPass();
    EXPECT_EQ(targeted.reportedObjects, 3U);
    EXPECT_EQ(targeted.agentsRun, 2U) << "a wall and a roof agent; nothing watches cellars";
    EXPECT_EQ(targeted.calls, 2U);
    EXPECT_EQ(targeted.comparison.count(), 0);
}

// A pass that a callback ends by throwing tells the calls made until then.
TEST(PassStatisticsTest, ThrowingPassTellsTheCallsMadeUntilThen) {
    StateList states{ModelTree()};
    CallbackPool pool(states);
    CallLog log;
    const auto thrower = log.actingAgent("thrower", [] { throw std::runtime_error("host"); }, {"Zone"});
    thrower->unsetPending();
    pool.addCallback("thrower", thrower);
    appendState(states, [](ModelEditor& editor) { editor.addObject(ObjectPath("Zone:z1")); });

    EXPECT_THROW(pool.invokeCallbacks(), std::runtime_error);

    EXPECT_EQ(pool.lastPass().agentsRun, 1U);
    EXPECT_EQ(pool.lastPass().calls, 1U);
    EXPECT_EQ(pool.lastPass().reportedObjects, 1U);
}

// A pass that compared two states took some time for the comparison.
TEST(PassStatisticsTest, PassThatComparedTwoStatesTellsATimeOfItsComparison) {
    StateList states{ModelTree()};
    CallbackPool pool(states);
    appendState(states, [](ModelEditor& editor) { editor.addObject(ObjectPath("Zone:z1")); });
    pool.invokeCallbacks();
    EXPECT_GT(pool.lastPass().comparison.count(), 0);
}

} // namespace
