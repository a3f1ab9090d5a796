// A connection removes exactly the registration that connect made, whatever
// happened to the pool, the name or the agent meanwhile. The plain connection
// leaves the registration when it goes; the scoped one removes it then.

#include "callback/Callback.h"

#include "support/RecordingAgents.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using vadrel::CallbackConnection;
using vadrel::makeCallbackAgent;
using vadrel::ScopedCallbackConnection;

namespace {

using testing_support::appendState;
using testing_support::Call;
using testing_support::CallLog;

using Tags = std::vector<std::string>;

static_assert(std::is_copy_constructible_v<CallbackConnection> && std::is_copy_assignable_v<CallbackConnection>);
static_assert(std::is_nothrow_move_constructible_v<CallbackConnection>);
static_assert(!std::is_copy_constructible_v<ScopedCallbackConnection> &&
              !std::is_copy_assignable_v<ScopedCallbackConnection>);
static_assert(std::is_nothrow_move_constructible_v<ScopedCallbackConnection> &&
              std::is_nothrow_move_assignable_v<ScopedCallbackConnection>);
static_assert(!std::is_convertible_v<CallbackConnection, ScopedCallbackConnection>,
              "a scoped connection is made explicitly");

class CallbackConnectionTest : public ::testing::Test {
protected:
    std::shared_ptr<CallbackAgent> zoneAgent(const std::string& tag) {
        auto made = log.agent(tag, {"Zone"}, {}, CallbackAgent::FirstKind);
        made->unsetPending();
        return made;
    }

    // Adds a zone and runs a pass; returns the tags called.
    Tags tagsOfAPass() {
        appendState(states,
                    [this](ModelEditor& editor) { editor.addObject(ObjectPath("Zone:z" + std::to_string(++zones))); });
        pool->invokeCallbacks();
        Tags tags;
        for (const Call& call : log.take()) {
            tags.push_back(call.tag);
        }
        return tags;
    }

