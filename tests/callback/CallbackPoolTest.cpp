/*
 * Runs a pool through registration, lookup, removal, clearing and copying, and checks both what
 * its queries list and which agents it calls. The pool keeps names apart from the invocation
 * order: queries, getCallback and targeted invocations go by name, while invokeCallbacks goes by
 * order of addition and can reach an agent that no name leads to. Tests append a state, run a pass
 * and then take the recorded calls from the log, which also empties it for the next check. Names
 * count as new from their addition until clearNewCallbackNames, so both name queries agree as long
 * as nothing has been cleared.
 */
#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/RecordingAgents.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::appendState;
using testing_support::Call;
using testing_support::CallLog;
using testing_support::expectThrowsWithMessage;

using Names = std::vector<std::string>;

ModelAspect aspectOf(const std::vector<std::string>& types) {
    ModelAspect aspect;
    for (const std::string& type : types) {
        aspect.insert(type);
    }
    return aspect;
}

// The tags of calls, in order.
std::vector<std::string> tagsOf(const std::vector<Call>& calls) {
    std::vector<std::string> tags;
    for (const Call& call : calls) {
        tags.push_back(call.tag);
    }
    return tags;
}

// Appends one state with a further top-level zone, so "z1" becomes the object Zone:z1. No pool
// runs here: invokeCallbacks has to follow before an agent hears of the zone.
void addZone(StateList& states, const std::string& zone) {
    appendState(states, [&](ModelEditor& editor) { editor.addObject(ObjectPath("Zone:" + zone)); });
}

// An agent that tells when it is destroyed.
class FlaggedAgent : public CallbackAgent {
public:
    // Keeps a reference to the caller's flag and writes to it from the destructor, so the flag
    // must outlive the agent.
    explicit FlaggedAgent(bool& destroyed)
        : CallbackAgent(StateCallback{&TestCallback, nullptr}, {"Zone"}, {}, CallbackAgent::Changed, false),
          m_destroyed(destroyed) {}
    // A copy would share the flag and set it on its own destruction, which would report the death
    // of the wrong agent.
    FlaggedAgent(const FlaggedAgent&) = delete;
    FlaggedAgent& operator=(const FlaggedAgent&) = delete;
    ~FlaggedAgent() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

class CallbackPoolTest : public ::testing::Test {
protected:
    // The list starts with one state, the empty model. The order of these members matters: the
    // pool is built over states, and destruction runs backwards, so the pool lets go of its agents
    // before the log they record into disappears.
    StateList states{ModelTree()};
    CallLog log;
    CallbackPool pool{states};
};

TEST_F(CallbackPoolTest, NewPoolListsNothingAndFindsNoAgent) {
    // With no agent added, even the aspect of all types lists nothing.
    for (const ModelAspect& aspect : {ModelAspect(), ModelAspect("Zone"), ModelAspect(""), ModelAspect::all()}) {
        EXPECT_EQ(pool.getCallbackNamesWithAspect(aspect), Names{});
        EXPECT_EQ(pool.getNewCallbackNamesWithAspect(aspect), Names{});
    }
    for (const std::string& name : Names{"zones", "", "two words"}) {
        SCOPED_TRACE("name \"" + name + "\"");
        expectThrowsWithMessage<std::runtime_error>([&] { (void)pool.getCallback(name); },
                                                    "Could not find callback agent " + name);
    }
}

// The invocation order of the same two agents is the order of addition (see
// the change-driven invocation tests); the name queries follow the names.
TEST_F(CallbackPoolTest, NameQueriesListNamesInAscendingOrderNotInAdditionOrder) {
    // Neither this order nor its reverse (a, c, b) is ascending, so the expected a, b, c can come
    // only from sorting by name.
    pool.addCallback("b", log.agent("b", {"Zone"}));
    pool.addCallback("c", log.agent("c", {"Zone"}));
    pool.addCallback("a", log.agent("a", {"Zone"}));

    EXPECT_EQ(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), (Names{"a", "b", "c"}));
    EXPECT_EQ(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), (Names{"a", "b", "c"}));
}

TEST_F(CallbackPoolTest, ReusedNameLeadsToTheNewAgentWhileBothStillRun) {
    const auto first = log.agent("first", {"Zone"});
    const auto second = log.agent("second", {"Zone"});
    pool.addCallback("zones", first);
    pool.addCallback("zones", second);

    EXPECT_EQ(pool.getCallback("zones"), second);
    EXPECT_EQ(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), Names{"zones"});
    EXPECT_EQ(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), Names{"zones"});

    addZone(states, "z1");
    pool.invokeCallbacks();
    // One new zone gives two calls, in order of addition: the first agent kept its place in the
    // invocation order when its name was taken over.
    EXPECT_EQ(log.take(), (std::vector<Call>{{"first", {{"Zone", "z1"}}}, {"second", {{"Zone", "z1"}}}}));
}

