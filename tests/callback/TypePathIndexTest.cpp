// Targeted invocation looks agents up by type path in an index that the pool
// keeps beside its name index. These histories add agents under reused names
// (the same agent twice included), remove names, clear and copy the pool, and
// after each step compare every targeted invocation with the plain selection
// through the public queries: per path, the names whose agent's aspect holds
// the path's key type, in ascending order, whose agent has its type path.

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/RandomValues.h"
#include "support/RecordingAgents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::below;
using testing_support::Call;
using testing_support::CallLog;
using testing_support::pick;
using testing_support::Rng;

const std::vector<std::string> types{"A", "B"};
const std::vector<std::string> names{"n1", "n2", "n3", "N"};
const std::vector<std::string> parameterNames{"p", "q"};

std::string randomObjectText(Rng& rng, std::size_t minDepth) {
    std::string text;
    const std::size_t depth = minDepth + below(rng, 3);
    for (std::size_t level = 0; level < depth; ++level) {
        const std::string& type = pick(rng, types);
        text += "/" + type + ":" + type + std::to_string(level);
    }
    return text;
}

std::string randomParameterText(Rng& rng) {
    const std::string object = randomObjectText(rng, 0);
    return object + "/" + pick(rng, parameterNames);
}

bool holds(const std::vector<TypePath>& typePaths, const TypePath& wanted) {
    return std::find(typePaths.begin(), typePaths.end(), wanted) != typePaths.end();
}

// The plain selection, through the public queries only.
template <class Path>
std::vector<Call> plainCalls(const CallbackPool& pool, const std::vector<std::shared_ptr<CallbackAgent>>& agents,
                             const Path& path, const TypePath& keyTypePath, bool parameters) {
    const TypePath typePath(path);
    std::vector<Call> calls;
    for (const std::string& name : pool.getCallbackNamesWithAspect(ModelAspect(keyTypePath.lastType()))) {
        const std::shared_ptr<CallbackAgent> agent = pool.getCallback(name);
        if (holds(parameters ? agent->parameterTypePaths() : agent->objectTypePaths(), typePath)) {
            const auto number = std::find(agents.begin(), agents.end(), agent) - agents.begin();
            calls.push_back({"x" + std::to_string(number), {}});
        }
    }
    return calls;
}

// Compares the agents that a targeted invocation of one object path and of
// one parameter path runs with the plain selection (tags only: which agents
// run, in which order).
void checkTargeted(Rng& rng, CallbackPool& pool, CallLog& log,
                   const std::vector<std::shared_ptr<CallbackAgent>>& agents) {
    const ObjectPath object(randomObjectText(rng, 0));
    const ParameterPath parameter(randomParameterText(rng));
    std::vector<Call> expected = plainCalls(pool, agents, object, TypePath(object), false);
    const std::vector<Call> forParameter = plainCalls(pool, agents, parameter, TypePath(parameter).parent(), true);
    expected.insert(expected.end(), forParameter.begin(), forParameter.end());

    pool.invokeCallbacksFor(std::vector<ObjectPath>{object}, std::vector<ParameterPath>{parameter});
    std::vector<Call> actual = log.take();
    for (Call& call : actual) {
        call.context.clear();
    }
    EXPECT_EQ(actual, expected) << "object path " << object.text() << ", parameter path "
                                << parameter.getObjectPath().text() << "/" << parameter.getName();
}

TEST(TypePathIndexTest, TargetedInvocationSelectsAsThePublicQueriesDoThroughAddRemoveClearAndCopy) {
    Rng rng(20240612);
    std::size_t removals = 0;
    std::size_t copies = 0;
    for (std::size_t history = 0; history < 100 && !::testing::Test::HasFailure(); ++history) {
        SCOPED_TRACE("history " + std::to_string(history));
        StateList states{ModelTree()};
        auto pool = std::make_unique<CallbackPool>(states);
        CallLog log;
        std::vector<std::shared_ptr<CallbackAgent>> agents;
        for (std::size_t step = 0; step < 40; ++step) {
            const std::size_t kind = below(rng, 10);
            if (kind < 5 || agents.empty()) {
                if (agents.empty() || testing_support::chance(rng, 0.7)) {
                    const std::string object = randomObjectText(rng, 1);
                    const std::string parameter = randomParameterText(rng);
                    agents.push_back(log.agent("x" + std::to_string(agents.size()), {object}, {parameter}));
                }
                pool->addCallback(pick(rng, names), agents[below(rng, agents.size())]);
            } else if (kind < 8) {
                if (pool->removeCallback(pick(rng, names))) {
                    ++removals;
                }
            } else if (kind < 9) {
                pool = std::make_unique<CallbackPool>(*pool);
                ++copies;
            } else if (testing_support::chance(rng, 0.3)) {
                pool->clear();
            }
            checkTargeted(rng, *pool, log, agents);
        }
    }
    EXPECT_GT(removals, 300U);
    EXPECT_GT(copies, 200U);
}

} // namespace
