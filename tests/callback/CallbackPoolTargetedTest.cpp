/*
 * Drives a callback pool by handing it explicit object and parameter paths, then compares the
 * agent calls that result with an expected list. Agents made from a shared log record their label
 * and the context they were run with, so one list shows which agents ran, for which path and in
 * what order. The earlier tests settle which watched paths a given path selects; the later ones
 * cover ordering, rejected text, the change-driven pass, and callbacks that alter the pool or the
 * caller's paths during a run.
 */
#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/RecordingAgents.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::appendState;
using testing_support::Call;
using testing_support::CallLog;

using Calls = std::vector<Call>;
using Names = std::vector<std::string>;
using Texts = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so a test starts with no callbacks registered and
// no calls logged.
class CallbackPoolTargetedTest : public ::testing::Test {
protected:
    // Runs the text overload and returns the calls it made.
    Calls invokeFor(const Texts& objectPaths, const Texts& parameterPaths) {
        // Taking the log also empties it, which is what lets a loop of cases share one pool and
        // still compare each case with its own calls alone.
        pool.invokeCallbacksFor(objectPaths, parameterPaths);
        return log.take();
    }

    // Members are initialised in declaration order, so the states must stay above the pool built
    // from them. The pool goes on seeing states appended here later.
    StateList states{ModelTree()};
    CallLog log;
    CallbackPool pool{states};
};

// One given path, object or parameter, and the calls it brings about.
struct PathCase {
    std::string name;
    Texts objectPaths;
    Texts parameterPaths;
    // Each call is the agent's label followed by its context as type and name pairs, outermost
    // first. An empty list means no agent ran, whereas {{"ab", {}}} means one run with an empty
    // context.
    Calls expected;
};

TEST_F(CallbackPoolTargetedTest, NoPathsRunNoAgent) {
    pool.addCallback("objects", log.agent("objects", {"A/B"}));
    pool.addCallback("parameters", log.agent("parameters", {}, {"A/B/p"}));
    // Watches the root, whose path text is empty, so this agent would run if an empty list were
    // mistaken for a list holding the root path.
    pool.addCallback("root", log.agent("root", {""}, {"p"}));

    // The argument types are spelled out because a bare {} for both would not say which overload
    // is meant; both are checked.
    pool.invokeCallbacksFor(Texts{}, Texts{});
    pool.invokeCallbacksFor(std::vector<ObjectPath>{}, std::vector<ParameterPath>{});

    EXPECT_EQ(log.take(), Calls{});
}

