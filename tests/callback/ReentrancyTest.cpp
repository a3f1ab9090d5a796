// What a callback may do to the pool that runs it: a targeted invocation is
// allowed, a nested pass is refused before it changes anything (the running
// pass goes on and keeps its checkpoint), and destroying the pool ends the
// run once that callback returns, touching nothing of the pool.

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/RecordingAgents.h"
#include "support/ThrownMessage.h"
#include "support/WatchedBuilding.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using vadrel::makeCallbackAgent;
using vadrel::ScopedCallbackConnection;

namespace {

using testing_support::appendState;
using testing_support::Call;
using testing_support::CallLog;
using Calls = std::vector<Call>;

const std::string refusal = "CallbackPool::invokeCallbacks: called from a callback of a pass of the same pool; "
                            "a pass cannot start while another one runs";

// The watched building with agents, in invocation order: "first" and
// "second" watch walls; "later" watches roofs, which no edit touches, and
// holds an expression parameter but is not pending. The first call of
// "first" runs the action of the case.
struct Host {
    StateList states{testing_support::firstBuilding()};
    std::unique_ptr<CallbackPool> pool = std::make_unique<CallbackPool>(states);
    CallLog log;
    std::shared_ptr<CallbackAgent> later = log.agent("later", {"Roof"});
    std::vector<std::string> refusals;

    explicit Host(std::function<void(Host&)> action) {
        auto once = [this, action = std::move(action), done = false]() mutable {
            if (!std::exchange(done, true)) {
                action(*this);
            }
        };
        later->replaceAffectedExprParams({ParameterPath("Roof:r1/Area")});
        later->unsetPending();
        pool->addCallback("a", log.actingAgent("first", std::move(once), {"Zone/Wall"}));
        pool->addCallback("b", log.agent("second", {"Zone/Wall"}));
        pool->addCallback("c", later);
    }

