/*
 * Drives a CallbackAgent through execute and executeForPath and compares the contexts that reach
 * the host function, in order of arrival. A fake change supplies the reported objects, the agent
 * turns their paths into contexts, and the recording callback appends each call to a vector that
 * contexts() reads back. That vector keeps growing during a test, so loops and later steps clear
 * it before they run an agent again. Where the host function has to act in the middle of a
 * delivery, by throwing or by changing its own agent, Host takes the place of the recorder.
 */
#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/FakeModelChange.h"
#include "support/FakeModelData.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::Call;
using testing_support::FakeModelChange;
using testing_support::FakeModelData;
using testing_support::recordingCallback;
using testing_support::Sink;

using Contexts = std::vector<Context>;

// Googletest builds a new fixture for each test, so recorded calls do not carry over from one test
// to the next. They do carry over between the cases that one test loops over.
class CallbackAgentExecutionTest : public ::testing::Test {
protected:
    // Watches no parameter paths and leaves the scan of changed parameters off, so the contexts
    // come from reported objects, from affected expression parameters or from executeForPath.
    CallbackAgent makeAgent(const std::vector<std::string>& objectPaths, CallbackAgent::CallbackSpec spec) {
        return CallbackAgent(recordingCallback(sink), objectPaths, {}, spec, false);
    }

    // Keeps the arrival order and any repeats, so comparing the result with a Contexts value
    // checks the order and number of calls as well as their content.
    Contexts contexts() const { return contextsOf(calls); }

    std::vector<Call> calls;
    // Holds the address of calls, so both members have to outlive the last run of an agent built
    // on this sink.
    Sink sink{"agent", &calls};
};

// A change that concerns the agent or not, whatever objects it reports.
FakeModelChange changeThatMatches(bool matches) {
    FakeModelChange change;
    change.emptyForFixed = true;
    // emptyFor asks whether the change has nothing for the given types, so a match is the answer
    // false.
    change.emptyForAnswer = !matches;
    return change;
}

