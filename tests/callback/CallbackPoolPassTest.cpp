#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/EditedBuilding.h"
#include "support/RecordingAgents.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::appendState;
using testing_support::Call;
using testing_support::CallLog;

using Calls = std::vector<Call>;
using Names = std::vector<std::string>;

// The first state holds zone z1 with an area; each test edits from there.
ModelTree firstState() {
    return ModelEditor(ModelTree()).setParameter(ObjectPath("Zone:z1"), "Area", RealParameter(10.0)).commit();
}

class CallbackPoolPassTest : public ::testing::Test {
protected:
    // Runs a pass and returns its calls.
    Calls pass() {
        pool.invokeCallbacks();
        return log.take();
    }

    void addZone(const std::string& zone) {
        appendState(states, [&](ModelEditor& editor) { editor.addObject(ObjectPath("Zone:" + zone)); });
    }

    StateList states{firstState()};
    CallLog log;
    CallbackPool pool{states};
};

TEST_F(CallbackPoolPassTest, PoolWithoutAgentsStillAdvancesItsCheckpoint) {
    addZone("z2");
    pool.invokeCallbacks();

    pool.addCallback("zones", log.agent("zones", {"Zone"}));
    EXPECT_EQ(pass(), Calls{});

    addZone("z3");
    EXPECT_EQ(pass(), (Calls{{"zones", {{"Zone", "z3"}}}}));
}