    CallLog log;
    StateList states{ModelTree()};
    std::unique_ptr<CallbackPool> pool = std::make_unique<CallbackPool>(states);
    int zones = 0;
};

using ScopedCallbackConnectionTest = CallbackConnectionTest;

// What both kinds of connection guarantee, run over each of them.
template <class Connection>
class EveryConnectionTest : public CallbackConnectionTest {};

struct ConnectionKindName {
    template <class Connection>
    static std::string GetName(int) {
        return std::is_same_v<Connection, CallbackConnection> ? "Plain" : "Scoped";
    }
};

using ConnectionKinds = ::testing::Types<CallbackConnection, ScopedCallbackConnection>;
TYPED_TEST_SUITE(EveryConnectionTest, ConnectionKinds, ConnectionKindName);

TYPED_TEST(EveryConnectionTest, DisconnectRemovesTheAgentAndItsName) {
    TypeParam connection(this->pool->connect("panel", this->zoneAgent("panel")));
    EXPECT_TRUE(connection.connected());
    EXPECT_TRUE(this->pool->hasCallback("panel"));
    EXPECT_EQ(this->tagsOfAPass(), Tags{"panel"});

    connection.disconnect();

    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(this->pool->callbackNames(), Tags{});
    EXPECT_EQ(this->tagsOfAPass(), Tags{});
    connection.disconnect();
}

// The name reused by a later registration keeps leading to the later agent,
// which keeps running; the connection takes back only its own place.
TYPED_TEST(EveryConnectionTest, ReusedNameKeepsTheLaterAgent) {
    TypeParam first(this->pool->connect("panel", this->zoneAgent("first")));
    const auto second = this->zoneAgent("second");
    this->pool->addCallback("panel", second);

    first.disconnect();

    EXPECT_FALSE(first.connected());
    EXPECT_EQ(this->pool->getCallback("panel"), second);
    EXPECT_EQ(this->tagsOfAPass(), Tags{"second"});
}

// Two connections under one name each take back their own agent: the
// panel opened twice and closed twice leaves nothing running.
TYPED_TEST(EveryConnectionTest, PanelOpenedTwiceAndClosedTwiceLeavesNothing) {
    TypeParam first(this->pool->connect("panel", this->zoneAgent("first")));
    TypeParam second(this->pool->connect("panel", this->zoneAgent("second")));
    EXPECT_EQ(this->tagsOfAPass(), (Tags{"first", "second"}));

    second.disconnect();
    EXPECT_FALSE(this->pool->hasCallback("panel"));
    EXPECT_EQ(this->tagsOfAPass(), Tags{"first"});
    first.disconnect();
    EXPECT_EQ(this->tagsOfAPass(), Tags{});
}

TYPED_TEST(EveryConnectionTest, MovedConnectionOwnsTheRegistration) {
    TypeParam made(this->pool->connect("moved", this->zoneAgent("moved")));
    TypeParam constructed(std::move(made));
    TypeParam assigned;
    EXPECT_FALSE(assigned.connected());
    assigned = std::move(constructed);

    EXPECT_FALSE(made.connected());
    EXPECT_FALSE(constructed.connected());
    EXPECT_TRUE(assigned.connected());
    made.disconnect();
    constructed.disconnect();
    EXPECT_EQ(this->tagsOfAPass(), Tags{"moved"}) << "a moved-from connection disconnects nothing";

    assigned.disconnect();
    EXPECT_EQ(this->tagsOfAPass(), Tags{});
}

// A registration that is gone already, or a pool that is gone, leaves the
// connection nothing to do.
TYPED_TEST(EveryConnectionTest, GoneRegistrationsAndPoolsAreSafe) {
    TypeParam removed(this->pool->connect("removed", this->zoneAgent("removed")));
    TypeParam cleared(this->pool->connect("cleared", this->zoneAgent("cleared")));
    EXPECT_TRUE(this->pool->removeCallback("removed"));
    EXPECT_FALSE(removed.connected());
    const auto later = this->zoneAgent("later");
    this->pool->addCallback("removed", later);
    removed.disconnect();
    EXPECT_EQ(this->pool->getCallback("removed"), later) << "a name reused after the removal is not touched";

    this->pool->clear();
    EXPECT_FALSE(cleared.connected());
    TypeParam outlives(this->pool->connect("outlives", this->zoneAgent("outlives")));
    this->pool.reset();
    EXPECT_FALSE(outlives.connected());
    outlives.disconnect();
}

// Disconnecting from a callback during a pass follows removeCallback: the
// pass runs the agents as they stood when it began; the next pass does not.
TYPED_TEST(EveryConnectionTest, DisconnectFromACallbackTakesEffectFromTheNextPass) {
    TypeParam later;
    const auto first = this->log.actingAgent(
        "first", [&later] { later.disconnect(); }, {"Zone"}, {}, CallbackAgent::FirstKind);
    first->unsetPending();
    this->pool->addCallback("first", first);
    later = TypeParam(this->pool->connect("later", this->zoneAgent("later")));

    EXPECT_EQ(this->tagsOfAPass(), (Tags{"first", "later"}));
    EXPECT_FALSE(this->pool->hasCallback("later"));
    EXPECT_EQ(this->tagsOfAPass(), Tags{"first"});
}

// A callback removes the connected agent and registers it again under the
// same name, then disconnects: the connection's place is gone already, so the
// new registration keeps the name and runs, by pass and by targeted run.
TYPED_TEST(EveryConnectionTest, DisconnectAfterTheAgentWasRegisteredAgainKeepsTheNewRegistration) {
    TypeParam connection;
    const auto panel = this->zoneAgent("panel");
    const auto first = this->log.actingAgent("first", testing_support::once([this, &connection, &panel] {
                                                 this->pool->removeCallback("panel");
                                                 this->pool->addCallback("panel", panel);
                                                 connection.disconnect();
                                             }),
                                             {"Zone"}, {}, CallbackAgent::FirstKind);
    first->unsetPending();
    this->pool->addCallback("first", first);
    connection = TypeParam(this->pool->connect("panel", panel));

    EXPECT_EQ(this->tagsOfAPass(), (Tags{"first", "panel"}));
    ASSERT_TRUE(this->pool->hasCallback("panel"));
    EXPECT_EQ(this->pool->getCallback("panel"), panel);
    this->pool->invokeCallbacksFor(std::vector<std::string>{"/Zone:z9"}, {});
    EXPECT_EQ(this->log.take(), (std::vector<Call>{{"first", {{"Zone", "z9"}}}, {"panel", {{"Zone", "z9"}}}}));
    EXPECT_EQ(this->tagsOfAPass(), (Tags{"first", "panel"}));
}

// A connection held only by its own agent's callable is destroyed while it
// disconnects (letting go of the agent frees the callable); it touches
// nothing of itself afterwards.
TYPED_TEST(EveryConnectionTest, ConnectionHeldByItsOwnAgentMayDisconnect) {
    auto held = std::make_shared<TypeParam>();
    TypeParam* connection = held.get();
    *held = TypeParam(this->pool->connect(
        "self", makeCallbackAgent([held](const Context&) {}, {"Zone"}, {}, CallbackAgent::FirstKind)));
    held.reset();
    ASSERT_TRUE(connection->connected());

    connection->disconnect();

    EXPECT_FALSE(this->pool->hasCallback("self"));
    EXPECT_EQ(this->tagsOfAPass(), Tags{});
}

// The line a signal library's user writes keeps the agent registered.
TEST_F(CallbackConnectionTest, DiscardedOrDestroyedConnectionKeepsTheRegistration) {
    pool->connect("discarded", zoneAgent("discarded"));
    { const CallbackConnection destroyed = pool->connect("destroyed", zoneAgent("destroyed")); }
    CallbackConnection target = pool->connect("target", zoneAgent("target"));
    target = pool->connect("assigned", zoneAgent("assigned"));

    EXPECT_EQ(pool->callbackNames(), (Tags{"assigned", "destroyed", "discarded", "target"}));
    EXPECT_EQ(tagsOfAPass(), (Tags{"discarded", "destroyed", "target", "assigned"}));
}

// Copies are handles of one registration: any of them disconnects it, and
// after that none of them touches a later agent under the same name.
TEST_F(CallbackConnectionTest, CopiesAreHandlesOfOneRegistration) {
    const CallbackConnection original = pool->connect("panel", zoneAgent("panel"));
    CallbackConnection copied(original);
    CallbackConnection assigned;
    assigned = original;
    EXPECT_TRUE(copied.connected());
    EXPECT_TRUE(assigned.connected());

    copied.disconnect();
    EXPECT_FALSE(original.connected());
    EXPECT_FALSE(assigned.connected());
    const auto later = zoneAgent("later");
    pool->addCallback("panel", later);
    assigned.disconnect();

    EXPECT_EQ(pool->getCallback("panel"), later);
    EXPECT_EQ(tagsOfAPass(), Tags{"later"});
}

TEST_F(CallbackConnectionTest, ConnectRefusesAnEmptyAgent) {
    EXPECT_THROW(pool->connect("empty", nullptr), std::invalid_argument);
    EXPECT_FALSE(pool->hasCallback("empty"));
}

TEST_F(CallbackConnectionTest, CallbackNamesAreTheNameIndexAscending) {
    pool->addCallback("walls", zoneAgent("walls"));
    pool->addCallback("areas", zoneAgent("areas"));
    pool->connect("zones", zoneAgent("zones"));
    EXPECT_EQ(pool->callbackNames(), (Tags{"areas", "walls", "zones"}));
    EXPECT_TRUE(pool->hasCallback("walls"));
    EXPECT_FALSE(pool->hasCallback("Walls"));
}

TEST_F(ScopedCallbackConnectionTest, DestroyingItRemovesTheAgentAndItsName) {
    {
        const ScopedCallbackConnection connection(pool->connect("panel", zoneAgent("panel")));
        EXPECT_TRUE(connection.connected());
        EXPECT_EQ(tagsOfAPass(), Tags{"panel"});
    }
    EXPECT_FALSE(pool->hasCallback("panel"));
    EXPECT_EQ(pool->callbackNames(), Tags{});
    EXPECT_EQ(tagsOfAPass(), Tags{});
}

// The callback that destroys the pool then destroys the scoped connection of
// its own agent: the pass still holds the pool's liveness flag, which tells
// the connection that the pool is gone, so it calls nothing of it.
TEST_F(ScopedCallbackConnectionTest, DestroyedByTheCallbackThatDestroyedItsPoolItTouchesNothing) {
    std::optional<ScopedCallbackConnection> connection;
    const auto panel = log.actingAgent(
        "panel",
        [this, &connection] {
            pool.reset();
            connection.reset();
        },
        {"Zone"}, {}, CallbackAgent::FirstKind);
    panel->unsetPending();
    connection.emplace(pool->connect("panel", panel));

    EXPECT_EQ(tagsOfAPass(), Tags{"panel"});
    EXPECT_EQ(pool, nullptr);
    EXPECT_FALSE(connection.has_value());
}

TEST_F(ScopedCallbackConnectionTest, AssigningOverItRemovesTheRegistrationItHeld) {
    ScopedCallbackConnection target(pool->connect("target", zoneAgent("target")));
    target = ScopedCallbackConnection(pool->connect("moved", zoneAgent("moved")));

    EXPECT_TRUE(target.connected());
    EXPECT_EQ(pool->callbackNames(), Tags{"moved"});
    EXPECT_EQ(tagsOfAPass(), Tags{"moved"});
}

TEST_F(ScopedCallbackConnectionTest, ReleaseKeepsTheRegistrationAndEmptiesTheScopedOne) {
    CallbackConnection released;
    {
        ScopedCallbackConnection scoped(pool->connect("released", zoneAgent("released")));
        released = scoped.release();
        EXPECT_FALSE(scoped.connected());
        EXPECT_FALSE(scoped.release().connected());
    }
    EXPECT_TRUE(released.connected());
    EXPECT_EQ(tagsOfAPass(), Tags{"released"});

    released.disconnect();
    EXPECT_EQ(pool->callbackNames(), Tags{});
}

// clear lets go of the agent, whose callable holds the scoped connection: it
// goes while the pool lets go of its agents, and finds nothing to remove.
TEST_F(ScopedCallbackConnectionTest, HeldByItsOwnAgentItGoesWithClear) {
    auto held = std::make_shared<ScopedCallbackConnection>();
    const std::weak_ptr<ScopedCallbackConnection> watched = held;
    *held = ScopedCallbackConnection(
        pool->connect("self", makeCallbackAgent([held](const Context&) {}, {"Zone"}, {}, CallbackAgent::FirstKind)));
    held.reset();
    pool->addCallback("other", zoneAgent("other"));

    pool->clear();

    EXPECT_TRUE(watched.expired());
    pool->addCallback("after", zoneAgent("after"));
    EXPECT_EQ(tagsOfAPass(), Tags{"after"});
}

} // namespace