    void tryNestedPass() {
        refusals.push_back(testing_support::messageOf<std::logic_error>([this] { pool->invokeCallbacks(); }));
    }
};

void setWallArea(StateList& states, const std::string& wall, double area) {
    appendState(states, [&](ModelEditor& editor) {
        editor.setParameter(ObjectPath("/Zone:z1/Wall:" + wall), "Area", RealParameter(area));
    });
}

const Calls noCalls;
const Context w1{{"Zone", "z1"}, {"Wall", "w1"}};
const Context w2{{"Zone", "z1"}, {"Wall", "w2"}};
const Context w3{{"Zone", "z2"}, {"Wall", "w3"}};

TEST(ReentrancyTest, CallbacksThatCallTheirOwnPool) {
    struct Case {
        std::string what;
        bool targeted; // the run is invokeCallbacksFor w1, else a pass over w1's edit
        std::function<void(Host&)> action;
        Calls run;
        Calls nextPass; // a pass with no further edit, when the pool still exists
        std::vector<std::string> refusals;
        std::vector<std::string> editedWalls = {"w1"}; // the pass's edit
    };
    const std::vector<Case> cases{
        {"nested pass",
         false,
         [](Host& host) { host.tryNestedPass(); },
         {{"first", w1}, {"second", w1}},
         noCalls,
         {refusal}},
        {"newer state, then a nested pass",
         false,
         [](Host& host) {
             setWallArea(host.states, "w2", 21.0);
             host.tryNestedPass();
         },
         {{"first", w1}, {"second", w1}},
         {{"first", w2}, {"second", w2}},
         {refusal}},
        {"nested pass, then a later agent made pending",
         false,
         [](Host& host) {
             host.tryNestedPass();
             host.later->setPending();
         },
         {{"first", w1}, {"second", w1}, {"later", {{"Roof", "r1"}}}},
         noCalls,
         {refusal}},
        {"targeted invocation during a pass",
         false,
         [](Host& host) { host.pool->invokeCallbacksFor({"Zone:z2/Wall:w3"}, {}); },
         {{"first", w1}, {"first", w3}, {"second", w3}, {"second", w1}},
         noCalls,
         {}},
        {"pool destroyed during a pass", false, [](Host& host) { host.pool.reset(); }, {{"first", w1}}, noCalls, {}},
        {"pool destroyed at the first of an agent's two calls",
         false,
         [](Host& host) { host.pool.reset(); },
         {{"first", w1}},
         noCalls,
         {},
         {"w1", "w2"}},
        {"another pool's pass, then the pool destroyed at the first of an agent's two calls",
         false,
         [](Host& host) {
             StateList otherStates{ModelTree()};
             CallbackPool other(otherStates);
             other.addCallback("roofs", host.log.agent("other", {"Roof"}));
             appendState(otherStates, [](ModelEditor& editor) { editor.addObject(ObjectPath("/Roof:r2")); });
             other.invokeCallbacks();
             host.pool.reset();
         },
         {{"first", w1}, {"other", {{"Roof", "r2"}}}},
         noCalls,
         {},
         {"w1", "w2"}},
        {"pool destroyed during a targeted invocation",
         true,
         [](Host& host) { host.pool.reset(); },
         {{"first", w1}},
         noCalls,
         {}},
        {"pool destroyed by a targeted invocation's callback during a pass",
         false,
         [](Host& host) {
             host.pool->invokeCallbacksFor({"Zone:z2/Wall:w3"}, {});
             host.pool.reset();
         },
         {{"first", w1}, {"first", w3}, {"second", w3}},
         noCalls,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host(c.action);
        if (c.targeted) {
            host.pool->invokeCallbacksFor({"Zone:z1/Wall:w1"}, {});
        } else {
            for (const std::string& wall : c.editedWalls) {
                setWallArea(host.states, wall, 11.0);
            }
            host.pool->invokeCallbacks();
        }
        EXPECT_EQ(host.log.take(), c.run);
        EXPECT_EQ(host.refusals, c.refusals);
        if (host.pool) {
            host.pool->invokeCallbacks();
            EXPECT_EQ(host.log.take(), c.nextPass);
        }
    }
}

// Runs an action of the host when the last agent holding it lets go of its
// callable, as a host's object captured by a callback may do in its destructor.
class ReleaseAction {
public:
    explicit ReleaseAction(std::function<void()> action) : m_action(std::move(action)) {}
    ReleaseAction(const ReleaseAction&) = delete;
    ReleaseAction& operator=(const ReleaseAction&) = delete;
    ~ReleaseAction() { m_action(); }

private:
    std::function<void()> m_action;
};

// A pool whose agent "x" watches doors (no pass selects it) and runs
// onRelease when it is let go of; "y", connected, and "z", whose first call
// runs inPass, watch walls. order gives the order of registration.
struct ReleasingHost {
    using Action = std::function<void(ReleasingHost&)>;

    ReleasingHost(const std::string& order, const Action& onRelease, const Action& inPass) {
        for (const char agent : order) {
            if (agent == 'x') {
                auto release = std::make_shared<ReleaseAction>([this, onRelease] { onRelease(*this); });
                pool->addCallback(
                    "x", makeCallbackAgent([release](const Context&) {}, {"Zone/Door"}, {}, CallbackAgent::Changed));
            } else if (agent == 'y') {
                connection = ScopedCallbackConnection(
                    pool->connect("y", log.agent("y", {"Zone/Wall"}, {}, CallbackAgent::Changed)));
            } else {
                pool->addCallback("z", log.actingAgent("z", testing_support::once([this, inPass] {
                                                           if (inPass) {
                                                               inPass(*this);
                                                           }
                                                       }),
                                                       {"Zone/Wall"}, {}, CallbackAgent::Changed));
            }
        }
    }

    StateList states{testing_support::firstBuilding()};
    std::unique_ptr<CallbackPool> pool = std::make_unique<CallbackPool>(states);
    CallLog log;
    ScopedCallbackConnection connection;
};

// The destructor of a host's callable runs once the pool is consistent
// again, however the agent was let go of, and may use the pool in any way.
TEST(ReentrancyTest, DestructorsOfHostCallablesMayUseThePool) {
    using Action = ReleasingHost::Action;
    const Action none;
    const Action disconnectY = [](ReleasingHost& host) { host.connection.disconnect(); };
    const Action addLate = [](ReleasingHost& host) {
        host.pool->addCallback("late", host.log.agent("late", {"Zone/Wall"}, {}, CallbackAgent::Changed));
    };
    const Action removeX = [](ReleasingHost& host) { host.pool->removeCallback("x"); };
    const Action clear = [](ReleasingHost& host) { host.pool->clear(); };
    const Action destroy = [](ReleasingHost& host) { host.pool.reset(); };
    struct Case {
        std::string what;
        std::string order;
        Action onRelease;
        Action inPass;    // at z's first call
        Action afterPass; // by the host, after the first pass
        Calls firstPass;  // over w1's edit
        std::vector<std::string> names;
        Calls secondPass; // over w2's edit
    };
    const std::vector<Case> cases{
        {"removed during a pass, its release disconnecting an earlier agent",
         "xyz",
         disconnectY,
         removeX,
         none,
         {{"y", w1}, {"z", w1}},
         {"z"},
         {{"z", w2}}},
        {"removed during a pass, its release disconnecting a later agent",
         "xzy",
         disconnectY,
         removeX,
         none,
         {{"z", w1}, {"y", w1}},
         {"z"},
         {{"z", w2}}},
        {"removed by the host, its release disconnecting another agent",
         "xyz",
         disconnectY,
         none,
         removeX,
         {{"y", w1}, {"z", w1}},
         {"z"},
         {{"z", w2}}},
        {"cleared by the host, its release adding an agent",
         "yxz",
         addLate,
         none,
         clear,
         {{"y", w1}, {"z", w1}},
         {"late"},
         {{"late", w2}}},
        {"cleared during a pass, its release adding an agent",
         "xyz",
         addLate,
         clear,
         none,
         {{"y", w1}, {"z", w1}},
         {"late"},
         {{"late", w2}}},
        {"released with the pool, its release disconnecting from the gone pool",
         "xyz",
         disconnectY,
         none,
         destroy,
         {{"y", w1}, {"z", w1}},
         {},
         noCalls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleasingHost host(c.order, c.onRelease, c.inPass);
        setWallArea(host.states, "w1", 11.0);
        host.pool->invokeCallbacks();
        EXPECT_EQ(host.log.take(), c.firstPass);
        if (c.afterPass) {
            c.afterPass(host);
        }
        if (!host.pool) {
            continue;
        }
        EXPECT_EQ(host.pool->callbackNames(), c.names);
        setWallArea(host.states, "w2", 21.0);
        host.pool->invokeCallbacks();
        EXPECT_EQ(host.log.take(), c.secondPass);
    }
}

// A callback removes a later agent and copies the pool: the running pass
// began with the removed agent and still runs it; the copy neither holds
// nor runs it.
TEST(ReentrancyTest, PoolCopiedByACallbackAfterARemovalLeavesTheRemovedAgentOut) {
    std::unique_ptr<CallbackPool> copy;
    Host host([&copy](Host& running) {
        running.pool->removeCallback("b");
        copy = std::make_unique<CallbackPool>(*running.pool);
    });
    setWallArea(host.states, "w1", 11.0);
    host.pool->invokeCallbacks();
    EXPECT_EQ(host.log.take(), (Calls{{"first", w1}, {"second", w1}})) << "the pass began with the removed agent";
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->hasCallback("b"));
    setWallArea(host.states, "w2", 21.0);
    copy->invokeCallbacks();
    EXPECT_EQ(host.log.take(), (Calls{{"first", w1}, {"first", w2}}))
        << "the copy compares from the state before the pass";
}

} // namespace