// A pending agent with an affected expression parameter is called on every
// pass that runs agents at all, whatever the change; so it shows whether
// execute ran.
TEST_F(CallbackPoolPassTest, NoAgentRunsWhenNothingDiffers) {
    const auto pending = log.agent("pending", {});
    pending->replaceAffectedExprParams({ParameterPath("Zone:z1/Area")});
    pool.addCallback("pending", pending);

    struct Case {
        std::string name;
        std::function<void()> edit;
    };
    const std::vector<Case> cases = {
        {"no new state", [] {}},
        {"the newest state appended again", [&] { states.push_back(states.back()); }},
        {"a new state with equal contents",
         [&] {
             appendState(states, [](ModelEditor& editor) {
                 editor.setParameter(ObjectPath("Zone:z1"), "Area", RealParameter(10.0));
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        EXPECT_EQ(pass(), Calls{});
    }

    addZone("z2");
    EXPECT_EQ(pass(), (Calls{{"pending", {{"Zone", "z1"}}}}));
}

TEST_F(CallbackPoolPassTest, SecondPassWithoutFurtherChangesCallsNobody) {
    pool.addCallback("zones", log.agent("zones", {"Zone"}));
    addZone("z2");

    EXPECT_EQ(pass(), (Calls{{"zones", {{"Zone", "z2"}}}}));
    EXPECT_EQ(pass(), Calls{});
}

TEST_F(CallbackPoolPassTest, ResetCheckpointReportsEverythingSinceTheFirstState) {
    pool.addCallback("zones", log.agent("zones", {"Zone"}));
    addZone("z2");
    EXPECT_EQ(pass(), (Calls{{"zones", {{"Zone", "z2"}}}}));
    appendState(states, [](ModelEditor& editor) {
        editor.addObject(ObjectPath("Zone:z3")).setParameter(ObjectPath("Zone:z1"), "Area", RealParameter(12.0));
    });
    EXPECT_EQ(pass(), (Calls{{"zones", {{"Zone", "z1"}}}, {"zones", {{"Zone", "z3"}}}}));

    pool.resetCheckpoint();

    EXPECT_EQ(pass(), (Calls{{"zones", {{"Zone", "z1"}}}, {"zones", {{"Zone", "z2"}}}, {"zones", {{"Zone", "z3"}}}}));
    EXPECT_EQ(pass(), Calls{});
}

TEST_F(CallbackPoolPassTest, AgentsRunInAdditionOrderOncePerAddition) {
    const auto bee = log.agent("bee", {"Zone"});
    const auto ant = log.agent("ant", {"Zone"});
    pool.addCallback("b", bee);
    pool.addCallback("a", ant);
    pool.addCallback("c", bee);
    pool.addCallback("a", ant);
    addZone("z2");

    EXPECT_EQ(pass(), (Calls{{"bee", {{"Zone", "z2"}}},
                             {"ant", {{"Zone", "z2"}}},
                             {"bee", {{"Zone", "z2"}}},
                             {"ant", {{"Zone", "z2"}}}}));
}

// Buildings whose names agree in their first seven bytes, each with two
// doors, all added in one pass: the doors of the first building arrive
// before those of the second, whatever order the second pair alone gives.
TEST_F(CallbackPoolPassTest, ContextsOfNamesSharingTheirFirstBytesArriveInContextOrder) {
    pool.addCallback("doors", log.agent("doors", {"Building/Door"}, {}, CallbackAgent::FirstKind));
    appendState(states, [](ModelEditor& editor) {
        for (const std::string building : {"aaaaaaa2", "aaaaaaa1"}) {
            for (const std::string door : {"y", "x"}) {
                editor.addObject(ObjectPath("Building:" + building + "/Door:" + door));
            }
        }
    });

    EXPECT_EQ(pass(), (Calls{{"doors", {{"Building", "aaaaaaa1"}, {"Door", "x"}}},
                             {"doors", {{"Building", "aaaaaaa1"}, {"Door", "y"}}},
                             {"doors", {{"Building", "aaaaaaa2"}, {"Door", "x"}}},
                             {"doors", {{"Building", "aaaaaaa2"}, {"Door", "y"}}}}));
}

TEST_F(CallbackPoolPassTest, ThrowingAgentStopsThePassAndTheNextPassRepeatsIt) {
    bool failing = true;
    const auto throwWhileFailing = [&] {
        if (failing) {
            throw std::runtime_error("host failure");
        }
    };
    pool.addCallback("first", log.agent("first", {"Zone"}));
    pool.addCallback("thrower", log.actingAgent("thrower", throwWhileFailing, {"Zone"}));
    pool.addCallback("last", log.agent("last", {"Zone"}));
    addZone("z2");

    testing_support::expectThrowsWithMessage<std::runtime_error>([&] { pool.invokeCallbacks(); }, "host failure");
    EXPECT_EQ(log.take(), (Calls{{"first", {{"Zone", "z2"}}}, {"thrower", {{"Zone", "z2"}}}}));

    failing = false;
    EXPECT_EQ(pass(), (Calls{{"first", {{"Zone", "z2"}}}, {"thrower", {{"Zone", "z2"}}}, {"last", {{"Zone", "z2"}}}}));
    EXPECT_EQ(pass(), Calls{});
}

TEST_F(CallbackPoolPassTest, ClearedPoolCallsNobodyButAdvancesTheCheckpoint) {
    pool.addCallback("zones", log.agent("zones", {"Zone"}));
    addZone("z2");
    pool.clear();

    EXPECT_EQ(pass(), Calls{});

    pool.addCallback("zones", log.agent("zones", {"Zone"}));
    EXPECT_EQ(pass(), Calls{});
    addZone("z3");
    EXPECT_EQ(pass(), (Calls{{"zones", {{"Zone", "z3"}}}}));
}

TEST_F(CallbackPoolPassTest, CopiedPoolStartsFromTheSourceCheckpointAndAdvancesSeparately) {
    pool.addCallback("zones", log.agent("zones", {"Zone"}));
    addZone("z2");
    pool.invokeCallbacks();
    log.take();
    addZone("z3");

    CallbackPool copy(pool);
    copy.invokeCallbacks();
    EXPECT_EQ(log.take(), (Calls{{"zones", {{"Zone", "z3"}}}}));

    EXPECT_EQ(pass(), (Calls{{"zones", {{"Zone", "z3"}}}}));
    copy.invokeCallbacks();
    EXPECT_EQ(log.take(), Calls{});
}

// The pass runs the agents as they stood when it began. The new agent must
// not run in that pass, nor may the pass walk storage the addition moved
// (the bystander after the adder is reached through it).
TEST_F(CallbackPoolPassTest, AgentAddedByACallbackRunsFromTheNextPass) {
    const auto addLateAgentOnce = testing_support::once([&] { pool.addCallback("late", log.agent("late", {"Zone"})); });
    pool.addCallback("adder", log.actingAgent("adder", addLateAgentOnce, {"Zone"}));
    pool.addCallback("bystander", log.agent("bystander", {"Zone"}));
    addZone("z2");

    EXPECT_EQ(pass(), (Calls{{"adder", {{"Zone", "z2"}}}, {"bystander", {{"Zone", "z2"}}}}));
    EXPECT_EQ(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), (Names{"adder", "bystander", "late"}));

    addZone("z3");
    EXPECT_EQ(pass(),
              (Calls{{"adder", {{"Zone", "z3"}}}, {"bystander", {{"Zone", "z3"}}}, {"late", {{"Zone", "z3"}}}}));
}

// Both agents are held by the pool alone, so the clear would destroy them
// in the middle of the pass unless the pass keeps them.
TEST_F(CallbackPoolPassTest, ClearByACallbackStillRunsTheRestOfThePass) {
    pool.addCallbackPtr("clearer", new CallbackAgent(log.actingCallback("clearer", [&] { pool.clear(); }), {"Zone"}, {},
                                                     testing_support::everyKind, false));
    pool.addCallbackPtr("after",
                        new CallbackAgent(log.callback("after"), {"Zone"}, {}, testing_support::everyKind, false));
    addZone("z2");

    EXPECT_EQ(pass(), (Calls{{"clearer", {{"Zone", "z2"}}}, {"after", {{"Zone", "z2"}}}}));
    EXPECT_EQ(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), Names{});

    addZone("z3");
    EXPECT_EQ(pass(), Calls{});
}

TEST_F(CallbackPoolPassTest, ResetCheckpointByACallbackIsOverriddenByThePass) {
    pool.addCallback("resetter", log.actingAgent("resetter", [&] { pool.resetCheckpoint(); }, {"Zone"}));
    addZone("z2");

    EXPECT_EQ(pass(), (Calls{{"resetter", {{"Zone", "z2"}}}}));
    EXPECT_EQ(pass(), Calls{});
}

// Changing which parameter a reference names changes the value: the agents
// watching that parameter fire.
TEST_F(CallbackPoolPassTest, ReferenceToAnotherParameterFiresTheWatchersOfThatParameter) {
    const ObjectPath zone("Zone:z1");
    appendState(states,
                [&](ModelEditor& editor) { editor.setParameter(zone, "Height", RealParameter(Reference{"Area"})); });
    pool.invokeCallbacks();
    pool.addCallback("heights", log.agent("heights", {}, {"Zone/Height"}, CallbackAgent::Changed));

    appendState(states,
                [&](ModelEditor& editor) { editor.setParameter(zone, "Height", RealParameter(Reference{"Width"})); });
    EXPECT_EQ(pass(), (Calls{{"heights", {{"Zone", "z1"}}}}));
}

// The host's callback rebuilds the registry: it clears the pool and adds
// three fresh agents, twice in the pass (the edit adds two zones). The
// promoter then makes the target deliver expression contexts: the target,
// last in the order the pass began with, still runs in that pass.
TEST_F(CallbackPoolPassTest, SecondClearByACallbackKeepsTheOrderThePassBeganWith) {
    const auto target = log.agent("target", {"Roof"});
    target->replaceAffectedExprParams({ParameterPath("Zone:z1/Area")});
    target->unsetPending();
    const auto rebuildRegistry = [&] {
        pool.clear();
        for (const std::string& name : Names{"fresh1", "fresh2", "fresh3"}) {
            pool.addCallback(name, log.agent(name, {"Roof"}));
        }
    };
    pool.addCallback("rebuilder", log.actingAgent("rebuilder", rebuildRegistry, {"Zone"}));
    pool.addCallback("promoter", log.actingAgent("promoter", [&] { target->setPending(); }, {"Zone"}));
    pool.addCallback("target", target);
    appendState(states,
                [](ModelEditor& editor) { editor.addObject(ObjectPath("Zone:z2")).addObject(ObjectPath("Zone:z3")); });

    EXPECT_EQ(pass(), (Calls{{"rebuilder", {{"Zone", "z2"}}},
                             {"rebuilder", {{"Zone", "z3"}}},
                             {"promoter", {{"Zone", "z2"}}},
                             {"promoter", {{"Zone", "z3"}}},
                             {"target", {{"Zone", "z1"}}}}));
}

// After a clear, the callback adds an agent and then gives it expression
// parameters; it stands where the bystander stood in the order the pass
// walks. The pass runs the agents as they stood when it began, so the new
// agent runs from the next pass.
TEST_F(CallbackPoolPassTest, AgentAddedWithExpressionParametersAfterAClearRunsFromTheNextPass) {
    const auto reRegister = [&] {
        pool.clear();
        pool.addCallback("plain", log.agent("plain", {"Roof"}));
        const auto late = log.agent("late", {"Roof"});
        pool.addCallback("late", late);
        late->replaceAffectedExprParams({ParameterPath("Zone:z1/Area")});
    };
    pool.addCallback("clearer", log.actingAgent("clearer", reRegister, {"Zone"}));
    pool.addCallback("bystander", log.agent("bystander", {"Roof"}));
    addZone("z2");

    EXPECT_EQ(pass(), (Calls{{"clearer", {{"Zone", "z2"}}}}));

    addZone("z3");
    EXPECT_EQ(pass(), (Calls{{"late", {{"Zone", "z1"}}}}));
}

// A parameter watch finds a changed name that a record met before, also
// with as many distinct names as a change record finds by a scan.
TEST_F(CallbackPoolPassTest, ParameterWatchSeesALaterObjectAfterSixteenChangedNames) {
    const auto [left, right] = testing_support::sixteenChangedNamesThenOneAgain();
    states.push_back(left);
    pool.invokeCallbacks();
    pool.addCallback("p03 of walls", log.agent("p03 of walls", {}, {"Zone/Wall/p03"}));
    states.push_back(right);
    EXPECT_EQ(pass(), (Calls{{"p03 of walls", {{"Zone", "z1"}, {"Wall", "w1"}}}}));
}

} // namespace