TEST_F(CallbackPoolTest, AgentUnderTwoNamesIsListedUnderBoth) {
    const auto agent = log.agent("zones", {"Zone"});
    pool.addCallback("one", agent);
    pool.addCallback("two", agent);

    EXPECT_EQ(pool.getCallback("one"), agent);
    EXPECT_EQ(pool.getCallback("two"), agent);
    EXPECT_EQ(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), (Names{"one", "two"}));
    EXPECT_EQ(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), (Names{"one", "two"}));
}

// An aspect matches another only through a type name both hold; the aspect
// of all types holds none, and the empty text is a type name like any other.
TEST_F(CallbackPoolTest, AspectQueriesListTheNamesWhoseAgentsShareATypeName) {
    // Without watches this agent has no type name to share, so no query below may list it.
    pool.addCallback("nothing", log.agent("nothing", {}));
    pool.addCallback("walls", log.agent("walls", {"Zone/Wall"}));
    pool.addCallback("roofs", log.agent("roofs", {"Roof"}));
    pool.addCallback("roofsAndSlabs", log.agent("roofsAndSlabs", {"Roof", "Storey/Slab"}));
    // Watching a parameter with no object type in front means a parameter of the root, whose type
    // name is empty; that is why the query for "" finds this agent.
    pool.addCallback("rootArea", log.agent("rootArea", {}, {"Area"}));

    struct Case {
        std::string name;
        ModelAspect query;
        Names expected;
    };
    // Of a watched path just the last type counts: "Zone/Wall" answers to Wall and not to Zone. A
    // query with several types takes the union, so {Slab, Wall} finds roofsAndSlabs through Slab
    // and walls through Wall, listed by agent name and not by type.
    const std::vector<Case> cases = {
        {"no type names", ModelAspect(), {}},
        {"all types", ModelAspect::all(), {}},
        {"the last type of a watched path", ModelAspect("Wall"), {"walls"}},
        {"a higher type of a watched path", ModelAspect("Zone"), {}},
        {"a type two agents share", ModelAspect("Roof"), {"roofs", "roofsAndSlabs"}},
        {"the second type of an agent", ModelAspect("Slab"), {"roofsAndSlabs"}},
        {"types of different agents", aspectOf({"Slab", "Wall"}), {"roofsAndSlabs", "walls"}},
        {"the owner type of a parameter below the root", ModelAspect(""), {"rootArea"}},
        {"a type in another letter case", ModelAspect("wall"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pool.getCallbackNamesWithAspect(c.query), c.expected);
        EXPECT_EQ(pool.getNewCallbackNamesWithAspect(c.query), c.expected);
    }
}

TEST_F(CallbackPoolTest, NewNamesAreThoseAddedSinceTheLastClearing) {
    pool.addCallback("a", log.agent("a", {"Zone"}));
    pool.addCallback("b", log.agent("b", {"Zone"}));
    pool.clearNewCallbackNames();

    EXPECT_EQ(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), Names{});
    EXPECT_EQ(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), (Names{"a", "b"}));

    pool.addCallback("c", log.agent("c", {"Zone"}));
    EXPECT_EQ(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), Names{"c"});

    // Adding under a known name makes that name new again.
    pool.addCallback("a", log.agent("a2", {"Zone"}));
    EXPECT_EQ(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), (Names{"a", "c"}));
    EXPECT_EQ(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), (Names{"a", "b", "c"}));
}

// The pool has seen state z1; after clear the next pass must compare with
// that state, not with the first one, and not skip the change to z2.
TEST_F(CallbackPoolTest, ClearEmptiesEveryQueryButKeepsTheCheckpoint) {
    pool.addCallback("zones", log.agent("before", {"Zone"}));
    addZone(states, "z1");
    pool.invokeCallbacks();
    log.take();
    addZone(states, "z2");

    pool.clear();

    EXPECT_EQ(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), Names{});
    EXPECT_EQ(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), Names{});
    EXPECT_THROW(pool.getCallback("zones"), std::runtime_error);

    pool.addCallback("zones", log.agent("after", {"Zone"}));
    pool.invokeCallbacks();
    // Exactly one call proves the checkpoint: a comparison with the first state would add z1, and
    // a checkpoint moved up to the newest state would give no call at all.
    EXPECT_EQ(log.take(), (std::vector<Call>{{"after", {{"Zone", "z2"}}}}));
}

