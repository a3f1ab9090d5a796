/*
 * Checks what a CallbackAgent derives from its texts when it is built, how it treats the "_all_"
 * ending, its pending flag and its copies, and which arguments it refuses. Derived paths are
 * compared as plain lists of type names through typesOf. The flag and the stored expression
 * parameters cannot be read directly here, so expressionCallsOf runs the agent and shows them by
 * the contexts that arrive.
 */
#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/FakeModelChange.h"
#include "support/FakeModelData.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::expectThrowsWithMessage;
using testing_support::FakeModelChange;
using testing_support::FakeModelData;
using testing_support::recordingCallback;
using testing_support::Sink;

using Types = std::vector<std::string>;

// Turns type paths into nested lists of strings that can be compared with literals. A path of size
// zero becomes an empty list and is not dropped, so the positions still match.
std::vector<Types> typesOf(const std::vector<TypePath>& paths) {
    std::vector<Types> result;
    for (const TypePath& path : paths) {
        Types types;
        for (std::size_t i = 0; i < path.size(); ++i) {
            types.push_back(path.type(i));
        }
        result.push_back(types);
    }
    return result;
}

// A parameter path counts twice: "/A:a/B:b/p" gives the parameter type path A, B, p and, for its
// owner, the object type path A, B. The aspect then holds the last type of each object type path,
// as a set.
TEST(CallbackAgentTest, DerivesTypePathsAndAspectFromItsTexts) {
    struct Case {
        std::string name;
        std::vector<std::string> objectPaths;
        std::vector<std::string> parameterPaths;
        std::vector<Types> objectTypePaths;
        std::vector<Types> parameterTypePaths;
        std::set<std::string> aspectTypes;
    };
    // Repeated texts stay in the path lists, but the aspect merges them: X/B and Q/B, given twice
    // each, make four object type paths and the single type B. An empty path contributes the empty
    // type.
    const std::vector<Case> cases = {
        {"both lists empty", {}, {}, {}, {}, {}},
        {"names do not change the type path",
         {"A:a1/B:_all_", "A:a1/B:b7", "A/B"},
         {},
         {{"A", "B"}, {"A", "B"}, {"A", "B"}},
         {},
         {"B"}},
        {"object paths first, then parents of parameter paths, each in the given order",
         {"Z", "Y:y"},
         {"/A:a/B:b/p", "C/q"},
         {{"Z"}, {"Y"}, {"A", "B"}, {"C"}},
         {{"A", "B", "p"}, {"C", "q"}},
         {"B", "C", "Y", "Z"}},
        {"equal texts are not de-duplicated",
         {"X/B", "X/B"},
         {"Q/B/p", "Q/B/p"},
         {{"X", "B"}, {"X", "B"}, {"Q", "B"}, {"Q", "B"}},
         {{"Q", "B", "p"}, {"Q", "B", "p"}},
         {"B"}},
        {"root path and parameter below the root give empty types", {""}, {"p"}, {{}, {}}, {{"p"}}, {""}},
        {"_all_ as a type is an aspect type", {"A:a1/_all_"}, {}, {{"A", "_all_"}}, {}, {"_all_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function just has to be non-null; the agent is not executed here.
        const CallbackAgent agent(StateCallback{&TestCallback, nullptr}, c.objectPaths, c.parameterPaths,
                                  CallbackAgent::Changed, false);
        EXPECT_EQ(typesOf(agent.objectTypePaths()), c.objectTypePaths);
        EXPECT_EQ(typesOf(agent.callbackAspect().objectTypePaths), c.objectTypePaths);
        EXPECT_EQ(typesOf(agent.parameterTypePaths()), c.parameterTypePaths);
        EXPECT_EQ(agent.aspect().types(), c.aspectTypes);
        EXPECT_FALSE(agent.aspect().allTypes());
    }
}

// Only a last object name of exactly "_all_" expands a reported object to its
// siblings of the same type; the model data is walked only then.
TEST(CallbackAgentTest, OnlyTheExactLastNameAllMakesAnAllPath) {
    struct Case {
        std::string watched;
        std::vector<Context> expected;
        std::vector<std::string> walked;
    };
    // In the expanded case the siblings come from the parent of the reported object, /A:a1, even
    // when the watched path names the parent X:x.
    const std::vector<Context> expanded = {{{"A", "a1"}, {"B", "b1"}}, {{"A", "a1"}, {"B", "b2"}}};
    const std::vector<Context> reportedOnly = {{{"A", "a1"}, {"B", "b1"}}};
    // The comparison is exact in case, length and blanks, and looks at the last name alone. In
    // "A:a1/_all_" the word is a type without a name, so _all_:x is delivered as reported and its
    // sibling _all_:y is not.
    const std::vector<Case> cases = {
        {"A:a1/B:_all_", expanded, {"/A:a1"}},
        {"/X:x/B:_all_", expanded, {"/A:a1"}},
        {"A:a1/B:_ALL_", reportedOnly, {}},
        {"A:a1/B:_All_", reportedOnly, {}},
        {"A:a1/B:_all", reportedOnly, {}},
        {"A:a1/B:all_", reportedOnly, {}},
        {"A:a1/B:_all__", reportedOnly, {}},
        {"A:a1/B:_all_ ", reportedOnly, {}},
        {"A:a1/B: _all_", reportedOnly, {}},
        {"A:_all_/B:b7", reportedOnly, {}},
        {"A:a1/_all_", {{{"A", "a1"}, {"_all_", "x"}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("watched \"" + c.watched + "\"");
        FakeModelChange change;
        // Both types are reported in all cases; the watched type selects one of them.
        change.changed["B"] = {ObjectPath("/A:a1/B:b1")};
        change.changed["_all_"] = {ObjectPath("/A:a1/_all_:x")};
        FakeModelData data;
        for (const char* child : {"/A:a1/B:b1", "/A:a1/B:b2", "/A:a1/_all_:x", "/A:a1/_all_:y"}) {
            data.addChild(child);
        }
        std::vector<testing_support::Call> calls;
        Sink sink{"agent", &calls};
        CallbackAgent agent(recordingCallback(sink), {c.watched}, {}, CallbackAgent::Changed, false);
        agent.execute(data, change);
        EXPECT_EQ(contextsOf(calls), c.expected);
        EXPECT_EQ(data.asked, c.walked);
    }
}

// Runs agent over a change that does not concern it, so only the contexts of
// its affected expression parameters can arrive.
std::vector<Context> expressionCallsOf(CallbackAgent& agent, std::vector<testing_support::Call>& calls) {
    // Clearing first means that the result covers this one execution, even when several agents
    // record into the same vector.
    calls.clear();
    FakeModelChange change;
    change.emptyForFixed = true;
    change.emptyForAnswer = true;
    agent.execute(FakeModelData(), change);
    return contextsOf(calls);
}

// Unsetting the flag holds the expression contexts back but does not drop the list: z1 returns
// after setPending without being registered again.
TEST(CallbackAgentTest, NewAgentIsPendingUntilUnset) {
    std::vector<testing_support::Call> calls;
    Sink sink{"agent", &calls};
    CallbackAgent agent(recordingCallback(sink), {"Zone"}, {}, CallbackAgent::Changed, false);
    agent.replaceAffectedExprParams({ParameterPath("/Zone:z1/Area")});
    const std::vector<Context> pending = {{{"Zone", "z1"}}};

    EXPECT_EQ(expressionCallsOf(agent, calls), pending);
    agent.unsetPending();
    EXPECT_EQ(expressionCallsOf(agent, calls), std::vector<Context>());
    agent.setPending();
    EXPECT_EQ(expressionCallsOf(agent, calls), pending);
}

// The copy takes over both the unset flag and the list with z1. After that the two go separate
// ways: the copy's setPending does not reach the source, and z2 in the source does not reach the
// copy.
TEST(CallbackAgentTest, CopyKeepsFlagAndExpressionParametersAndIsIndependent) {
    std::vector<testing_support::Call> calls;
    Sink sink{"agent", &calls};
    CallbackAgent source(recordingCallback(sink), {"Zone"}, {}, CallbackAgent::Changed, false);
    source.replaceAffectedExprParams({ParameterPath("/Zone:z1/Area")});
    source.unsetPending();

    CallbackAgent copy(source);
    EXPECT_EQ(expressionCallsOf(copy, calls), std::vector<Context>());

    copy.setPending();
    source.replaceAffectedExprParams({ParameterPath("/Zone:z2/Area")});
    EXPECT_EQ(expressionCallsOf(copy, calls), (std::vector<Context>{{{"Zone", "z1"}}}));
    // The source has a new list but stays silent, which also shows that replacing the list does
    // not set the flag.
    EXPECT_EQ(expressionCallsOf(source, calls), std::vector<Context>());

    EXPECT_EQ(typesOf(copy.objectTypePaths()), (std::vector<Types>{{"Zone"}}));
    EXPECT_EQ(copy.aspect().types(), (std::set<std::string>{"Zone"}));
}

TEST(CallbackAgentTest, RefusedParameterTextPassesOutUnchanged) {
    // A parameter path has to end in a bare, non-empty name. These texts are empty, end in a
    // slash, or give the last part a name of its own, as in Area:x.
    for (const std::string text : {"", "/", "Zone:z1/", "Zone:z1//", "Zone:z1/Area:x"}) {
        SCOPED_TRACE("parameter path \"" + text + "\"");
        expectThrowsWithMessage<std::invalid_argument>(
            [&] {
                // The valid path in front shows that a later entry of the list is checked too, and
                // that the message quotes the entry at fault.
                const CallbackAgent agent(StateCallback{&TestCallback, nullptr}, {"Zone"}, {"Zone/Area", text},
                                          CallbackAgent::Changed, false);
            },
            testing::HasSubstr("\"" + text + "\""));
    }
}

TEST(CallbackAgentTest, NullFunctionIsRefused) {
    // A valid user pointer does not make up for the missing function.
    int userData = 0;
    EXPECT_THROW(CallbackAgent(StateCallback{nullptr, &userData}, {"Zone"}, {}, CallbackAgent::Changed, false),
                 std::invalid_argument);
}

} // namespace