// A context is built by walking the path from the root: a named segment sets the entry of its type
// and an unnamed one adds nothing. For "/A:a1/B/C:c1/A:a2" the entry A is first a1 and then a2, B
// is left out, and C is c1.
TEST_F(CallbackAgentExecutionTest, ContextMapsEachTypeToItsDeepestNonEmptyName) {
    struct Case {
        std::string path;
        Context expected;
    };
    // The edge cases: a path without any name still leads to one call, with an empty context; an
    // empty type is a key like any other; "_all_" is an ordinary name here; and just the first
    // colon splits type from name, so "A:a:b" is type A with the name "a:b".
    const std::vector<Case> cases = {
        {"/A:a1/B/C:c1/A:a2", {{"A", "a2"}, {"C", "c1"}}},
        {"/Zone:z1/Wall:w1", {{"Wall", "w1"}, {"Zone", "z1"}}},
        {"", {}},
        {"/A/B", {}},
        {"/:x/B:b", {{"", "x"}, {"B", "b"}}},
        {"/Zone:_all_", {{"Zone", "_all_"}}},
        {"/A:a:b", {{"A", "a:b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\"");
        calls.clear();
        // The watched type occurs in none of the paths, which shows that executeForPath does not
        // filter by what the agent watches.
        CallbackAgent agent = makeAgent({"Other"}, CallbackAgent::Changed);
        agent.executeForPath(ObjectPath(c.path));
        EXPECT_EQ(contexts(), Contexts{c.expected});
    }
}

// Maps compare entry by entry, and a map that is a prefix of another comes first. So {A:x}
// precedes {A:x, B:y}, and both precede {A:y}, although B is watched before A and {A:y} comes from
// an expression parameter.
TEST_F(CallbackAgentExecutionTest, CallsArriveInAscendingContextOrderNotInDiscoveryOrder) {
    FakeModelChange change;
    change.changed["B"] = {ObjectPath("/A:x/B:y")};
    change.changed["A"] = {ObjectPath("/A:x")};
    CallbackAgent agent = makeAgent({"A/B", "A"}, CallbackAgent::Changed);
    // A new agent is pending, so this parameter's owner /A:y joins the delivery without a call to
    // setPending.
    agent.replaceAffectedExprParams({ParameterPath("/A:y/p")});
    agent.execute(FakeModelData(), change);
    EXPECT_EQ(contexts(), (Contexts{
                              {{"A", "x"}},
                              {{"A", "x"}, {"B", "y"}},
                              {{"A", "y"}},
                          }));
}

// Five sources lead to one context. The unnamed B adds no entry, the deeper A:a replaces A:old,
// and the parameters p and q have the same owner, so what counts for uniqueness is the finished
// map and not the path.
TEST_F(CallbackAgentExecutionTest, EqualContextsAreDeliveredOnce) {
    FakeModelChange change;
    change.changed["C"] = {ObjectPath("/A:a/C:c"), ObjectPath("/A:a/B/C:c"), ObjectPath("/A:old/A:a/C:c")};
    CallbackAgent agent = makeAgent({"C"}, CallbackAgent::Changed);
    agent.replaceAffectedExprParams({ParameterPath("/A:a/C:c/p"), ParameterPath("/A:a/C:c/q")});
    agent.execute(FakeModelData(), change);
    EXPECT_EQ(contexts(), (Contexts{{{"A", "a"}, {"C", "c"}}}));
}

// The two inputs work independently: the pending flag admits the contexts of the expression
// parameters, and a matching change admits those of the reported objects.
TEST_F(CallbackAgentExecutionTest, PendingFlagAndMatchDecideWhichContextsArrive) {
    const Context expression = {{"Zone", "z1"}};
    // "Wall" sorts before "Zone", so this context arrives ahead of the expression's when both are
    // delivered.
    const Context changed = {{"Wall", "w1"}, {"Zone", "z2"}};
    struct Case {
        bool pending;
        bool matches;
        std::vector<std::string> asked;
        Contexts expected;
    };
    // emptyFor is asked in all four cases, even when pending contexts will be delivered anyway.
    // The query for changed objects follows just when the change matches.
    const std::vector<Case> cases = {
        {true, true, {"emptyFor", "changedObjects Wall"}, {changed, expression}},
        {true, false, {"emptyFor"}, {expression}},
        {false, true, {"emptyFor", "changedObjects Wall"}, {changed}},
        {false, false, {"emptyFor"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pending ? "pending" : "not pending") +
                     (c.matches ? ", matching" : ", not matching"));
        calls.clear();
        FakeModelChange change = changeThatMatches(c.matches);
        change.changed["Wall"] = {ObjectPath("/Zone:z2/Wall:w1")};
        CallbackAgent agent = makeAgent({"Zone/Wall"}, CallbackAgent::Changed);
        agent.replaceAffectedExprParams({ParameterPath("/Zone:z1/Area")});
        // The agent starts out pending, so the pending cases need no call here.
        if (!c.pending) {
            agent.unsetPending();
        }
        agent.execute(FakeModelData(), change);
        EXPECT_EQ(change.asked, c.asked);
        EXPECT_EQ(contexts(), c.expected);
    }
}

TEST_F(CallbackAgentExecutionTest, ReplacingExpressionParametersDropsTheOldListAsAWhole) {
    // Concerns nothing the agent watches, so every context seen below comes from the expression
    // parameters.
    const FakeModelChange change = changeThatMatches(false);
    CallbackAgent agent = makeAgent({"Zone"}, CallbackAgent::Changed);
    const std::vector<ParameterPath> first = {ParameterPath("/Zone:z1/Area"), ParameterPath("/Zone:z2/Area")};

    agent.replaceAffectedExprParams(first);
    // Setting the same list again does not double the calls: z1 and z2 still arrive once each.
    agent.replaceAffectedExprParams(first);
    agent.execute(FakeModelData(), change);
    EXPECT_EQ(contexts(), (Contexts{{{"Zone", "z1"}}, {{"Zone", "z2"}}}));

    calls.clear();
    agent.replaceAffectedExprParams({ParameterPath("/Zone:z3/Area")});
    // No setPending is needed in between, since an execution leaves the pending flag as it was.
    // With z1 and z2 gone from the list, z3 alone arrives.
    agent.execute(FakeModelData(), change);
    EXPECT_EQ(contexts(), (Contexts{{{"Zone", "z3"}}}));

    calls.clear();
    // An empty list is a valid replacement: the agent is still pending but has nothing to deliver.
    agent.replaceAffectedExprParams({});
    agent.execute(FakeModelData(), change);
    EXPECT_EQ(contexts(), Contexts());
}

// Neither the pending flag nor the agent's own expression parameters play a part here: /Other:o is
// registered yet does not arrive in either round.
TEST_F(CallbackAgentExecutionTest, ExecuteForPathDeliversExactlyThatOneContext) {
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "pending" : "not pending");
        calls.clear();
        CallbackAgent agent = makeAgent({"Other:o"}, CallbackAgent::Changed);
        agent.replaceAffectedExprParams({ParameterPath("/Other:o/Area")});
        if (!pending) {
            agent.unsetPending();
        }
        // A parameter path yields the context of its owner, so Area does not appear in the map.
        // The two calls add one context each, in the order they are made.
        agent.executeForPath(ParameterPath("/Zone:z1/Wall:w1/Area"));
        agent.executeForPath(ObjectPath("/Zone:_all_"));
        EXPECT_EQ(contexts(), (Contexts{{{"Wall", "w1"}, {"Zone", "z1"}}, {{"Zone", "_all_"}}}));
    }
}

