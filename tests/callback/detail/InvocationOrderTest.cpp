// The invocation order of a pool and the selection of a pass: which agents a
// pass runs for the reported types, in which order, and how removals and
// pending flips during a pass change that.

#include "callback/detail/InvocationOrder.h"

#include "callback/Callback.h"
#include "support/RandomValues.h"
#include "support/RecordingAgents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::CallLog;
using vadrel::detail::InvocationOrder;

class InvocationOrderTest : public ::testing::Test {
protected:
    // An agent watching the given types (object watches), not pending.
    std::shared_ptr<CallbackAgent> agent(const std::string& tag, const std::vector<std::string>& types) {
        auto made = log.agent(tag, types);
        made->unsetPending();
        return made;
    }

    std::uint64_t add(InvocationOrder& order, const std::shared_ptr<CallbackAgent>& made) {
        order.reserveFor(*made);
        return order.append(made);
    }

    // The agents a pass over order selects for types, as their addresses.
    static std::vector<const CallbackAgent*> selected(InvocationOrder& order, const std::vector<std::string>& types) {
        const bool alive = true;
        const InvocationOrder::Pass pass(order, types, alive);
        std::vector<const CallbackAgent*> agents;
        for (std::size_t i = 0; i < pass.size(); ++i) {
            agents.push_back(&pass.agent(i));
        }
        return agents;
    }

    // Makes made deliver expression contexts.
    static void deliverExpressions(CallbackAgent& made) {
        made.replaceAffectedExprParams({ParameterPath("/Zone:z1/Area")});
        made.setPending();
    }

    CallLog log;
};

TEST_F(InvocationOrderTest, PassSelectsTheAgentsOfTheReportedTypesAndTheExpressionAgentsInOrder) {
    InvocationOrder order;
    const auto zones = agent("zones", {"Zone"});
    const auto walls = agent("walls", {"Zone/Wall"});
    const auto both = agent("both", {"Zone", "Zone/Wall"});
    const auto roofs = agent("roofs", {"Roof"});
    for (const auto& made : {zones, walls, both, roofs}) {
        add(order, made);
    }
    deliverExpressions(*roofs);

    struct Case {
        std::vector<std::string> types;
        std::vector<const CallbackAgent*> expected;
    };
    const std::vector<Case> cases = {
        {{}, {roofs.get()}},
        {{"Wall"}, {walls.get(), both.get(), roofs.get()}},
        {{"Zone", "Wall"}, {zones.get(), walls.get(), both.get(), roofs.get()}},
        {{"Window"}, {roofs.get()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.types.size()) + " types");
        EXPECT_EQ(selected(order, c.types), c.expected);
    }
    roofs->unsetPending();
    EXPECT_EQ(selected(order, {}), std::vector<const CallbackAgent*>{});
}

// Removing an agent that stands before an expression agent moves the
// latter's position: the next pass still runs it.
TEST_F(InvocationOrderTest, RemovingAnEarlierAgentKeepsALaterExpressionAgentSelected) {
    InvocationOrder order;
    const auto first = agent("first", {"Zone"});
    const auto second = agent("second", {"Zone"});
    const auto expressions = agent("expressions", {"Roof"});
    for (const auto& made : {first, second, expressions}) {
        add(order, made);
    }
    deliverExpressions(*expressions);
    EXPECT_EQ(selected(order, {}), std::vector<const CallbackAgent*>{expressions.get()});

    order.removeAgent(*first);

    EXPECT_EQ(selected(order, {}), std::vector<const CallbackAgent*>{expressions.get()});
    EXPECT_EQ(selected(order, {"Zone"}), (std::vector<const CallbackAgent*>{second.get(), expressions.get()}));
}

// A registration removes exactly its own place, also when the agent holds
// another; an unknown or spent registration changes nothing.
TEST_F(InvocationOrderTest, RemovingARegistrationRemovesExactlyItsPlace) {
    InvocationOrder order;
    const auto zones = agent("zones", {"Zone"});
    const auto walls = agent("walls", {"Wall"});
    const std::uint64_t firstZones = add(order, zones);
    add(order, walls);
    const std::uint64_t secondZones = add(order, zones);

    EXPECT_EQ(order.removeRegistration(firstZones), zones);
    EXPECT_FALSE(order.holds(firstZones));
    EXPECT_TRUE(order.holds(secondZones));
    EXPECT_EQ(order.removeRegistration(firstZones), nullptr);
    EXPECT_EQ(order.removeRegistration(secondZones + 100), nullptr);

    EXPECT_EQ(selected(order, {"Zone", "Wall"}), (std::vector<const CallbackAgent*>{walls.get(), zones.get()}));
    EXPECT_EQ(order.removeRegistration(secondZones), zones);
    EXPECT_EQ(selected(order, {"Zone", "Wall"}), std::vector<const CallbackAgent*>{walls.get()});
}

