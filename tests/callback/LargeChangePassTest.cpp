// Passes over edit histories in which a large share of the model changes at
// once: objects added, removed and changed by the hundred, "_all_" siblings,
// watched and scanned parameters, contexts of several types and lengths.
// Every pass is checked call for call against the calls that the plain walk
// of both states in support/PassOracle.h expects.

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/NamesDifferingLate.h"
#include "support/PassOracle.h"
#include "support/RandomEdits.h"
#include "support/RandomValues.h"
#include "support/Segments.h"
#include "support/ThreadSettings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <list>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::AgentDescription;
using testing_support::below;
using testing_support::Call;
using testing_support::EditChoices;
using testing_support::expectedPassCalls;
using testing_support::largeEdit;
using testing_support::pick;
using testing_support::recordingCallback;
using testing_support::Rng;
using testing_support::Segments;
using testing_support::Sink;
using testing_support::ThreadSetting;

// Walls and doors are also named alike for their first 7 or 30 bytes, so
// that their contexts differ late in the first pair and, as often as not,
// the other way in a later one.
const std::vector<std::string> zoneNames{"z0", "z1", "z2", "z3", "z4", "z5"};
const std::vector<std::string> wallNames = testing_support::joinedNames(
    {"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", ""}, testing_support::lateDifferingNames());
const std::vector<std::string> doorNames =
    testing_support::joinedNames({"d0", "d1", "d2", "d3"}, testing_support::lateDifferingNames());

// ---- Edits ----------------------------------------------------------------------

Segments randomObject(Rng& rng) {
    const std::size_t shape = below(rng, 4);
    Segments segments{{"Zone", pick(rng, zoneNames)}};
    if (shape == 3) {
        segments.emplace_back("Door", pick(rng, doorNames));
        return segments;
    }
    if (shape >= 1) {
        segments.emplace_back("Wall", pick(rng, wallNames));
    }
    if (shape == 2) {
        segments.emplace_back("Door", pick(rng, doorNames));
    }
    return segments;
}

const EditChoices choices{{"p", "q", "r"}, &randomObject};

// ---- The agents ------------------------------------------------------------------

AgentDescription described(const std::string& tag, std::vector<std::string> objectTexts,
                           std::vector<std::string> parameterTexts, CallbackAgent::CallbackSpec spec, bool scanAll) {
    AgentDescription agent;
    agent.tag = tag;
    agent.objectTexts = std::move(objectTexts);
    agent.parameterTexts = std::move(parameterTexts);
    agent.spec = spec;
    agent.scanAll = scanAll;
    agent.pending = false;
    return agent;
}

const std::vector<AgentDescription> agentSpecs{
    described("changed walls", {"/Zone/Wall"}, {}, CallbackAgent::Changed, false),
    described("walls of z1 and their siblings", {"/Zone:z1/Wall:_all_"}, {},
              CallbackAgent::FirstKind | CallbackAgent::ThirdKind, false),
    described("p of walls", {}, {"/Zone/Wall/p"}, CallbackAgent::Changed, false),
    described("doors and zones", {"/Zone/Wall/Door", "/Zone"}, {},
              CallbackAgent::FirstKind | CallbackAgent::Changed | CallbackAgent::ThirdKind, false),
    described("all doors, q of wall doors scanned", {"/Door:_all_"}, {"/Zone/Wall/Door/q"}, CallbackAgent::Changed,
              true),
};

std::vector<Call> expectedCalls(const ModelTree& before, const ModelTree& after) {
    std::vector<std::size_t> order(agentSpecs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    return expectedPassCalls(agentSpecs, order, before, after);
}

// ---- The histories -------------------------------------------------------------

class LargeChangePassTest : public ::testing::Test {
protected:
    void addAgents(CallbackPool& pool) {
        for (const AgentDescription& spec : agentSpecs) {
            Sink& sink = sinks.emplace_back(Sink{spec.tag, &calls});
            pool.addCallback(spec.tag, spec.make(recordingCallback(sink)));
        }
    }

    // Appends a large edit of the newest state and runs the pass over it;
    // returns the calls of that pass.
    std::vector<Call> passOverLargeEdit(Rng& rng, StateList& states, CallbackPool& pool) {
        states.push_back(largeEdit(rng, states.back(), choices));
        calls.clear();
        pool.invokeCallbacks();
        return calls;
    }

    std::vector<Call> calls;
    std::list<Sink> sinks;
};

// On one thread and spread over four alike.
TEST_F(LargeChangePassTest, EveryPassCallsWhatThePlainWalkOfBothStatesExpects) {
    constexpr int kSeeds = 6;
    constexpr int kSteps = 12;
    for (const ThreadSetting& threads : testing_support::threadSettings()) {
        SCOPED_TRACE(threads.name);
        std::size_t delivered = 0;
        for (int seed = 0; seed < kSeeds; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            Rng rng(static_cast<Rng::result_type>(seed));
            StateList states{ModelTree()};
            CallbackPool pool(states);
            threads.applyTo(pool);
            addAgents(pool);
            for (int step = 0; step < kSteps; ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                passOverLargeEdit(rng, states, pool);
                const std::vector<Call> expected = expectedCalls(*std::prev(states.end(), 2), states.back());
                ASSERT_EQ(calls, expected);
                delivered += calls.size();
            }
        }
        // The histories are large enough to matter: thousands of calls in all.
        EXPECT_GT(delivered, 2000u);
    }
}

// An agent executed on its own over the change adapter reads it through the
// change's queries, while a pass reads the difference's records in place:
// both must make the same calls over the same large changes.
TEST_F(LargeChangePassTest, AnAgentExecutedOverTheChangeCallsWhatThePassCalls) {
    constexpr int kSteps = 8;
    Rng rng(7);
    StateList states{ModelTree()};
    CallbackPool pool(states);
    addAgents(pool);
    for (int step = 0; step < kSteps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::vector<Call> passCalls = passOverLargeEdit(rng, states, pool);

        calls.clear();
        TreeDifference difference;
        compareTrees(*std::prev(states.end(), 2), states.back(), difference);
        const ModelChangeAdapter change(difference);
        const ImmutableModelDatabase data(states.back());
        for (const AgentDescription& spec : agentSpecs) {
            pool.getCallback(spec.tag)->execute(data, change);
        }
        ASSERT_EQ(calls, passCalls);
    }
}

} // namespace