// A host function that records each call and, on chosen calls, acts on its
// own agent or throws.
struct Host {
    std::vector<Context> calls;
    // Optional; while it is empty the host just records. It runs inside the agent's delivery, so
    // whatever it does to the agent happens in the middle of an execution.
    std::function<void(Host&)> onCall;

    // Being static, this converts to the plain function pointer that StateCallback takes. userData
    // has to be the address of a Host that is still alive, because it is cast back without a
    // check.
    static void call(const std::map<std::string, std::string>& context, void* userData) {
        Host& host = *static_cast<Host*>(userData);
        // Recording comes before the hook, so a hook sees calls.size() == 1 during the first call,
        // and a call that throws is still on record.
        host.calls.push_back(context);
        if (host.onCall) {
            host.onCall(host);
        }
    }
};

FakeModelChange threeChangedZones() {
    FakeModelChange change;
    // Listed out of order on purpose of the sorted delivery: the first call is for z1, not for z3.
    change.changed["Zone"] = {ObjectPath("/Zone:z3"), ObjectPath("/Zone:z1"), ObjectPath("/Zone:z2")};
    return change;
}

// An exception from the host passes out of execute and ends that delivery, so z2 and z3 are not
// called. The next execution starts from the beginning and does not resume after z1.
TEST_F(CallbackAgentExecutionTest, ThrowingFunctionStopsTheExecutionAndLeavesTheAgentAsItWas) {
    Host host;
    host.onCall = [](Host& self) {
        // True once in this test: the vector is not cleared, so the second execution begins with
        // its size going to 2 and nothing is thrown.
        if (self.calls.size() == 1) {
            throw std::runtime_error("host refuses");
        }
    };
    CallbackAgent agent(StateCallback{&Host::call, &host}, {"Zone"}, {}, CallbackAgent::Changed, false);
    const FakeModelChange change = threeChangedZones();

    EXPECT_THROW(agent.execute(FakeModelData(), change), std::runtime_error);
    EXPECT_EQ(host.calls, (Contexts{{{"Zone", "z1"}}}));

    // Expected in total: z1 from the interrupted run, then z1, z2 and z3 from the full one.
    agent.execute(FakeModelData(), change);
    EXPECT_EQ(host.calls, (Contexts{{{"Zone", "z1"}}, {{"Zone", "z1"}}, {{"Zone", "z2"}}, {{"Zone", "z3"}}}));
}

