#include "callback/Callback.h"

#include "support/FakeModelChange.h"
#include "support/FakeModelData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using vadrel::makeCallbackAgent;

namespace {

void ignoreContext(const Context&) {}

// A capturing lambda is called with the contexts of the pass and lives, with
// what it captured, exactly as long as the agent.
TEST(MakeCallbackAgentTest, CapturingLambdaIsCalledWithTheContextsAndFreedWithItsAgent) {
    StateList states{ModelTree()};
    auto contexts = std::make_shared<std::vector<Context>>();
    {
        CallbackPool pool(states);
        pool.addCallback("walls",
                         makeCallbackAgent([contexts](const Context& context) { contexts->push_back(context); },
                                           {"Zone/Wall"}, {}, CallbackAgent::FirstKind));
        EXPECT_EQ(contexts.use_count(), 2);
        ModelEditor editor(states.back());
        editor.addObject(ObjectPath("Zone:z1/Wall:w2")).addObject(ObjectPath("Zone:z1/Wall:w1"));
        states.push_back(editor.commit());

        pool.invokeCallbacks();

        EXPECT_EQ(*contexts,
                  (std::vector<Context>{{{"Zone", "z1"}, {"Wall", "w1"}}, {{"Zone", "z1"}, {"Wall", "w2"}}}));
    }
    EXPECT_EQ(contexts.use_count(), 1);
}

// Apart from its function, the agent is the one the constructor makes.
TEST(MakeCallbackAgentTest, AgentWatchesWhatTheConstructorsAgentWatches) {
    const std::vector<std::string> objects{"Storey/Zone:_all_", "Zone:z1"};
    const std::vector<std::string> parameters{"Zone/Wall/Area"};
    const CallbackAgent made(StateCallback{&TestCallback, nullptr}, objects, parameters, CallbackAgent::Changed, true);
    int calls = 0;
    const auto agent =
        makeCallbackAgent([&calls](const Context&) { ++calls; }, objects, parameters, CallbackAgent::Changed, true);

    EXPECT_EQ(agent->objectTypePaths(), made.objectTypePaths());
    EXPECT_EQ(agent->parameterTypePaths(), made.parameterTypePaths());
    EXPECT_EQ(agent->aspect().types(), made.aspect().types());
    std::ostringstream madeText;
    madeText << made;
    std::ostringstream agentText;
    agentText << *agent;
    EXPECT_EQ(agentText.str(), madeText.str());
    agent->executeForPath(ObjectPath("Zone:z1"));
    EXPECT_EQ(calls, 1);
}

TEST(MakeCallbackAgentTest, EmptyCallablesAreRefused) {
    void (*const noFunction)(const Context&) = nullptr;
    EXPECT_THROW(makeCallbackAgent(noFunction, {"Zone"}, {}, CallbackAgent::Changed), std::invalid_argument);
    EXPECT_THROW(makeCallbackAgent(std::function<void(const Context&)>(), {"Zone"}, {}, CallbackAgent::Changed),
                 std::invalid_argument);
    EXPECT_NO_THROW(makeCallbackAgent(&ignoreContext, {"Zone"}, {}, CallbackAgent::Changed));
    EXPECT_NO_THROW(makeCallbackAgent([](const Context&) {}, {"Zone"}, {}, CallbackAgent::Changed));
}

// A copy made through the base class's copy constructor keeps the callable
// alive after the agent it was copied from is gone, and frees it last.
TEST(MakeCallbackAgentTest, CopyOfTheAgentSharesTheCallableAndOutlivesTheOriginal) {
    auto contexts = std::make_shared<std::vector<Context>>();
    auto agent = makeCallbackAgent([contexts](const Context& context) { contexts->push_back(context); }, {"Zone"}, {},
                                   CallbackAgent::Changed);
    auto copy = std::make_unique<CallbackAgent>(*agent);
    agent.reset();
    EXPECT_EQ(contexts.use_count(), 2);

    copy->executeForPath(ObjectPath("Zone:z1"));
    EXPECT_EQ(*contexts, (std::vector<Context>{{{"Zone", "z1"}}}));
    copy.reset();
    EXPECT_EQ(contexts.use_count(), 1);
}

// A path text the agent refuses frees the callable with the failed agent.
TEST(MakeCallbackAgentTest, RefusedPathFreesTheCallable) {
    auto captured = std::make_shared<int>(0);
    EXPECT_THROW(makeCallbackAgent([captured](const Context&) {}, {}, {"Zone:z1/"}, CallbackAgent::Changed),
                 std::invalid_argument);
    EXPECT_EQ(captured.use_count(), 1);
}

// The scan flag reaches the agent: a parameter that only the scan of whole
// type paths finds (the lookup by owner type answers nothing) calls the
// function exactly when the agent was made with the flag.
TEST(MakeCallbackAgentTest, ScanFlagReachesTheAgent) {
    for (const bool scan : {false, true}) {
        SCOPED_TRACE(scan ? "with the scan" : "without the scan");
        std::vector<Context> contexts;
        const auto agent = makeCallbackAgent([&contexts](const Context& context) { contexts.push_back(context); }, {},
                                             {"A/B/p"}, CallbackAgent::Changed, scan);
        agent->unsetPending();
        testing_support::LookupBlindChange change;
        change.emptyForFixed = true;
        change.parameters = {ParameterPath("/A:a/B:b1/p")};
        agent->execute(testing_support::FakeModelData(), change);
        const std::vector<Context> expected =
            scan ? std::vector<Context>{{{"A", "a"}, {"B", "b1"}}} : std::vector<Context>{};
        EXPECT_EQ(contexts, expected);
    }
}

} // namespace
