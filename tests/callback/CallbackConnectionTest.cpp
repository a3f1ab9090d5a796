// A connection removes exactly the registration that connect made, whatever
// happened to the pool, the name or the agent meanwhile.

#include "callback/Callback.h"

#include "support/RecordingAgents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using vadrel::CallbackConnection;
using vadrel::makeCallbackAgent;

namespace {

using testing_support::appendState;
using testing_support::Call;
using testing_support::CallLog;

class CallbackConnectionTest : public ::testing::Test {
protected:
    std::shared_ptr<CallbackAgent> zoneAgent(const std::string& tag) {
        auto made = log.agent(tag, {"Zone"}, {}, CallbackAgent::FirstKind);
        made->unsetPending();
        return made;
    }

    // Adds a zone and runs a pass; returns the tags called.
    std::vector<std::string> tagsOfAPass() {
        appendState(states,
                    [this](ModelEditor& editor) { editor.addObject(ObjectPath("Zone:z" + std::to_string(++zones))); });
        pool->invokeCallbacks();
        std::vector<std::string> tags;
        for (const Call& call : log.take()) {
            tags.push_back(call.tag);
        }
        return tags;
    }

    using Tags = std::vector<std::string>;

    CallLog log;
    StateList states{ModelTree()};
    std::unique_ptr<CallbackPool> pool = std::make_unique<CallbackPool>(states);
    int zones = 0;
};

TEST_F(CallbackConnectionTest, DestroyingTheConnectionRemovesTheAgentAndItsName) {
    {
        const CallbackConnection connection = pool->connect("panel", zoneAgent("panel"));
        EXPECT_TRUE(connection.connected());
        EXPECT_TRUE(pool->hasCallback("panel"));
        EXPECT_EQ(tagsOfAPass(), Tags{"panel"});
    }
    EXPECT_FALSE(pool->hasCallback("panel"));
    EXPECT_EQ(pool->callbackNames(), Tags{});
    EXPECT_EQ(tagsOfAPass(), Tags{});
}

// The name reused by a later registration keeps leading to the later agent,
// which keeps running; the connection takes back only its own place.
TEST_F(CallbackConnectionTest, ReusedNameKeepsTheLaterAgent) {
    CallbackConnection first = pool->connect("panel", zoneAgent("first"));
    const auto second = zoneAgent("second");
    pool->addCallback("panel", second);

    first.disconnect();

    EXPECT_FALSE(first.connected());
    EXPECT_EQ(pool->getCallback("panel"), second);
    EXPECT_EQ(tagsOfAPass(), Tags{"second"});
}

// Two connections under one name each take back their own agent: the
// panel opened twice and closed twice leaves nothing running.
TEST_F(CallbackConnectionTest, PanelOpenedTwiceAndClosedTwiceLeavesNothing) {
    CallbackConnection first = pool->connect("panel", zoneAgent("first"));
    CallbackConnection second = pool->connect("panel", zoneAgent("second"));
    EXPECT_EQ(tagsOfAPass(), (Tags{"first", "second"}));

    second.disconnect();
    EXPECT_FALSE(pool->hasCallback("panel"));
    EXPECT_EQ(tagsOfAPass(), Tags{"first"});
    first.disconnect();
    EXPECT_EQ(tagsOfAPass(), Tags{});
}

TEST_F(CallbackConnectionTest, MovedConnectionOwnsTheRegistrationAndReleasedOneForgetsIt) {
    CallbackConnection moved;
    EXPECT_FALSE(moved.connected());
    {
        CallbackConnection made = pool->connect("moved", zoneAgent("moved"));
        moved = std::move(made);
        EXPECT_FALSE(made.connected());
    }
    EXPECT_TRUE(moved.connected());
    {
        CallbackConnection released = pool->connect("released", zoneAgent("released"));
        released.release();
        EXPECT_FALSE(released.connected());
    }
    EXPECT_EQ(pool->callbackNames(), (Tags{"moved", "released"}));

    CallbackConnection target = pool->connect("target", zoneAgent("target"));
    target = std::move(moved);
    EXPECT_EQ(pool->callbackNames(), (Tags{"moved", "released"})) << "assignment disconnects the target first";
    EXPECT_EQ(tagsOfAPass(), (Tags{"moved", "released"}));
}

// A registration that is gone already, or a pool that is gone, leaves the
// connection nothing to do.
TEST_F(CallbackConnectionTest, GoneRegistrationsAndPoolsAreSafe) {
    CallbackConnection removed = pool->connect("removed", zoneAgent("removed"));
    CallbackConnection cleared = pool->connect("cleared", zoneAgent("cleared"));
    EXPECT_TRUE(pool->removeCallback("removed"));
    EXPECT_FALSE(removed.connected());
    const auto later = zoneAgent("later");
    pool->addCallback("removed", later);
    removed.disconnect();
    EXPECT_EQ(pool->getCallback("removed"), later) << "a name reused after the removal is not touched";

    pool->clear();
    EXPECT_FALSE(cleared.connected());
    CallbackConnection outlives = pool->connect("outlives", zoneAgent("outlives"));
    pool.reset();
    EXPECT_FALSE(outlives.connected());
    outlives.disconnect();
}

// Disconnecting from a callback during a pass follows removeCallback: the
// pass runs the agents as they stood when it began; the next pass does not.
TEST_F(CallbackConnectionTest, DisconnectFromACallbackTakesEffectFromTheNextPass) {
    CallbackConnection later;
    const auto first = log.actingAgent(
        "first", [&later] { later.disconnect(); }, {"Zone"}, {}, CallbackAgent::FirstKind);
    first->unsetPending();
    pool->addCallback("first", first);
    later = pool->connect("later", zoneAgent("later"));

    EXPECT_EQ(tagsOfAPass(), (Tags{"first", "later"}));
    EXPECT_FALSE(pool->hasCallback("later"));
    EXPECT_EQ(tagsOfAPass(), Tags{"first"});
}

TEST_F(CallbackConnectionTest, ConnectRefusesAnEmptyAgent) {
    EXPECT_THROW((void)pool->connect("empty", nullptr), std::invalid_argument);
    EXPECT_FALSE(pool->hasCallback("empty"));
}

TEST_F(CallbackConnectionTest, CallbackNamesAreTheNameIndexAscending) {
    pool->addCallback("walls", zoneAgent("walls"));
    pool->addCallback("areas", zoneAgent("areas"));
    const CallbackConnection connection = pool->connect("zones", zoneAgent("zones"));
    EXPECT_EQ(pool->callbackNames(), (Tags{"areas", "walls", "zones"}));
    EXPECT_TRUE(pool->hasCallback("walls"));
    EXPECT_FALSE(pool->hasCallback("Walls"));
}

// A connection held only by its own agent's callable is destroyed while it
// disconnects (letting go of the agent frees the callable); it touches
// nothing of itself afterwards.
TEST_F(CallbackConnectionTest, ConnectionHeldByItsOwnAgentMayDisconnect) {
    auto held = std::make_shared<CallbackConnection>();
    CallbackConnection* connection = held.get();
    *held = pool->connect("self", makeCallbackAgent([held](const Context&) {}, {"Zone"}, {}, CallbackAgent::FirstKind));
    held.reset();
    ASSERT_TRUE(connection->connected());

    connection->disconnect();

    EXPECT_FALSE(pool->hasCallback("self"));
    EXPECT_EQ(tagsOfAPass(), Tags{});
}

} // namespace