// During a pass, a removal or a clear leaves the pass with the order as it
// began; an agent after the running one that starts delivering expression
// contexts joins the pass once, in its place.
TEST_F(InvocationOrderTest, PassKeepsItsOrderAndTakesInAgentsThatStartDeliveringExpressions) {
    InvocationOrder order;
    const auto zones = agent("zones", {"Zone"});
    const auto walls = agent("walls", {"Wall"});
    const auto later = agent("later", {"Roof"});
    const auto last = agent("last", {"Zone"});
    for (const auto& made : {zones, walls, later, last}) {
        add(order, made);
    }
    const bool alive = true;
    InvocationOrder::Pass pass(order, {"Zone"}, alive);
    ASSERT_EQ(pass.size(), 2U);
    EXPECT_TRUE(order.running());

    order.removeAgent(*walls);
    deliverExpressions(*later);
    pass.addAgentsNowDelivering(0);
    order.clear();
    pass.addAgentsNowDelivering(0);

    ASSERT_EQ(pass.size(), 3U);
    EXPECT_EQ(&pass.agent(0), zones.get());
    EXPECT_EQ(&pass.agent(1), later.get());
    EXPECT_EQ(&pass.agent(2), last.get());
}

// A copy has an epoch of its own: a pending flip reaches both orders.
TEST_F(InvocationOrderTest, CopyHasItsOwnEpochWhichTheAgentsSignal) {
    InvocationOrder order;
    const auto roofs = agent("roofs", {"Roof"});
    add(order, roofs);
    EXPECT_TRUE(selected(order, {}).empty());
    InvocationOrder copy(order);
    EXPECT_FALSE(copy.running());
    EXPECT_TRUE(selected(copy, {}).empty());

    deliverExpressions(*roofs);

    EXPECT_EQ(selected(order, {}), std::vector<const CallbackAgent*>{roofs.get()});
    EXPECT_EQ(selected(copy, {}), std::vector<const CallbackAgent*>{roofs.get()});
}

// Removals in any order, by registration and by agent, between passes and
// during them, with the gaps closed now and then: every pass selects exactly
// the places not removed, in the order of addition, and holds answers for
// each registration as a list of the places would.
TEST_F(InvocationOrderTest, ManyRemovalsKeepThePassOrderOfThePlacesLeft) {
    testing_support::Rng rng(7);
    InvocationOrder order;
    struct Kept {
        std::uint64_t registration;
        std::shared_ptr<CallbackAgent> agent;
    };
    std::vector<Kept> kept;
    std::vector<std::shared_ptr<CallbackAgent>> agents;
    for (int i = 0; i < 40; ++i) {
        agents.push_back(agent("a" + std::to_string(i), {i % 2 == 0 ? "Zone" : "Wall"}));
    }
    const auto expectSelection = [&] {
        std::vector<const CallbackAgent*> expected;
        for (const Kept& place : kept) {
            expected.push_back(place.agent.get());
        }
        EXPECT_EQ(selected(order, {"Zone", "Wall"}), expected);
    };
    std::vector<std::uint64_t> removed;
    for (int round = 0; round < 300; ++round) {
        const std::size_t action = testing_support::below(rng, 4);
        if (action < 2 || kept.empty()) {
            const auto& made = testing_support::pick(rng, agents);
            kept.push_back({add(order, made), made});
        } else if (action == 2) {
            const std::size_t victim = testing_support::below(rng, kept.size());
            EXPECT_EQ(order.removeRegistration(kept[victim].registration), kept[victim].agent);
            removed.push_back(kept[victim].registration);
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(victim));
        } else {
            const std::shared_ptr<CallbackAgent> victim = testing_support::pick(rng, kept).agent;
            const bool alive = true;
            const InvocationOrder::Pass pass(order, {}, alive);
            order.removeAgent(*victim);
            for (const Kept& place : kept) {
                if (place.agent == victim) {
                    removed.push_back(place.registration);
                }
            }
            kept.erase(
                std::remove_if(kept.begin(), kept.end(), [&](const Kept& place) { return place.agent == victim; }),
                kept.end());
        }
        expectSelection();
    }
    for (const Kept& place : kept) {
        EXPECT_TRUE(order.holds(place.registration));
    }
    for (const std::uint64_t registration : removed) {
        EXPECT_FALSE(order.holds(registration));
        EXPECT_EQ(order.removeRegistration(registration), nullptr);
    }
}

} // namespace
