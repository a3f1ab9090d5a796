/*
 * Runs a CallbackAgent directly, without a pool, and checks which contexts its callable gets for a
 * given change. Most tests hand execute a hand-filled fake change and fake data, whose asked logs
 * also show which queries the agent made and in what order; the others compare two real trees
 * through executeBetween. Calls arrive through the fixture's sink in its calls vector, so a test
 * that runs several cases clears that vector before each one. The expected contexts are written in
 * ascending order, which is not the order of the queries.
 */
#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/FakeModelChange.h"
#include "support/FakeModelData.h"
#include "support/Shorthands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::Call;
using testing_support::FakeModelChange;
using testing_support::FakeModelData;
using testing_support::LookupBlindChange;
using testing_support::real;
using testing_support::recordingCallback;
using testing_support::Sink;

using Asked = std::vector<std::string>;
using Contexts = std::vector<Context>;

// A change that also records the type sets handed to emptyFor.
class TypeRecordingChange : public FakeModelChange {
public:
    // Notes the set first and then lets the base class answer, so the base's own asked log and its
    // fixed answer work as in a plain FakeModelChange.
    bool emptyFor(const std::set<std::string>& types) const override {
        typesAsked.push_back(types);
        return FakeModelChange::emptyFor(types);
    }

    // Mutable because emptyFor is const and the tests pass the change to execute as a const view,
    // yet each call has to leave a trace.
    mutable std::vector<std::set<std::string>> typesAsked;
};

class CallbackAgentRelevanceTest : public ::testing::Test {
protected:
    // Clears the pending mark before handing the agent out, so the run under test starts from an
    // agent with no pending request and is driven by the change it is given.
    CallbackAgent makeAgent(const std::vector<std::string>& objectPaths, const std::vector<std::string>& parameterPaths,
                            CallbackAgent::CallbackSpec spec, bool scanAllChangedParameters = false) {
        CallbackAgent agent(recordingCallback(sink), objectPaths, parameterPaths, spec, scanAllChangedParameters);
        agent.unsetPending();
        return agent;
    }

    // Runs agent over the change from before to after, the way a pool pass does.
    void executeBetween(CallbackAgent& agent, const ModelTree& before, const ModelTree& after) {
        // The difference is a local that outlives the adapter built over it. The model data is
        // taken from the after tree, so an object removed by the edit is known through the change
        // but is no longer found in the data.
        TreeDifference difference;
        compareTrees(before, after, difference);
        const ModelChangeAdapter change(difference);
        const ImmutableModelDatabase data(after);
        agent.execute(data, change);
    }

    Contexts contexts() const { return contextsOf(calls); }

    std::vector<Call> calls;
    // Holds the address of calls, so clearing the vector between cases is enough and no new sink
    // is needed.
    Sink sink{"agent", &calls};
};

// One object of the watched type B under each kind, and one changed parameter p of a B.
FakeModelChange oneOfEachKind() {
    // The four objects share the type B but have different names (new, mod, old, par), so each
    // context in a result shows which query brought it.
    FakeModelChange change;
    change.added["B"] = {ObjectPath("/A:a/B:new")};
    change.changed["B"] = {ObjectPath("/A:a/B:mod")};
    change.removed["B"] = {ObjectPath("/A:a/B:old")};
    change.parameters = {ParameterPath("/A:a/B:par/p")};
    return change;
}

// The watch has an object path with "_all_", a parameter path and the full scan, so a query
// started without a kind bit would show up in one of the two logs. The emptyFor question still
// comes first, even when the spec selects nothing.
TEST_F(CallbackAgentRelevanceTest, SpecWithoutQueryBitsRunsNoQuery) {
    // 0 has no bits at all, and 8 is a bit outside the three kinds, so neither selects a query.
    for (const std::uint32_t bits : {0u, 8u}) {
        SCOPED_TRACE("spec " + std::to_string(bits));
        calls.clear();
        const FakeModelChange change = oneOfEachKind();
        CallbackAgent agent =
            makeAgent({"A:a/B:_all_"}, {"A/B/p"}, static_cast<CallbackAgent::CallbackSpec>(bits), true);
        const FakeModelData data;
        agent.execute(data, change);
        EXPECT_EQ(change.asked, Asked{"emptyFor"});
        EXPECT_EQ(data.asked, Asked());
        EXPECT_EQ(contexts(), Contexts());
    }
}