TEST_F(CallbackPoolTest, NamesAreComparedExactly) {
    const auto lowerZone = log.agent("zone", {"Zone"});
    const auto upperZone = log.agent("Zone", {"Zone"});
    pool.addCallback("zone", lowerZone);
    pool.addCallback("Zone", upperZone);
    pool.addCallback("a", log.agent("a", {"Zone"}));
    pool.addCallback("ab", log.agent("ab", {"Zone"}));
    pool.addCallback("a ", log.agent("a ", {"Zone"}));

    // Ascending by byte value: capitals come before small letters, a name before its own
    // extensions, and the space in "a " before the b in "ab".
    const Names expected = {"Zone", "a", "a ", "ab", "zone"};
    EXPECT_EQ(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), expected);
    EXPECT_EQ(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), expected);
    EXPECT_EQ(pool.getCallback("zone"), lowerZone);
    EXPECT_EQ(pool.getCallback("Zone"), upperZone);
    EXPECT_THROW(pool.getCallback("ZONE"), std::runtime_error);
    EXPECT_THROW(pool.getCallback("zone "), std::runtime_error);
}

TEST_F(CallbackPoolTest, CopyHoldsItsOwnRegistryOverTheSameAgents) {
    const auto shared = log.agent("shared", {"Zone"});
    pool.addCallback("shared", shared);
    // Taken after shared and before own is added, so the copy starts with the one and must not
    // pass the other back.
    CallbackPool copy(pool);
    copy.addCallback("own", log.agent("own", {"Zone"}));

    EXPECT_EQ(copy.getCallback("shared"), shared);
    EXPECT_EQ(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), Names{"shared"});
    EXPECT_EQ(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), Names{"shared"});
    EXPECT_EQ(copy.getCallbackNamesWithAspect(ModelAspect("Zone")), (Names{"own", "shared"}));
    EXPECT_THROW(pool.getCallback("own"), std::runtime_error);

    addZone(states, "z1");
    pool.invokeCallbacks();
    EXPECT_EQ(log.take(), (std::vector<Call>{{"shared", {{"Zone", "z1"}}}}));
    // The pass of the original has not moved the copy's checkpoint, so the copy still sees z1 as
    // new and calls the shared agent a second time for it.
    copy.invokeCallbacks();
    EXPECT_EQ(log.take(), (std::vector<Call>{{"shared", {{"Zone", "z1"}}}, {"own", {{"Zone", "z1"}}}}));

    copy.clear();
    EXPECT_EQ(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), Names{"shared"});
}