// The action runs during the first call, with the other calls of that execution still to come. The
// expected lists show that those calls go on unchanged and that the new state counts from the next
// execution.
TEST_F(CallbackAgentExecutionTest, CallbackChangingItsOwnAgentAffectsOnlyLaterExecutions) {
    // z9 sorts behind z1 to z3, so this context is still undelivered when the first call changes
    // the agent. Were the flag or the list read again during delivery, it would be lost or
    // swapped.
    const Context expression = {{"Zone", "z9"}};
    struct Case {
        std::string name;
        bool startPending;
        std::function<void(CallbackAgent&)> act;
        Contexts first;
        Contexts second;
    };
    // For example, replacing z9 by z0 inside the first call still delivers z9 at the end of that
    // run. In the second run z0 comes first, as it sorts before z1.
    const std::vector<Case> cases = {
        {"unsetPending",
         true,
         [](CallbackAgent& agent) { agent.unsetPending(); },
         {{{"Zone", "z1"}}, {{"Zone", "z2"}}, {{"Zone", "z3"}}, expression},
         {{{"Zone", "z1"}}, {{"Zone", "z2"}}, {{"Zone", "z3"}}}},
        {"setPending",
         false,
         [](CallbackAgent& agent) { agent.setPending(); },
         {{{"Zone", "z1"}}, {{"Zone", "z2"}}, {{"Zone", "z3"}}},
         {{{"Zone", "z1"}}, {{"Zone", "z2"}}, {{"Zone", "z3"}}, expression}},
        {"replaceAffectedExprParams",
         true,
         [](CallbackAgent& agent) { agent.replaceAffectedExprParams({ParameterPath("/Zone:z0/Area")}); },
         {{{"Zone", "z1"}}, {{"Zone", "z2"}}, {{"Zone", "z3"}}, expression},
         {{{"Zone", "z0"}}, {{"Zone", "z1"}}, {{"Zone", "z2"}}, {{"Zone", "z3"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        CallbackAgent agent(StateCallback{&Host::call, &host}, {"Zone"}, {}, CallbackAgent::Changed, false);
        agent.replaceAffectedExprParams({ParameterPath("/Zone:z9/Area")});
        if (!c.startPending) {
            agent.unsetPending();
        }
        // Both references stay valid, as the case and the agent outlive the two executions of this
        // round.
        host.onCall = [&c, &agent](Host& self) {
            if (self.calls.size() == 1) {
                c.act(agent);
            }
        };
        const FakeModelChange change = threeChangedZones();

        agent.execute(FakeModelData(), change);
        EXPECT_EQ(host.calls, c.first);

        host.calls.clear();
        // Without this the cleared vector would reach size 1 again and the action would run a
        // second time.
        host.onCall = nullptr;
        agent.execute(FakeModelData(), change);
        EXPECT_EQ(host.calls, c.second);
    }
}

// Keys of several types and contexts of differing lengths, names that share
// their first eight bytes or differ only past them, an embedded zero byte
// and a byte above 0x7f: the order of std::set<Context>.
TEST_F(CallbackAgentExecutionTest, CallsFollowTheOrderOfContextMapsOverEveryKindOfName) {
    // The length is given because construction from a plain literal would stop at the zero byte.
    // The 11 bytes include it.
    const std::string zero("/A:abc\0/C:c", 11);
    FakeModelChange change;
    change.changed["C"] = {
        ObjectPath("/C:c"),
        ObjectPath("/B:b/C:c"),
        ObjectPath("/A:\xff/C:c"),
        ObjectPath("/A:x/C:c"),
        ObjectPath("/A:x/C"),
        ObjectPath("/A:old/A:x/C"),
        ObjectPath("/A:abcdefghi/C:c"),
        ObjectPath("/A:abcdefghh/C:c"),
        ObjectPath("/A:abcdefgh/C:c"),
        ObjectPath(zero),
        ObjectPath("/A:abc/C:c"),
        ObjectPath("/A:abc/B:b/C:c"),
        ObjectPath("/:e/C:c"),
        ObjectPath("/A/C"),
    };
    CallbackAgent agent = makeAgent({"C"}, CallbackAgent::Changed);
    agent.unsetPending();
    agent.execute(FakeModelData(), change);
    // Fourteen paths give thirteen contexts, since /A:x/C and /A:old/A:x/C both make {A:x}. At the
    // same name abc the next key decides, so B before C, and "abc" precedes "abc" followed by a
    // zero byte because it is a prefix of it.
    EXPECT_EQ(contexts(), (Contexts{
                              {},
                              {{"", "e"}, {"C", "c"}},
                              {{"A", "abc"}, {"B", "b"}, {"C", "c"}},
                              {{"A", "abc"}, {"C", "c"}},
                              {{"A", std::string("abc\0", 4)}, {"C", "c"}},
                              {{"A", "abcdefgh"}, {"C", "c"}},
                              {{"A", "abcdefghh"}, {"C", "c"}},
                              {{"A", "abcdefghi"}, {"C", "c"}},
                              {{"A", "x"}},
                              {{"A", "x"}, {"C", "c"}},
                              {{"A", "\xff"}, {"C", "c"}},
                              {{"B", "b"}, {"C", "c"}},
                              {{"C", "c"}},
                          }));
}

// Names and types whose bytes after the first reach 0x80 and more, before,
// at and past the eighth byte: std::string compares them as unsigned bytes,
// so 0x80 and 0xff come after every ASCII byte, never before it.
TEST_F(CallbackAgentExecutionTest, BytesAboveSevenBitsAfterTheFirstOrderAsUnsignedBytes) {
    // Kept as a separate string so that a letter can follow it: in one literal, an "a" right after
    // \x80 would be read as a further hex digit.
    const std::string high = "\x80";
    FakeModelChange change;
    change.changed["C"] = {
        ObjectPath("/A:a\xff/C"),         ObjectPath("/A:a\x80/C"),
        ObjectPath("/A:a\x7f/C"),         ObjectPath("/A:ab/C"),
        ObjectPath("/A:a\x01/C"),         ObjectPath("/A:a/C"),
        ObjectPath("/A:abcdefg\x80/C"),   ObjectPath("/A:abcdefg\x01/C"),
        ObjectPath("/A:abcdefgh\x80/C"),  ObjectPath("/A:abcdefgh\x7f/C"),
        ObjectPath("/A:abcdefgh\x01/C"),  ObjectPath("/A:" + high + high + "/C"),
        ObjectPath("/A:" + high + "a/C"), ObjectPath("/A:a/T" + high + ":x/C"),
        ObjectPath("/A:a/Tb:x/C"),        ObjectPath("/A:a/T\x01:x/C"),
    };
    CallbackAgent agent = makeAgent({"C"}, CallbackAgent::Changed);
    agent.unsetPending();
    agent.execute(FakeModelData(), change);
    // The byte at the first difference decides, not the length: "abcdefgh\x80" precedes
    // "abcdefg\x80" because the eighth byte h is 0x68. With signed bytes 0x80 would count as -128
    // and move to the front.
    EXPECT_EQ(contexts(), (Contexts{
                              {{"A", "a"}},
                              {{"A", "a"}, {"T\x01", "x"}},
                              {{"A", "a"}, {"Tb", "x"}},
                              {{"A", "a"}, {"T" + high, "x"}},
                              {{"A", "a\x01"}},
                              {{"A", "ab"}},
                              {{"A", "abcdefg\x01"}},
                              {{"A", "abcdefgh\x01"}},
                              {{"A", "abcdefgh\x7f"}},
                              {{"A", "abcdefgh\x80"}},
                              {{"A", "abcdefg\x80"}},
                              {{"A", "a\x7f"}},
                              {{"A", "a\x80"}},
                              {{"A", "a\xff"}},
                              {{"A", high + "a"}},
                              {{"A", high + high}},
                          }));
}

// One delivery whose contexts hold many distinct types (past a scan's worth
// of them, and past what one byte of rank tells apart): the types meet in
// an order other than their names', deeper segments override, and paths
// that make the same context are delivered once, in std::set<Context> order.
TEST_F(CallbackAgentExecutionTest, ContextsOfManyTypesAreDeliveredOnceInMapOrder) {
    for (const std::size_t typeCount : {std::size_t{16}, std::size_t{17}, std::size_t{40}, std::size_t{300}}) {
        SCOPED_TRACE(std::to_string(typeCount) + " types");
        std::vector<std::string> types;
        for (std::size_t i = 0; i < typeCount; ++i) {
            // Starting at 1000 keeps all numbers at four digits, so the text order of the types
            // equals their index order, up to T1299.
            types.push_back("T" + std::to_string(1000 + i));
        }
        // Every type from the last to the first, named "a" unless one is
        // named otherwise, then the watched type C without a name.
        const auto pathOfNames = [&types](const std::map<std::string, std::string>& otherNames, std::size_t first) {
            ObjectPath path;
            // Counts down without passing below zero: i is tested and then lowered, so with 16
            // types and first 8 it visits 15 down to 8.
            for (std::size_t i = types.size(); i-- > first;) {
                const auto other = otherNames.find(types[i]);
                path.append(types[i], other == otherNames.end() ? "a" : other->second);
            }
            path.append("C", "");
            return path;
        };
        // The expected counterpart of pathOfNames, built straight as a map. C is missing here
        // because its segment has no name.
        const auto contextOfNames = [&types](const std::map<std::string, std::string>& otherNames, std::size_t first) {
            Context context;
            for (std::size_t i = first; i < types.size(); ++i) {
                const auto other = otherNames.find(types[i]);
                context[types[i]] = other == otherNames.end() ? "a" : other->second;
            }
            return context;
        };
        const ObjectPath everyType = pathOfNames({}, 0);
        ObjectPath overridden("/" + types[0] + ":z");
        ObjectPath unnamedInside("/" + types[3]);
        // The copied segments include the closing C, so both paths still end in the watched type.
        for (const auto& [type, name] : everyType.segments()) {
            overridden.append(type, name);
            unnamedInside.append(type, name);
        }
        FakeModelChange change;
        change.changed["C"] = {
            everyType,
            pathOfNames({{types[5], "b"}}, 0),
            pathOfNames({{types[typeCount - 1], "b"}}, 0),
            pathOfNames({}, typeCount / 2),
            pathOfNames({}, 1),
            overridden,    // the deeper name of types[0] wins: the context of the first path
            unnamedInside, // an unnamed segment adds nothing: the same again
            // Short contexts told apart by the last types alone.
            ObjectPath("/" + types[typeCount - 1] + ":a/C"),
            ObjectPath("/" + types[typeCount - 2] + ":a/C"),
        };
        CallbackAgent agent = makeAgent({"C"}, CallbackAgent::Changed);
        agent.unsetPending();
        calls.clear();
        agent.execute(FakeModelData(), change);

        const std::set<Context> expected{
            contextOfNames({}, 0),
            contextOfNames({{types[5], "b"}}, 0),
            contextOfNames({{types[typeCount - 1], "b"}}, 0),
            contextOfNames({}, typeCount / 2),
            contextOfNames({}, 1),
            Context{{types[typeCount - 1], "a"}},
            Context{{types[typeCount - 2], "a"}},
        };
        // Makes sure that the expected contexts differ from one another for this type count.
        // Otherwise the set would shrink and the comparison below would check less than it appears
        // to.
        ASSERT_EQ(expected.size(), 7u);
        // Iterating the set gives the required order, so the nine paths above have to arrive as
        // these seven contexts in just this sequence.
        EXPECT_EQ(contexts(), Contexts(expected.begin(), expected.end()));
    }
}

} // namespace