TEST_F(CallbackAgentRelevanceTest, EachSpecBitSelectsItsQueryAndChangedAlsoMapsParameters) {
    using Spec = CallbackAgent::CallbackSpec;
    // A context maps each type on the path to its name: /A:a/B:new becomes A to a and B to new.
    const Context added = {{"A", "a"}, {"B", "new"}};
    const Context changed = {{"A", "a"}, {"B", "mod"}};
    const Context removed = {{"A", "a"}, {"B", "old"}};
    const Context parameterOwner = {{"A", "a"}, {"B", "par"}};
    struct Case {
        std::string name;
        Spec spec;
        Asked asked;
        Contexts expected;
    };
    // The queries run in a fixed order: first kind, changed, third kind, then parameters. The
    // contexts do not follow it: with all three bits the changed object is expected before the
    // added one, because "mod" sorts before "new". The case with the extra 8 shows that an unknown
    // bit neither adds a query nor disturbs the known ones, and that the parameter watch stays
    // silent without Changed.
    const std::vector<Case> cases = {
        {"FirstKind", CallbackAgent::FirstKind, {"emptyFor", "firstKindObjects B"}, {added}},
        {"Changed",
         CallbackAgent::Changed,
         {"emptyFor", "changedObjects B", "changedParameters B p"},
         {changed, parameterOwner}},
        {"ThirdKind", CallbackAgent::ThirdKind, {"emptyFor", "thirdKindObjects B"}, {removed}},
        {"FirstKind|ThirdKind|8",
         CallbackAgent::FirstKind | CallbackAgent::ThirdKind | static_cast<Spec>(8),
         {"emptyFor", "firstKindObjects B", "thirdKindObjects B"},
         {added, removed}},
        {"all three",
         CallbackAgent::FirstKind | CallbackAgent::Changed | CallbackAgent::ThirdKind,
         {"emptyFor", "firstKindObjects B", "changedObjects B", "thirdKindObjects B", "changedParameters B p"},
         {changed, added, removed, parameterOwner}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // A fresh change for each case, since its asked log would otherwise carry over the queries
        // of the case before.
        const FakeModelChange change = oneOfEachKind();
        CallbackAgent agent = makeAgent({"A:a/B"}, {"A/B/p"}, c.spec);
        agent.execute(FakeModelData(), change);
        EXPECT_EQ(change.asked, c.asked);
        EXPECT_EQ(contexts(), c.expected);
    }
}

// The change holds a matching object and a matching parameter in both cases, so the answer to
// emptyFor is the one thing that differs. When it is true the agent stops there and makes no call,
// whatever the change contains.
TEST_F(CallbackAgentRelevanceTest, EmptyForDecidesWhetherAnythingElseIsAsked) {
    struct Case {
        bool emptyFor;
        Asked asked;
        Contexts expected;
    };
    const std::vector<Case> cases = {
        {true, {"emptyFor"}, {}},
        {false,
         {"emptyFor", "changedObjects B", "changedParameters C q"},
         {{{"A", "a"}, {"B", "b"}}, {{"C", "c"}, {"X", "x"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emptyFor ? "change concerns none of the aspect's types" : "change concerns the aspect");
        calls.clear();
        TypeRecordingChange change;
        change.changed["B"] = {ObjectPath("/A:a/B:b")};
        change.parameters = {ParameterPath("/X:x/C:c/q")};
        // Replaces the answer the fake would work out from its contents with the one given by the
        // case.
        change.emptyForFixed = true;
        change.emptyForAnswer = c.emptyFor;
        CallbackAgent agent = makeAgent({"A/B"}, {"X/C/q"}, CallbackAgent::Changed);
        agent.execute(FakeModelData(), change);
        // One question per run, with the types of both watches merged: B is the last type of A/B,
        // and C is the owner type of X/C/q. The leading types A and X are not part of it.
        EXPECT_EQ(change.typesAsked, (std::vector<std::set<std::string>>{{"B", "C"}}));
        EXPECT_EQ(change.asked, c.asked);
        EXPECT_EQ(contexts(), c.expected);
    }
}

TEST_F(CallbackAgentRelevanceTest, ObjectFoundSeveralWaysIsRelevantOnce) {
    // The same object /A:a/B:b can be reached as added, as changed, as the owner of p by lookup,
    // and again by the full scan, while two watched paths both end in B. The callable must still
    // be called once for it.
    FakeModelChange change;
    change.added["B"] = {ObjectPath("/A:a/B:b")};
    change.changed["B"] = {ObjectPath("/A:a/B:b")};
    change.parameters = {ParameterPath("/A:a/B:b/p")};
    CallbackAgent agent =
        makeAgent({"A/B", "B:other"}, {"A/B/p"}, CallbackAgent::FirstKind | CallbackAgent::Changed, true);
    agent.execute(FakeModelData(), change);
    EXPECT_EQ(contexts(), (Contexts{{{"A", "a"}, {"B", "b"}}}));
}

// Only b1 changes. Its siblings b2 and b3 come along through "_all_", while c1 has another type
// and b9 another parent, so both stay out.
TEST_F(CallbackAgentRelevanceTest, AllPathAddsTheSiblingsOfTheSameTypeOnly) {
    const ModelTree before = ModelEditor(ModelTree())
                                 .setParameter(ObjectPath("/A:x/B:b1"), "p", real(1.0))
                                 .addObject(ObjectPath("/A:x/B:b2"))
                                 .addObject(ObjectPath("/A:x/B:b3"))
                                 .addObject(ObjectPath("/A:x/C:c1"))
                                 .addObject(ObjectPath("/A:y/B:b9"))
                                 .commit();
    const ModelTree after = ModelEditor(before).setParameter(ObjectPath("/A:x/B:b1"), "p", real(2.0)).commit();
    CallbackAgent agent = makeAgent({"/A:x/B:_all_"}, {}, CallbackAgent::Changed);
    executeBetween(agent, before, after);
    EXPECT_EQ(contexts(), (Contexts{
                              {{"A", "x"}, {"B", "b1"}},
                              {{"A", "x"}, {"B", "b2"}},
                              {{"A", "x"}, {"B", "b3"}},
                          }));
}

// The after tree no longer holds b1, so its context comes from the reported removal. Its parent
// A:x is still there, and b2 is found among the parent's children; c1 is left out by its type.
TEST_F(CallbackAgentRelevanceTest, RemovedObjectOfAnAllPathStaysRelevantWithItsFormerSiblings) {
    const ModelTree before = ModelEditor(ModelTree())
                                 .addObject(ObjectPath("/A:x/B:b1"))
                                 .addObject(ObjectPath("/A:x/B:b2"))
                                 .addObject(ObjectPath("/A:x/C:c1"))
                                 .commit();
    const ModelTree after = ModelEditor(before).removeObject(ObjectPath("/A:x/B:b1")).commit();
    CallbackAgent agent = makeAgent({"A:x/B:_all_"}, {}, CallbackAgent::ThirdKind);
    executeBetween(agent, before, after);
    EXPECT_EQ(contexts(), (Contexts{{{"A", "x"}, {"B", "b1"}}, {{"A", "x"}, {"B", "b2"}}}));
}

// Outside a pass an "_all_" watch walks the model data's children of each
// group of siblings (one parent, one type) once, however many of the group's
// objects are reported.
TEST_F(CallbackAgentRelevanceTest, AllPathWalksEachGroupOfSiblingsOnce) {
    // Four objects are reported in two groups, three under A:x and one under A:y, so two walks are
    // expected and not four.
    FakeModelChange change;
    change.changed["B"] = {ObjectPath("/A:x/B:b1"), ObjectPath("/A:x/B:b2"), ObjectPath("/A:x/B:b3"),
                           ObjectPath("/A:y/B:b9")};
    FakeModelData data;
    for (const char* child : {"/A:x/B:b1", "/A:x/B:b2", "/A:x/B:b3", "/A:x/B:b4", "/A:y/B:b9"}) {
        data.addChild(child);
    }
    // The watch names A:x, yet the group under A:y is expanded too, because a watched path selects
    // objects by its last type and not by its parents.
    CallbackAgent agent = makeAgent({"A:x/B:_all_"}, {}, CallbackAgent::Changed);
    agent.execute(data, change);
    // Sorted because the test fixes how often each parent is walked, not which parent comes first.
    std::sort(data.asked.begin(), data.asked.end());
    EXPECT_EQ(data.asked, (Asked{"/A:x", "/A:y"}));
    // b4 is in no report, so it can come only from walking the children of A:x.
    EXPECT_EQ(contexts(), (Contexts{
                              {{"A", "x"}, {"B", "b1"}},
                              {{"A", "x"}, {"B", "b2"}},
                              {{"A", "x"}, {"B", "b3"}},
                              {{"A", "x"}, {"B", "b4"}},
                              {{"A", "y"}, {"B", "b9"}},
                          }));
}

TEST_F(CallbackAgentRelevanceTest, ReportedPathWithoutSegmentsIsNotExpanded) {
    FakeModelChange change;
    // An empty path has no last segment, hence no parent to walk and no sibling type to look for.
    // The two children below are bait: "/:e" has an empty type and B:b1 the watched one, so a walk
    // of the root would find either.
    change.changed["B"] = {ObjectPath()};
    FakeModelData data;
    data.addChild("/:e");
    data.addChild("/B:b1");
    CallbackAgent agent = makeAgent({"A:x/B:_all_"}, {}, CallbackAgent::Changed);
    agent.execute(data, change);
    EXPECT_EQ(data.asked, Asked());
    // The reported path itself is still relevant and gives one call with an empty context.
    EXPECT_EQ(contexts(), Contexts{Context()});
}

TEST_F(CallbackAgentRelevanceTest, WatchedPathMatchesItsLastTypeAnywhereWithAnyName) {
    const std::vector<ObjectPath> objects = {ObjectPath("/A:x/B:y"), ObjectPath("/A:other/B:z"), ObjectPath("/B:w"),
                                             ObjectPath("/Q:q/R:r/B:y"), ObjectPath("/A:x/C:y")};
    // Every object exists with p at 1.0 before the edit and goes to 2.0 after it, so all five are
    // reported as changed and none as added.
    ModelEditor initial{ModelTree()};
    for (const ObjectPath& object : objects) {
        initial.setParameter(object, "p", real(1.0));
    }
    const ModelTree before = initial.commit();
    ModelEditor editor(before);
    for (const ObjectPath& object : objects) {
        editor.setParameter(object, "p", real(2.0));
    }
    CallbackAgent agent = makeAgent({"/A:x/B:y"}, {}, CallbackAgent::Changed);
    executeBetween(agent, before, editor.commit());
    // Four of the five match: the parent may differ, be absent or lie deeper, and the name y in
    // the watch does not count. C:y is left out even though its parent and its name agree with the
    // watch.
    EXPECT_EQ(contexts(), (Contexts{
                              {{"A", "other"}, {"B", "z"}},
                              {{"A", "x"}, {"B", "y"}},
                              {{"B", "w"}},
                              {{"B", "y"}, {"Q", "q"}, {"R", "r"}},
                          }));
}

// b1 and b2 match by owner type B and name p, although b2 lies under X and not under A. b3 fails
// on the parameter name, c on the owner type, and b4 has the right shape but keeps its value, so
// it is not in the change.
TEST_F(CallbackAgentRelevanceTest, ChangedParameterMapsToItsOwnerByOwnerTypeAndName) {
    const ModelTree before = ModelEditor(ModelTree())
                                 .setParameter(ObjectPath("/A:a1/B:b1"), "p", real(1.0))
                                 .setParameter(ObjectPath("/X:x/B:b2"), "p", real(1.0))
                                 .setParameter(ObjectPath("/A:a1/B:b3"), "q", real(1.0))
                                 .setParameter(ObjectPath("/A:a1/C:c"), "p", real(1.0))
                                 .setParameter(ObjectPath("/A:a1/B:b4"), "p", real(1.0))
                                 .commit();
    const ModelTree after = ModelEditor(before)
                                .setParameter(ObjectPath("/A:a1/B:b1"), "p", real(2.0))
                                .setParameter(ObjectPath("/X:x/B:b2"), "p", real(2.0))
                                .setParameter(ObjectPath("/A:a1/B:b3"), "q", real(2.0))
                                .setParameter(ObjectPath("/A:a1/C:c"), "p", real(2.0))
                                .commit();
    CallbackAgent agent = makeAgent({}, {"A/B/p"}, CallbackAgent::Changed);
    executeBetween(agent, before, after);
    EXPECT_EQ(contexts(), (Contexts{{{"A", "a1"}, {"B", "b1"}}, {{"B", "b2"}, {"X", "x"}}}));
}

TEST_F(CallbackAgentRelevanceTest, ScanAddsParametersWhoseWholeTypePathMatches) {
    struct Case {
        bool scan;
        Asked asked;
        Contexts expected;
    };
    // Without the scan each watched parameter path makes one lookup by owner type and name, and
    // here these yield nothing. With it, each path's lookup is followed by a request for the whole
    // list, so two paths make two lookups and two full lists.
    const std::vector<Case> cases = {
        {false, {"emptyFor", "changedParameters B p", "changedParameters D q"}, {}},
        {true,
         {"emptyFor", "changedParameters B p", "changedParameters", "changedParameters D q", "changedParameters"},
         {{{"A", "a"}, {"B", "b1"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan ? "with the scan" : "without the scan");
        calls.clear();
        // Its lookups by type and name give no result even though the parameters are present, so
        // any context that appears must come from the scan.
        LookupBlindChange change;
        change.emptyForFixed = true;
        // The scan compares the whole chain of types with A/B/p. Only b1 fits: b2 has C in place
        // of A, b3 lacks the parent, b4 has an extra X on top, and b5 has the parameter name q.
        // None of them fits D/q.
        change.parameters = {ParameterPath("/A:a/B:b1/p"), ParameterPath("/C:c/B:b2/p"), ParameterPath("/B:b3/p"),
                             ParameterPath("/X:x/A:a/B:b4/p"), ParameterPath("/A:a/B:b5/q")};
        CallbackAgent agent = makeAgent({}, {"A/B/p", "D/q"}, CallbackAgent::Changed, c.scan);
        agent.execute(FakeModelData(), change);
        EXPECT_EQ(change.asked, c.asked);
        EXPECT_EQ(contexts(), c.expected);
    }
}

TEST_F(CallbackAgentRelevanceTest, ParameterBelowTheRootHasTheEmptyOwnerType) {
    FakeModelChange change;
    // With the answer fixed, the agent goes on to its queries without the fake judging whether the
    // change concerns the watch.
    change.emptyForFixed = true;
    change.parameters = {ParameterPath(ObjectPath(), "p"), ParameterPath(ObjectPath("/A:a"), "p")};
    CallbackAgent agent = makeAgent({}, {"p"}, CallbackAgent::Changed);
    agent.execute(FakeModelData(), change);
    // The two spaces are intended: the empty owner type stands between them.
    EXPECT_EQ(change.asked, (Asked{"emptyFor", "changedParameters  p"}));
    // The parameter of the root gives the empty context. The p of A:a has the owner type A, so the
    // lookup does not return it.
    EXPECT_EQ(contexts(), Contexts{Context()});
}

} // namespace
