// Model-based test of the pool: random agents over random edit histories.
// For every pass, and for every targeted invocation, the expected calls come
// from the plain model of support/PassOracle.h; they are compared call for
// call, in order, with what the recording callbacks saw.

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/NamesDifferingLate.h"
#include "support/PassOracle.h"
#include "support/RandomAgents.h"
#include "support/RandomEdits.h"
#include "support/RandomValues.h"
#include "support/RecordingAgents.h"
#include "support/Segments.h"
#include "support/ThreadSettings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::AgentChoices;
using testing_support::AgentDescription;
using testing_support::below;
using testing_support::Call;
using testing_support::CallLog;
using testing_support::chance;
using testing_support::describeCalls;
using testing_support::EditChoices;
using testing_support::expectedTargetedCalls;
using testing_support::joinedNames;
using testing_support::lateDifferingNames;
using testing_support::nextState;
using testing_support::OracleCounts;
using testing_support::parameterPathsOf;
using testing_support::pick;
using testing_support::PlainChange;
using testing_support::plainChangeBetween;
using testing_support::PlainParameter;
using testing_support::PlainRegistry;
using testing_support::randomAgentDescription;
using testing_support::randomExpressions;
using testing_support::randomObjectText;
using testing_support::randomParameterText;
using testing_support::randomSegments;
using testing_support::randomState;
using testing_support::Rng;
using testing_support::Segments;
using testing_support::ThreadSetting;

using Calls = std::vector<Call>;

// A small alphabet, so that agents and edits meet often; its object names
// also agree in their first 7 or 30 bytes and differ after them, so that
// contexts told apart late in one pair, and the other way in a later pair,
// meet in one delivery.
const std::vector<std::string> typeNames{"A", "B", "b"};
const std::vector<std::string> objectNames = joinedNames({"x", "X", "y", ""}, lateDifferingNames());
const std::vector<std::string> parameterNames{"p", "P", "q"};
const std::vector<std::string> agentNames{"a", "b", "c", "B", "d"};
// The model's objects are now and then named "_all_", which is no pattern there.
const std::vector<std::string> modelObjectNames = joinedNames({"x", "X", "y", "", "_all_"}, lateDifferingNames());

// Watched paths: names from the alphabet, "_all_" (and near misses) often as
// the last name, now and then an unknown type, an empty segment or a path
// without segments.
testing_support::WatchChoices watchChoices() {
    testing_support::WatchChoices watch;
    watch.types = typeNames;
    watch.names = objectNames;
    watch.parameterNames = parameterNames;
    watch.mostDepth = 3;
    watch.mostOwnerDepth = 2;
    watch.noSegments = 0.04;
    watch.parameterBelowRoot = 0.1;
    watch.unknownType = "C";
    watch.unknownTypes = 0.05;
    watch.lastAllNames = 0.3;
    watch.nearMisses = 0.06;
    watch.innerEmptySegments = 0.03;
    watch.leadingSlash = 0.5;
    watch.colonBeforeEmptyName = 0.2;
    return watch;
}

// An affected expression parameter on an object of the alphabet, 0 to 2 levels deep.
PlainParameter randomExpression(Rng& rng) {
    PlainParameter parameter;
    const std::size_t depth = chance(rng, 0.1) ? 0 : 1 + below(rng, 2);
    parameter.object = randomSegments(rng, depth, typeNames, objectNames);
    parameter.name = pick(rng, parameterNames);
    return parameter;
}

AgentChoices agentChoices() {
    AgentChoices agents;
    agents.watch = watchChoices();
    agents.mostObjects = 2;
    agents.mostParameters = 2;
    agents.someWatch = true;
    agents.oddSpecs = 0.1;
    agents.scanAll = 0.4;
    agents.pending = 0.6;
    agents.withExpressions = 0.3;
    agents.mostExpressions = 3;
    agents.expression = &randomExpression;
    return agents;
}

const AgentChoices agentAlphabet = agentChoices();

Segments randomObject(Rng& rng) {
    const std::size_t depth = 1 + below(rng, 3);
    return randomSegments(rng, depth, typeNames, modelObjectNames);
}