// The names of the watched path, "_all_" included, play no part.
TEST_F(CallbackPoolTargetedTest, ObjectPathSelectsAgentsWatchingItsTypeSequence) {
    pool.addCallback("ab", log.agent("ab", {"A:a1/B:_all_"}));

    // The whole sequence of types has to be equal: A, B matches, while a prefix, an extension or a
    // suffix of it does not. "A/B" matches by type too, but names no object, so its context is
    // empty.
    const std::vector<PathCase> cases = {
        {"other names", {"A:x/B:y"}, {}, {{"ab", {{"A", "x"}, {"B", "y"}}}}},
        {"leading slash", {"/A:x/B:y"}, {}, {{"ab", {{"A", "x"}, {"B", "y"}}}}},
        {"no names", {"A/B"}, {}, {{"ab", {}}}},
        {"the name _all_", {"A:a1/B:_all_"}, {}, {{"ab", {{"A", "a1"}, {"B", "_all_"}}}}},
        {"a shorter path", {"A:x"}, {}, {}},
        {"a longer path", {"A:x/B:y/C:z"}, {}, {}},
        {"the same last type alone", {"B:y"}, {}, {}},
        {"another first type", {"X:x/B:y"}, {}, {}},
        {"a first type in another letter case", {"a:x/B:y"}, {}, {}},
        {"the root", {""}, {}, {}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(invokeFor(c.objectPaths, c.parameterPaths), c.expected);
    }
}

TEST_F(CallbackPoolTargetedTest, ParameterWatcherRunsForItsObjectsAndItsParameter) {
    // Watching p of A/B also makes the agent run for the owning object. Either way the context is
    // the owner's, A:a and B:b, without the parameter.
    pool.addCallback("p", log.agent("p", {}, {"A/B/p"}));

    const std::vector<PathCase> cases = {
        {"object of the owner's types", {"A:a/B:b"}, {}, {{"p", {{"A", "a"}, {"B", "b"}}}}},
        {"object of the owner's parent type", {"A:a"}, {}, {}},
        {"the parameter", {}, {"A:a/B:b/p"}, {{"p", {{"A", "a"}, {"B", "b"}}}}},
        {"the parameter, leading slash", {}, {"/A:a/B:b/p"}, {{"p", {{"A", "a"}, {"B", "b"}}}}},
        {"another parameter of the owner", {}, {"A:a/B:b/q"}, {}},
        {"the name in another letter case", {}, {"A:a/B:b/P"}, {}},
        {"the parameter of the owner's parent type", {}, {"A:a/p"}, {}},
        {"the parameter of the owner type alone", {}, {"B:b/p"}, {}},
        {"the parameter one level deeper", {}, {"A:a/B:b/C:c/p"}, {}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(invokeFor(c.objectPaths, c.parameterPaths), c.expected);
    }
}

TEST_F(CallbackPoolTargetedTest, ParameterPathSelectsOnlyAgentsWithThatParameterTypePath) {
    // The reverse does not hold: an agent that watches only the owner object is not run for a path
    // to one of its parameters.
    pool.addCallback("owner", log.agent("owner", {"A/B"}));
    pool.addCallback("otherOwnerPath", log.agent("otherOwnerPath", {}, {"X/B/p"}));
    pool.addCallback("parameter", log.agent("parameter", {}, {"A/B/p"}));
    pool.addCallback("otherParameter", log.agent("otherParameter", {}, {"A/B/q"}));

    EXPECT_EQ(invokeFor({}, {"A:a/B:b/p"}), (Calls{{"parameter", {{"A", "a"}, {"B", "b"}}}}));
}

// The type path of a parameter below the root is its name alone; the agent
// that watches it also watches the root object.
TEST_F(CallbackPoolTargetedTest, ParameterBelowTheRootSelectsAgentsWatchingItByName) {
    pool.addCallback("rootArea", log.agent("rootArea", {}, {"Area"}));
    pool.addCallback("zoneArea", log.agent("zoneArea", {}, {"Zone/Area"}));

    const std::vector<PathCase> cases = {
        {"the parameter", {}, {"Area"}, {{"rootArea", {}}}},
        {"the parameter, leading slash", {}, {"/Area"}, {{"rootArea", {}}}},
        {"the parameter of a zone", {}, {"Zone:z/Area"}, {{"zoneArea", {{"Zone", "z"}}}}},
        {"another parameter", {}, {"Height"}, {}},
        {"the root", {"/"}, {}, {{"rootArea", {}}}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(invokeFor(c.objectPaths, c.parameterPaths), c.expected);
    }
}

TEST_F(CallbackPoolTargetedTest, AgentsOfOnePathRunInAscendingNameOrder) {
    // Added as b, a, Z but run as Z, a, b: names are compared case-sensitively, with capitals
    // first, and the order of adding has no effect.
    pool.addCallback("b", log.agent("b", {"A"}));
    pool.addCallback("a", log.agent("a", {"A"}));
    pool.addCallback("Z", log.agent("Z", {"A"}));

    EXPECT_EQ(invokeFor({"A:x"}, {}), (Calls{{"Z", {{"A", "x"}}}, {"a", {{"A", "x"}}}, {"b", {{"A", "x"}}}}));
}

// Two equal watched type paths still make one selection per given path.
TEST_F(CallbackPoolTargetedTest, AgentRunsOncePerMatchingPathInPathOrder) {
    pool.addCallback("ab", log.agent("ab", {"A/B", "A:a1/B"}));

    // Given paths are neither sorted nor merged: A:2/B:2 is listed twice and runs twice, around
    // A:1/B:1, and C:1 selects nothing.
    EXPECT_EQ(
        invokeFor({"A:2/B:2", "C:1", "A:1/B:1", "A:2/B:2"}, {}),
        (Calls{{"ab", {{"A", "2"}, {"B", "2"}}}, {"ab", {{"A", "1"}, {"B", "1"}}}, {"ab", {{"A", "2"}, {"B", "2"}}}}));
}

TEST_F(CallbackPoolTargetedTest, AgentUnderTwoNamesRunsTwicePerPath) {
    const auto twice = log.agent("twice", {"A"});
    pool.addCallback("one", twice);
    pool.addCallback("two", twice);
    pool.addCallback("other", log.agent("other", {"A"}));

    // Pool names set the order: one, other, two. The log shows the agent's own label, hence
    // "twice" on both sides of "other".
    EXPECT_EQ(invokeFor({"A:x"}, {}),
              (Calls{{"twice", {{"A", "x"}}}, {"other", {{"A", "x"}}}, {"twice", {{"A", "x"}}}}));
}

TEST_F(CallbackPoolTargetedTest, AgentWhoseNameWasReusedIsNotRun) {
    pool.addCallback("name", log.agent("replaced", {"A"}));
    pool.addCallback("name", log.agent("current", {"A"}));

    EXPECT_EQ(invokeFor({"A:x"}, {}), (Calls{{"current", {{"A", "x"}}}}));
}

TEST_F(CallbackPoolTargetedTest, ObjectPathsRunBeforeParameterPaths) {
    pool.addCallback("p", log.agent("p", {}, {"A/p"}));

    // The object names differ in every path, so each recorded context tells which path caused the
    // call.
    pool.invokeCallbacksFor(Texts{"A:object1", "A:object2"}, Texts{"A:parameter1/p", "A:parameter2/p"});
    pool.invokeCallbacksFor(std::vector<ObjectPath>{ObjectPath("A:object3")},
                            std::vector<ParameterPath>{ParameterPath("A:parameter3/p")});

    EXPECT_EQ(log.take(), (Calls{{"p", {{"A", "object1"}}},
                                 {"p", {{"A", "object2"}}},
                                 {"p", {{"A", "parameter1"}}},
                                 {"p", {{"A", "parameter2"}}},
                                 {"p", {{"A", "object3"}}},
                                 {"p", {{"A", "parameter3"}}}}));
}

// Every text is converted first: the valid object path given before the bad
// parameter text would otherwise already have run the agent.
TEST_F(CallbackPoolTargetedTest, BadParameterTextThrowsBeforeAnyAgentRuns) {
    pool.addCallback("a", log.agent("a", {"A"}, {"A/p"}));

    // The first two texts name no parameter, the third ends in an empty name, and the fourth gives
    // its last element a name as an object would have.
    for (const std::string& bad : Texts{"", "/", "A:x/", "A:x/p:q"}) {
        SCOPED_TRACE("parameter text \"" + bad + "\"");
        EXPECT_THROW(pool.invokeCallbacksFor(Texts{"A:x"}, Texts{"A:x/p", bad}), std::invalid_argument);
        EXPECT_EQ(log.take(), Calls{});
    }
}

TEST_F(CallbackPoolTargetedTest, NextChangeDrivenPassIsUnaffected) {
    pool.addCallback("zones", log.agent("zones", {"Zone"}, {"Zone/Area"}));
    appendState(states, [](ModelEditor& editor) { editor.addObject(ObjectPath("Zone:z1")); });

    // The model holds no z9, yet the agent runs for it: paths are matched by type, not looked up
    // in the model.
    EXPECT_EQ(invokeFor({"Zone:z1", "Zone:z9"}, {"Zone:z1/Area"}),
              (Calls{{"zones", {{"Zone", "z1"}}}, {"zones", {{"Zone", "z9"}}}, {"zones", {{"Zone", "z1"}}}}));
    // The targeted run leaves the callback counted as new, and the pass below still reports z1
    // exactly once.
    EXPECT_EQ(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), Names{"zones"});

    pool.invokeCallbacks();
    EXPECT_EQ(log.take(), (Calls{{"zones", {{"Zone", "z1"}}}}));
}

// The agents of one path are selected before the first runs; the pool as a
// callback left it selects for the next path.
TEST_F(CallbackPoolTargetedTest, CallbackChangingThePoolAffectsOnlyLaterPaths) {
    const auto addAgentBOnce = testing_support::once([&] { pool.addCallback("b", log.agent("b", {"A"})); });
    pool.addCallback("a", log.actingAgent("a", addAgentBOnce, {"A"}));
    // For A:1 only a is registered at selection time; b, added during that run, first takes part
    // for A:2.
    EXPECT_EQ(invokeFor({"A:1", "A:2"}, {}), (Calls{{"a", {{"A", "1"}}}, {"a", {{"A", "2"}}}, {"b", {{"A", "2"}}}}));

    // Held by the pool alone, both agents would die mid-run without the selection.
    pool.clear();
    pool.addCallbackPtr("c", new CallbackAgent(log.actingCallback("c", [&] { pool.clear(); }), {"A"}, {},
                                               testing_support::everyKind, false));
    pool.addCallbackPtr("d", new CallbackAgent(log.callback("d"), {"A"}, {}, testing_support::everyKind, false));
    // c empties the pool, but d was already selected for A:1 and still runs. A:2 then finds no
    // agents.
    EXPECT_EQ(invokeFor({"A:1", "A:2"}, {}), (Calls{{"c", {{"A", "1"}}}, {"d", {{"A", "1"}}}}));
}

// The run works on its own copy of the paths: a callback that grows the
// caller's vector (a host's list of dirty objects) runs over the paths given.
TEST_F(CallbackPoolTargetedTest, CallbacksMayChangeTheVectorOfPathsGiven) {
    std::vector<ObjectPath> dirty{ObjectPath("/Zone:z1/Wall:w1"), ObjectPath("/Zone:z1/Wall:w2")};
    pool.addCallback("marks", log.actingAgent("marks",
                                              [&dirty] {
                                                  // Growing from 2 to 66 elements forces a
                                                  // reallocation in practice, so a reference kept into
                                                  // this vector would dangle.
                                                  for (int i = 0; i < 64; ++i) {
                                                      dirty.push_back(ObjectPath("/Zone:z1/Wall:w3"));
                                                  }
                                              },
                                              {"Zone/Wall"}));
    // Sorts after "marks", so it runs for the same path once the vector has already grown.
    pool.addCallback("second", log.agent("second", {"Zone/Wall"}));

    pool.invokeCallbacksFor(dirty, {});

    const Context w1{{"Zone", "z1"}, {"Wall", "w1"}};
    const Context w2{{"Zone", "z1"}, {"Wall", "w2"}};
    EXPECT_EQ(log.take(), (Calls{{"marks", w1}, {"second", w1}, {"marks", w2}, {"second", w2}}));
    // "marks" ran once for each of the two given paths, adding 64 each time: 2 + 128 = 130.
    EXPECT_EQ(dirty.size(), 2U + 2U * 64U);
}

} // namespace
