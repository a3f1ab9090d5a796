#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/RecordingAgents.h"
#include "support/ThrownMessage.h"
#include "support/WatchedBuilding.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::appendState;
using testing_support::Call;
using testing_support::CallLog;
using Calls = std::vector<Call>;

// An exception type the library cannot know: it must reach the host as it
// was thrown, neither sliced to a base nor replaced.
class HostFailure : public std::runtime_error {
public:
    explicit HostFailure(std::size_t callNumber)
        : std::runtime_error("host refuses call " + std::to_string(callNumber)), call(callNumber) {}
    std::size_t call;
};

ParameterValue area(double value) { return RealParameter(value); }

// A building whose first edit adds a zone, removes one and changes a wall's
// area, watched by four agents that are added in an order other than their
// names' order. Every host function counts into one shared counter and
// throws at the call numbered throwAt (0: never), after recording it.
class Building {
public:
    Building() {
        testing_support::addBuildingWatchers(pool, [this](const char* tag) { return countingCallback(tag); });
        appendState(states, &testing_support::firstBuildingEdit);
    }

    // A further edit after the first one: a new area on the wall w3 of z2.
    void editAgain() {
        appendState(states, [](ModelEditor& editor) {
            editor.setParameter(ObjectPath("/Zone:z2/Wall:w3"), "Area", area(30.0));
        });
    }

    StateList states{testing_support::firstBuilding()};
    CallLog log;
    CallbackPool pool{states};
    std::size_t calls = 0;
    std::size_t throwAt = 0;

private:
    // Records for tag, then counts the call and throws at call number throwAt.
    StateCallback countingCallback(const std::string& tag) {
        return log.actingCallback(tag, [this] {
            if (++calls == throwAt) {
                throw HostFailure(calls);
            }
        });
    }
};

// Every call of the first pass, in order: the agents in the order of
// addition, each agent's contexts in ascending order.
const Calls firstPass = {
    {"walls", {{"Wall", "w1"}, {"Zone", "z1"}}},
    {"walls", {{"Wall", "w2"}, {"Zone", "z1"}}},
    {"zones", {{"Zone", "z3"}}},
    {"zones", {{"Zone", "z4"}}},
    {"areas", {{"Wall", "w1"}, {"Zone", "z1"}}},
    {"pending", {{"Wall", "w3"}, {"Zone", "z2"}}},
    {"pending", {{"Zone", "z1"}}},
};

// The pass after editAgain: only the wall w3 is new; the pending agent
// delivers its expression contexts with every change.
const Calls passAfterFurtherEdit = {
    {"walls", {{"Wall", "w3"}, {"Zone", "z2"}}},
    {"areas", {{"Wall", "w3"}, {"Zone", "z2"}}},
    {"pending", {{"Wall", "w3"}, {"Zone", "z2"}}},
    {"pending", {{"Zone", "z1"}}},
};

Calls firstCalls(const Calls& calls, std::size_t count) {
    return Calls(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(count));
}

// Runs operation, which must throw the HostFailure of call number throwAt
// (its message names the number).
template <class Operation>
void expectHostFailure(Operation operation, std::size_t throwAt) {
    testing_support::expectThrowsWithMessage<HostFailure>(operation, "host refuses call " + std::to_string(throwAt));
}

TEST(ThrowingCallbackTest, ScenarioCallsEveryAgentInOrderWhenNothingThrows) {
    Building building;
    building.pool.invokeCallbacks();
    EXPECT_EQ(building.log.take(), firstPass);
    building.pool.invokeCallbacks();
    EXPECT_EQ(building.log.take(), Calls{});
    building.editAgain();
    building.pool.invokeCallbacks();
    EXPECT_EQ(building.log.take(), passAfterFurtherEdit);
}

// For every call k of the pass: the calls before k were made, the k-th
// threw, nothing after it ran, and the checkpoint stayed, also over a
// second failing pass; the next pass reports the same change to every agent
// again, and a pass after a further edit reports only what is new.
TEST(ThrowingCallbackTest, ThrowAtAnyCallStopsThePassAndKeepsTheCheckpoint) {
    for (std::size_t k = 1; k <= firstPass.size(); ++k) {
        SCOPED_TRACE("throw at call " + std::to_string(k));
        Building building;
        building.throwAt = k;

        expectHostFailure([&] { building.pool.invokeCallbacks(); }, k);
        EXPECT_EQ(building.log.take(), firstCalls(firstPass, k));

        building.calls = 0;
        expectHostFailure([&] { building.pool.invokeCallbacks(); }, k);
        EXPECT_EQ(building.log.take(), firstCalls(firstPass, k));

        building.throwAt = 0;
        building.pool.invokeCallbacks();
        EXPECT_EQ(building.log.take(), firstPass);

        building.editAgain();
        building.pool.invokeCallbacks();
        EXPECT_EQ(building.log.take(), passAfterFurtherEdit);
    }
}

// The paths select, in this order: areas and walls (ascending names) for
// the wall w1, zones for the zone z4, areas for the parameter.
const std::vector<std::string> targetedObjects = {"/Zone:z1/Wall:w1", "Zone:z4"};
const std::vector<std::string> targetedParameters = {"/Zone:z2/Wall:w3/Area"};
const Calls targetedCalls = {
    {"areas", {{"Wall", "w1"}, {"Zone", "z1"}}},
    {"walls", {{"Wall", "w1"}, {"Zone", "z1"}}},
    {"zones", {{"Zone", "z4"}}},
    {"areas", {{"Wall", "w3"}, {"Zone", "z2"}}},
};

// A failing targeted invocation stops at the failing call and leaves the
// pool as it was: the same invocation then makes every call, and the
// change-driven pass still reports the whole first change.
TEST(ThrowingCallbackTest, ThrowAtAnyCallStopsTargetedInvocationAndChangesNothing) {
    for (std::size_t k = 1; k <= targetedCalls.size(); ++k) {
        SCOPED_TRACE("throw at call " + std::to_string(k));
        Building building;
        building.throwAt = k;

        expectHostFailure([&] { building.pool.invokeCallbacksFor(targetedObjects, targetedParameters); }, k);
        EXPECT_EQ(building.log.take(), firstCalls(targetedCalls, k));

        building.throwAt = 0;
        building.pool.invokeCallbacksFor(targetedObjects, targetedParameters);
        EXPECT_EQ(building.log.take(), targetedCalls);
        building.pool.invokeCallbacks();
        EXPECT_EQ(building.log.take(), firstPass);
    }
}

} // namespace