const EditChoices choices{parameterNames, &randomObject};

/// Counts of what the scenarios exercised, so that a weak generator shows.
struct Coverage {
    std::size_t scenarios = 0;
    std::size_t passes = 0;
    std::size_t emptyPasses = 0;
    std::size_t passCalls = 0;
    std::size_t targetedInvocations = 0;
    std::size_t targetedCalls = 0;
    OracleCounts oracle;
    std::size_t failures = 0;
};

// ---- One scenario ----------------------------------------------------------

/// The pool as the model sees it, beside the pool itself.
class Scenario {
public:
    Scenario(std::size_t number, Rng& rng, Coverage& coverage, const ThreadSetting& threads)
        : m_number(number), m_rng(rng), m_coverage(coverage), m_states{firstState(rng)}, m_pool(m_states),
          m_seen(m_states.front()) {
        threads.applyTo(m_pool);
    }

    void run() {
        const std::size_t count = 1 + below(m_rng, 6);
        for (std::size_t i = 0; i < count; ++i) {
            addRandomAgent();
        }
        for (m_pass = 0; m_pass < 10 && m_coverage.failures < 3; ++m_pass) {
            changeHost();
            checkPass();
            if (chance(m_rng, 0.5)) {
                checkTargetedInvocation();
            }
        }
    }

private:
    static ModelTree firstState(Rng& rng) {
        const std::size_t steps = below(rng, 4);
        return randomState(rng, steps, choices);
    }

    void addRandomAgent() {
        m_descriptions.push_back(
            randomAgentDescription(m_rng, agentAlphabet, "a" + std::to_string(m_descriptions.size())));
        m_agents.push_back(m_descriptions.back().make(m_log.callback(m_descriptions.back().tag)));
        add(m_agents.size() - 1);
        if (chance(m_rng, 0.1)) {
            add(m_agents.size() - 1); // the same agent a second time
        }
    }

    void add(std::size_t agent) {
        const std::string& name = pick(m_rng, agentNames);
        m_pool.addCallback(name, m_agents[agent]);
        m_registry.add(name, agent);
    }

    void removeRandomName() {
        const std::string& name = pick(m_rng, agentNames);
        EXPECT_EQ(m_pool.removeCallback(name), m_registry.remove(name)) << "name " << name;
    }

    // Between passes the host edits the model, switches pending flags,
    // replaces affected expression parameters, adds and removes agents, resets.
    void changeHost() {
        for (std::size_t i = 0; i < m_agents.size(); ++i) {
            AgentDescription& description = m_descriptions[i];
            if (chance(m_rng, 0.15)) {
                description.pending = !description.pending;
                description.pending ? m_agents[i]->setPending() : m_agents[i]->unsetPending();
            }
            if (chance(m_rng, 0.1)) {
                description.affected = randomExpressions(m_rng, agentAlphabet, 3);
                m_agents[i]->replaceAffectedExprParams(parameterPathsOf(description.affected));
            }
        }
        if (chance(m_rng, 0.1)) {
            addRandomAgent();
        }
        if (chance(m_rng, 0.05)) {
            removeRandomName();
        }
        if (chance(m_rng, 0.85)) {
            m_states.push_back(nextState(m_rng, m_states.back(), choices));
        }
        if (chance(m_rng, 0.05)) {
            m_pool.resetCheckpoint();
            m_seen = m_states.front();
        }
    }

    void checkPass() {
        ++m_coverage.passes;
        const ModelTree& newest = m_states.back();
        const PlainChange change = plainChangeBetween(m_seen, newest);
        m_coverage.emptyPasses += change.empty() ? 1U : 0U;
        const Calls expected =
            testing_support::expectedPassCalls(m_descriptions, m_registry.order, change, newest, &m_coverage.oracle);
        m_pool.invokeCallbacks();
        m_seen = newest;
        m_coverage.passCalls += expected.size();
        compare("pass", expected, "change:\n" + change.text());
    }