TEST_F(CallbackPoolTest, AgentHandedOverByPointerDiesWithThePoolsLastReference) {
    struct Case {
        std::string name;
        std::function<void(std::optional<CallbackPool>&)> release;
    };
    const std::vector<Case> cases = {
        {"pool cleared", [](std::optional<CallbackPool>& owner) { owner->clear(); }},
        {"pool destroyed", [](std::optional<CallbackPool>& owner) { owner.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the owner so that the flag is still there if the pool dies at the end of
        // the loop body.
        bool destroyed = false;
        std::optional<CallbackPool> owner(std::in_place, states);
        // From here the pool owns the agent; the test keeps no reference that could hold it alive.
        owner->addCallbackPtr("twice", new FlaggedAgent(destroyed));
        // A second entry for the same agent: the release has to drop both, or the agent would live
        // on. The pointer getCallback returns is a temporary and is gone after this statement.
        owner->addCallback("again", owner->getCallback("twice"));
        EXPECT_FALSE(destroyed);

        c.release(owner);

        EXPECT_TRUE(destroyed);
    }
}

// A refused pointer must neither replace the agent a name leads to nor
// enter the invocation order, where a pass would dereference it.
TEST_F(CallbackPoolTest, EmptyAgentPointersAreRefusedAndLeaveThePoolUnchanged) {
    struct Case {
        std::string name;
        std::function<void(CallbackPool&, const std::string&)> add;
    };
    const std::vector<Case> cases = {
        {"addCallback", [](CallbackPool& target, const std::string& name) { target.addCallback(name, nullptr); }},
        {"addCallbackPtr", [](CallbackPool& target, const std::string& name) { target.addCallbackPtr(name, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateList caseStates{ModelTree()};
        CallbackPool target(caseStates);
        const auto known = log.agent("known", {"Zone"});
        target.addCallback("known", known);
        // Makes "known" an old name, so that a refused add that still marked it as new would show
        // in the query below.
        target.clearNewCallbackNames();

        EXPECT_THROW(c.add(target, "known"), std::invalid_argument);
        EXPECT_THROW(c.add(target, "unknown"), std::invalid_argument);

        EXPECT_EQ(target.getCallback("known"), known);
        EXPECT_THROW(target.getCallback("unknown"), std::runtime_error);
        EXPECT_EQ(target.getCallbackNamesWithAspect(ModelAspect("Zone")), Names{"known"});
        EXPECT_EQ(target.getNewCallbackNamesWithAspect(ModelAspect("Zone")), Names{});
        addZone(caseStates, "z1");
        target.invokeCallbacks();
        EXPECT_EQ(log.take(), (std::vector<Call>{{"known", {{"Zone", "z1"}}}}));
    }
}

// Each case adds agents X and Y (both watching zones) under names, removes
// one name and reads the queries, a pass over a new zone and a targeted
// invocation for a zone. An agent leaves the invocation order only when no
// name leads to it any more; one that a reused name left behind stays.
TEST_F(CallbackPoolTest, RemoveCallbackDropsTheNameAndTheAgentNoOtherNameLeadsTo) {
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> added; // name, agent
        std::string removed;
        bool found;
        Names names;
        std::vector<std::string> passCalls;
        std::vector<std::string> targetedCalls;
    };
    // In the second case X was added twice and so has two places in the invocation order; b keeps
    // both, and a pass calls X twice, a targeted invocation, which goes by name, once. With the
    // reused name, removing a drops Y, while X remains for passes but no name is left to target
    // it. In the last case both places of X go with its only name.
    const std::vector<Case> cases{
        {"unique name", {{"a", "X"}, {"b", "Y"}}, "a", true, {"b"}, {"Y"}, {"Y"}},
        {"agent another name also holds", {{"a", "X"}, {"b", "X"}}, "a", true, {"b"}, {"X", "X"}, {"X"}},
        {"unknown name", {{"a", "X"}}, "b", false, {"a"}, {"X"}, {"X"}},
        {"reused name", {{"a", "X"}, {"a", "Y"}}, "a", true, {}, {"X"}, {}},
        {"agent added twice under the name", {{"a", "X"}, {"a", "X"}}, "a", true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StateList caseStates{ModelTree()};
        CallbackPool target(caseStates);
        // The map keeps both agents alive, so an agent the pool dropped is silent because it left
        // the order, not because it was destroyed.
        const std::map<std::string, std::shared_ptr<CallbackAgent>> agents{{"X", log.agent("X", {"Zone"})},
                                                                           {"Y", log.agent("Y", {"Zone"})}};
        for (const auto& [name, agent] : c.added) {
            target.addCallback(name, agents.at(agent));
        }

        EXPECT_EQ(target.removeCallback(c.removed), c.found);

        EXPECT_THROW(static_cast<void>(target.getCallback(c.removed)), std::runtime_error);
        EXPECT_EQ(target.getCallbackNamesWithAspect(ModelAspect("Zone")), c.names);
        EXPECT_EQ(target.getNewCallbackNamesWithAspect(ModelAspect("Zone")), c.names);
        addZone(caseStates, "z1");
        target.invokeCallbacks();
        EXPECT_EQ(tagsOf(log.take()), c.passCalls);
        // Zone z2 is in none of the states; a targeted invocation takes the path as given.
        target.invokeCallbacksFor({"Zone:z2"}, {});
        EXPECT_EQ(tagsOf(log.take()), c.targetedCalls);
    }
}

// Like clear, a removal by a callback leaves the running pass as it began:
// the agent removed still runs in it, and from the next pass on it does not.
TEST_F(CallbackPoolTest, RemoveCallbackFromACallbackLeavesTheRunningPassAsItBegan) {
    // In the second pass this runs again with the name already gone, which only makes
    // removeCallback return false.
    pool.addCallback("first", log.actingAgent("first", [this] { pool.removeCallback("second"); }, {"Zone"}));
    pool.addCallback("second", log.agent("second", {"Zone"}));

    addZone(states, "z1");
    pool.invokeCallbacks();
    EXPECT_EQ(log.take(), (std::vector<Call>{{"first", {{"Zone", "z1"}}}, {"second", {{"Zone", "z1"}}}}));
    addZone(states, "z2");
    pool.invokeCallbacks();
    EXPECT_EQ(log.take(), (std::vector<Call>{{"first", {{"Zone", "z2"}}}}));
}

TEST_F(CallbackPoolTest, CopyStartsWithTheNewNamesOfTheSource) {
    pool.addCallback("old", log.agent("old", {"Zone"}));
    pool.clearNewCallbackNames();
    pool.addCallback("new", log.agent("new", {"Zone"}));

    CallbackPool copy(pool);
    EXPECT_EQ(copy.getNewCallbackNamesWithAspect(ModelAspect("Zone")), Names{"new"});
    EXPECT_EQ(copy.getCallbackNamesWithAspect(ModelAspect("Zone")), (Names{"new", "old"}));

    // The marks are copied, not shared: clearing them here leaves "new" new in the source.
    copy.clearNewCallbackNames();
    EXPECT_EQ(copy.getNewCallbackNamesWithAspect(ModelAspect("Zone")), Names{});
    EXPECT_EQ(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), Names{"new"});
}

} // namespace