    // Targeted invocation with object and parameter paths of the model's
    // alphabet: per path, the agents in name order whose type paths hold its shape.
    void checkTargetedInvocation() {
        ++m_coverage.targetedInvocations;
        std::vector<std::string> objectTexts;
        const std::size_t objectCount = below(m_rng, 4);
        for (std::size_t i = 0; i < objectCount; ++i) {
            objectTexts.push_back(randomObjectText(m_rng, agentAlphabet.watch));
        }
        std::vector<std::string> parameterTexts;
        const std::size_t parameterCount = below(m_rng, 4);
        for (std::size_t i = 0; i < parameterCount; ++i) {
            parameterTexts.push_back(randomParameterText(m_rng, agentAlphabet.watch));
        }
        const Calls expected = expectedTargetedCalls(m_descriptions, m_registry.names, objectTexts, parameterTexts);

        if (chance(m_rng, 0.5)) {
            m_pool.invokeCallbacksFor(objectTexts, parameterTexts);
        } else {
            std::vector<ObjectPath> objectPaths;
            for (const std::string& text : objectTexts) {
                objectPaths.emplace_back(text);
            }
            std::vector<ParameterPath> parameterPaths;
            for (const std::string& text : parameterTexts) {
                parameterPaths.emplace_back(text);
            }
            m_pool.invokeCallbacksFor(objectPaths, parameterPaths);
        }
        m_coverage.targetedCalls += expected.size();

        compare("targeted invocation", expected, testing_support::describeTargetedRun(objectTexts, parameterTexts));
    }

    void compare(const std::string& what, const Calls& expected, const std::string& circumstances) {
        const Calls actual = m_log.take();
        if (actual == expected) {
            return;
        }
        ++m_coverage.failures;
        std::string described;
        for (const AgentDescription& description : m_descriptions) {
            described += description.text();
        }
        ADD_FAILURE() << "scenario " << m_number << ", " << what << " after pass " << m_pass << "\nagents:\n"
                      << described << m_registry.text(m_descriptions) << circumstances << "expected calls:\n"
                      << describeCalls(expected) << "actual calls:\n"
                      << describeCalls(actual);
    }

    std::size_t m_number;
    Rng& m_rng;
    Coverage& m_coverage;
    CallLog m_log; // before the pool and the agents, which call into it
    StateList m_states;
    CallbackPool m_pool;
    ModelTree m_seen; // the state the pool saw last, as the model keeps it
    std::vector<AgentDescription> m_descriptions;
    std::vector<std::shared_ptr<CallbackAgent>> m_agents; // beside their descriptions
    PlainRegistry m_registry;
    std::size_t m_pass = 0;
};

// Every scenario runs on one thread and spread over four: both must call
// what the model expects.
TEST(PoolModelBasedTest, PassesAndTargetedInvocationsMatchTheModel) {
    for (const ThreadSetting& threads : testing_support::threadSettings()) {
        SCOPED_TRACE(threads.name);
        Rng rng(7301);
        Coverage coverage;
        for (std::size_t number = 0; number < 200 && coverage.failures < 3; ++number) {
            Scenario scenario(number, rng, coverage, threads);
            scenario.run();
            ++coverage.scenarios;
        }
        const OracleCounts& seen = coverage.oracle;
        std::cout << "PoolModelBasedTest, " << threads.name << ": " << coverage.scenarios << " scenarios, "
                  << coverage.passes << " passes (" << coverage.emptyPasses << " with an empty change), "
                  << coverage.passCalls << " pass calls, " << coverage.targetedInvocations << " targeted invocations, "
                  << coverage.targetedCalls << " targeted calls; " << seen.siblingPaths << " sibling paths, "
                  << seen.parameterOwners << " parameter owners, " << seen.scanMatches << " scan matches, "
                  << seen.expressionContexts << " expression contexts\n";
        EXPECT_EQ(coverage.failures, 0u);
        // The generator reaches every feature.
        EXPECT_GT(coverage.emptyPasses, 0u);
        EXPECT_GT(seen.siblingPaths, 0u);
        EXPECT_GT(seen.parameterOwners, 0u);
        EXPECT_GT(seen.scanMatches, 0u);
        EXPECT_GT(seen.expressionContexts, 0u);
        EXPECT_GT(coverage.targetedCalls, 0u);
    }
}

} // namespace
