// The pool runs, in a pass, only the agents that the change can concern: those
// whose aspect holds a reported type and those that deliver expression
// contexts. These tests run the same agents over the same edit histories
// through the pool and through a plain loop that executes every agent of the
// invocation order, and compare the host calls one by one, order included;
// each execution of the plain loop also calls exactly what the plain model of
// support/PassOracle.h expects of that agent.

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/NamesDifferingLate.h"
#include "support/PassOracle.h"
#include "support/RandomAgents.h"
#include "support/RandomEdits.h"
#include "support/RandomValues.h"
#include "support/RecordingAgents.h"
#include "support/ThreadSettings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::AgentChoices;
using testing_support::AgentDescription;
using testing_support::below;
using testing_support::Call;
using testing_support::chance;
using testing_support::describe;
using testing_support::EditChoices;
using testing_support::expectedContexts;
using testing_support::joinedNames;
using testing_support::lateDifferingNames;
using testing_support::nextState;
using testing_support::parameterPathsOf;
using testing_support::pick;
using testing_support::PlainChange;
using testing_support::plainChangeBetween;
using testing_support::PlainParameter;
using testing_support::randomAgentDescription;
using testing_support::randomExpressions;
using testing_support::randomSegments;
using testing_support::randomState;
using testing_support::Rng;
using testing_support::Segments;
using testing_support::ThreadSetting;

// A small alphabet, so that agents and edits meet often. The object names ""
// and "_all_" are rare but present; so is the empty type name on watched and
// expression paths (the editor makes no object of it). The model's names
// also agree in their first 7 or 30 bytes and differ after them, so that
// contexts told apart late in one pair, and the other way in a later pair,
// meet in one delivery.
const std::vector<std::string> modelTypeNames{"A", "B", "C"};
const std::vector<std::string> typeNames{"A", "B", "C", "A", "B", "C", ""};
const std::vector<std::string> modelObjectNames =
    joinedNames({"x", "y", "z", "x", "y", "z", "", "_all_"}, lateDifferingNames());
const std::vector<std::string> watchedObjectNames{"x", "y", "", "_all_", "_all_"};
const std::vector<std::string> parameterNames{"p", "q"};
const std::vector<std::string> agentNames{"a", "b", "c", "B"};

constexpr std::size_t noCall = 0;

// Each random draw is a statement of its own: the order in which a call's
// arguments are evaluated differs between compilers.

Segments randomModelObject(Rng& rng) {
    const std::size_t depth = 1 + below(rng, 3);
    return randomSegments(rng, depth, modelTypeNames, modelObjectNames);
}

const EditChoices choices{parameterNames, &randomModelObject};

// A segment of the empty type always gets a name: its text then never reads
// as an empty segment, which the text form would drop at the end of a path.
PlainParameter randomExpression(Rng& rng) {
    PlainParameter parameter;
    parameter.name = pick(rng, parameterNames);
    const std::size_t depth = below(rng, 3);
    parameter.object = randomSegments(rng, depth, typeNames, modelObjectNames, "x");
    return parameter;
}

// ---- Agents -----------------------------------------------------------------

// Watched paths of one to three segments, "_all_" often on any of them;
// parameters one to two levels below the root, or directly below it.
AgentChoices agentChoices() {
    AgentChoices agents;
    agents.watch.types = typeNames;
    agents.watch.names = watchedObjectNames;
    agents.watch.parameterNames = parameterNames;
    agents.watch.mostDepth = 3;
    agents.watch.mostOwnerDepth = 2;
    agents.watch.parameterBelowRoot = 1.0 / 3;
    agents.mostObjects = 3;
    agents.mostParameters = 2;
    agents.scanAll = 0.3;
    agents.pending = 0.5;
    agents.withExpressions = 1.0;
    agents.mostExpressions = 2;
    agents.expression = &randomExpression;
    return agents;
}

const AgentChoices agentAlphabet = agentChoices();

/// A change of an agent's pending flag or of its affected expression parameters.
struct FlagChange {
    enum Kind { Set, Unset, Replace } kind;
    std::vector<PlainParameter> parameters;
};

FlagChange randomFlagChange(Rng& rng) {
    const auto kind = static_cast<FlagChange::Kind>(below(rng, 3));
    return FlagChange{kind, kind == FlagChange::Replace ? randomExpressions(rng, agentAlphabet, 2)
                                                        : std::vector<PlainParameter>{}};
}

// Changes the agent and, when given, the description that mirrors it.
void applyFlagChange(CallbackAgent& agent, const FlagChange& change, AgentDescription* description = nullptr) {
    switch (change.kind) {
    case FlagChange::Set:
        agent.setPending();
        break;
    case FlagChange::Unset:
        agent.unsetPending();
        break;
    case FlagChange::Replace:
        agent.replaceAffectedExprParams(parameterPathsOf(change.parameters));
        break;
    }
    if (description == nullptr) {
        return;
    }
    if (change.kind == FlagChange::Replace) {
        description->affected = change.parameters;
    } else {
        description->pending = change.kind == FlagChange::Set;
    }
}

// ---- The two sides and their host functions --------------------------------

/// What a host function does at one call of a pass, after recording it.
struct InPassAction {
    enum Kind { AddAgent, ClearPool, ResetCheckpoint, ChangeFlags } kind;
    std::size_t agent; // AddAgent: the agent added; ChangeFlags: the agent changed, unless onCaller
    std::string name;  // AddAgent: the name it is added under
    bool onCaller;     // ChangeFlags: change the agent whose function makes the call
    FlagChange flags;  // ChangeFlags
};

/// The exception the host functions throw at a planned call.
struct HostFailure : std::runtime_error {
    explicit HostFailure(std::size_t call) : std::runtime_error("host failure at call " + std::to_string(call)) {}
};

/// One way of running the passes: the calls its host functions received, and
/// the plan of the current pass (the same on both sides).
struct Side {
    std::vector<Call> calls;
    std::size_t callsInPass = 0;
    std::size_t throwAt = noCall;
    std::map<std::size_t, InPassAction> actions;
    std::function<void(const InPassAction&, std::size_t caller)> perform;
};

/// The host function's user data: records into its side's calls under the
/// agent's number as tag, then follows the side's plan.
struct SideSink {
    testing_support::Sink sink;
    Side* side;
    std::size_t agent;
};

void recordCall(const std::map<std::string, std::string>& context, void* userData) {
    SideSink& sink = *static_cast<SideSink*>(userData);
    Side& side = *sink.side;
    testing_support::record(context, &sink.sink);
    const std::size_t call = ++side.callsInPass;
    const auto action = side.actions.find(call);
    if (action != side.actions.end()) {
        side.perform(action->second, sink.agent);
    }
    if (call == side.throwAt) {
        throw HostFailure(call);
    }
}

// ---- Scenarios --------------------------------------------------------------

/// Which host functions change things during a pass.
struct InPassChanges {
    bool pool;       // add agents, clear the pool, reset its checkpoint
    bool ownFlags;   // change the flags of the calling agent
    bool otherFlags; // change the flags of any agent
};

struct Counts {
    std::size_t scenarios = 0;
    std::size_t passes = 0;
    std::size_t passesThatRanAgents = 0;
    std::size_t passesThatThrew = 0;
    std::size_t calls = 0;
    std::size_t agentExecutions = 0;
    std::size_t unconcernedExecutions = 0;
    std::size_t expressionOnlyExecutions = 0;
    std::size_t flagChanges = 0;
    std::size_t inPassPoolChanges = 0;
    std::size_t inPassFlagChanges = 0;
    std::size_t clears = 0;
    std::size_t copies = 0;
};

/// One random history: the pool under test (side "indexed") beside a plain
/// loop over mirrors of the same agents (side "plain"), with its own
/// checkpoint of the state it saw last and its own invocation order.
class Scenario {
public:
    Scenario(Rng& rng, InPassChanges inPass, Counts& counts, const ThreadSetting& threads)
        : m_rng(rng), m_inPass(inPass), m_counts(counts), m_states{randomFirstState()},
          m_pool(std::make_unique<CallbackPool>(m_states)), m_plainSeen(initialCheckpoint(m_states)) {
        threads.applyTo(*m_pool);
        m_indexed.perform = [this](const InPassAction& action, std::size_t caller) { performIndexed(action, caller); };
        m_plain.perform = [this](const InPassAction& action, std::size_t caller) { performPlain(action, caller); };
        const std::size_t agents = 1 + below(m_rng, 16);
        for (std::size_t i = 0; i < agents; ++i) {
            addAgentBetweenPasses();
        }
    }

    void run(std::size_t passes) {
        for (std::size_t pass = 0; pass < passes && !::testing::Test::HasFailure(); ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            changeBetweenPasses();
            runPass();
        }
    }

private:
    ModelTree randomFirstState() {
        const std::size_t steps = below(m_rng, 4);
        return randomState(m_rng, steps, choices);
    }

    // Makes both mirrors of a new agent and returns its number.
    std::size_t makeAgent() {
        const std::size_t number = m_indexedAgents.size();
        const AgentDescription description = randomAgentDescription(m_rng, agentAlphabet, std::to_string(number));
        m_indexedAgents.push_back(makeMirror(description, m_indexed, number));
        m_plainAgents.push_back(makeMirror(description, m_plain, number));
        m_plainDescriptions.push_back(description);
        return number;
    }

    std::shared_ptr<CallbackAgent> makeMirror(const AgentDescription& description, Side& side, std::size_t number) {
        SideSink& sink = m_sinks.emplace_back(SideSink{{std::to_string(number), &side.calls}, &side, number});
        return description.make(StateCallback{&recordCall, &sink});
    }

    // A new agent most of the time; else one already made, which the pool
    // may already hold (added twice) or may have dropped in a clear.
    std::size_t agentToAdd() {
        if (m_indexedAgents.empty() || chance(m_rng, 0.7)) {
            return makeAgent();
        }
        return below(m_rng, m_indexedAgents.size());
    }

    void addAgentBetweenPasses() {
        const std::size_t agent = agentToAdd();
        m_pool->addCallback(pick(m_rng, agentNames), m_indexedAgents[agent]);
        m_plainOrder.push_back(agent);
    }

    void changeFlagsOfBoth(std::size_t agent, const FlagChange& change) {
        applyFlagChange(*m_indexedAgents[agent], change);
        applyFlagChange(*m_plainAgents[agent], change, &m_plainDescriptions[agent]);
        ++m_counts.flagChanges;
    }

    void changeBetweenPasses() {
        if (chance(m_rng, 0.8)) {
            m_states.push_back(nextState(m_rng, m_states.back(), choices));
        }
        const std::size_t flagChanges = below(m_rng, 3);
        for (std::size_t i = 0; i < flagChanges && !m_indexedAgents.empty(); ++i) {
            const FlagChange change = randomFlagChange(m_rng);
            changeFlagsOfBoth(below(m_rng, m_indexedAgents.size()), change);
        }
        if (chance(m_rng, 0.06)) {
            // The pool's clear keeps its checkpoint; so does the plain side.
            m_pool->clear();
            m_plainOrder.clear();
            ++m_counts.clears;
        }
        const std::size_t additions = chance(m_rng, 0.25) ? 1 + below(m_rng, 3) : 0;
        for (std::size_t i = 0; i < additions; ++i) {
            addAgentBetweenPasses();
        }
        if (chance(m_rng, 0.06)) {
            m_pool = std::make_unique<CallbackPool>(*m_pool);
            ++m_counts.copies;
        }
        if (chance(m_rng, 0.04)) {
            m_pool->resetCheckpoint();
            m_plainSeen = initialCheckpoint(m_states);
        }
    }

    InPassAction randomInPassAction() {
        std::vector<InPassAction::Kind> kinds;
        if (m_inPass.pool) {
            kinds.insert(kinds.end(), {InPassAction::AddAgent, InPassAction::AddAgent, InPassAction::ClearPool,
                                       InPassAction::ResetCheckpoint});
        }
        if (m_inPass.ownFlags || m_inPass.otherFlags) {
            kinds.insert(kinds.end(), {InPassAction::ChangeFlags, InPassAction::ChangeFlags});
        }
        InPassAction action{pick(m_rng, kinds), 0, "", false, FlagChange{FlagChange::Set, {}}};
        if (action.kind == InPassAction::AddAgent) {
            action.agent = agentToAdd();
            action.name = pick(m_rng, agentNames);
        } else if (action.kind == InPassAction::ChangeFlags) {
            action.onCaller = !m_inPass.otherFlags || chance(m_rng, 0.3);
            action.agent = below(m_rng, m_indexedAgents.size());
            action.flags = randomFlagChange(m_rng);
        }
        return action;
    }

    void planPass() {
        const std::size_t throwAt = chance(m_rng, 0.2) ? 1 + below(m_rng, 8) : noCall;
        std::map<std::size_t, InPassAction> actions;
        if (m_inPass.pool || m_inPass.ownFlags || m_inPass.otherFlags) {
            const std::size_t count = below(m_rng, 3);
            for (std::size_t i = 0; i < count; ++i) {
                InPassAction action = randomInPassAction();
                actions.emplace(1 + below(m_rng, 8), std::move(action));
            }
        }
        for (Side* side : {&m_indexed, &m_plain}) {
            side->callsInPass = 0;
            side->throwAt = throwAt;
            side->actions = actions;
        }
        m_plainDeferred.clear();
    }

    // The pool changes at once; the plain loop walks a copy of its order and
    // applies the pool changes after the pass, which is what a pass means.
    void performIndexed(const InPassAction& action, std::size_t caller) {
        ++(action.kind == InPassAction::ChangeFlags ? m_counts.inPassFlagChanges : m_counts.inPassPoolChanges);
        switch (action.kind) {
        case InPassAction::AddAgent:
            m_pool->addCallback(action.name, m_indexedAgents[action.agent]);
            break;
        case InPassAction::ClearPool:
            m_pool->clear();
            break;
        case InPassAction::ResetCheckpoint:
            m_pool->resetCheckpoint();
            break;
        case InPassAction::ChangeFlags:
            applyFlagChange(*m_indexedAgents[action.onCaller ? caller : action.agent], action.flags);
            break;
        }
    }

    void performPlain(const InPassAction& action, std::size_t caller) {
        if (action.kind == InPassAction::ChangeFlags) {
            const std::size_t agent = action.onCaller ? caller : action.agent;
            applyFlagChange(*m_plainAgents[agent], action.flags, &m_plainDescriptions[agent]);
        } else {
            m_plainDeferred.push_back(action);
        }
    }

    // A reset made during a pass is overridden when the pass completes and
    // stays when the pass ends by an exception.
    void applyPlainDeferred(bool threw) {
        for (const InPassAction& action : m_plainDeferred) {
            if (action.kind == InPassAction::AddAgent) {
                m_plainOrder.push_back(action.agent);
            } else if (action.kind == InPassAction::ClearPool) {
                m_plainOrder.clear();
            } else if (action.kind == InPassAction::ResetCheckpoint && threw) {
                m_plainSeen = initialCheckpoint(m_states);
            }
        }
    }

    // Counts the executions that no reported type concerns: the pool skips
    // them unless they deliver expression contexts. Checks that the execution
    // calls what the plain model expects of the agent as it stands, or the
    // first of those calls when a host function throws.
    void executePlain(std::size_t agent, const IModelData& data, const ModelChangeAdapter& change,
                      const PlainChange& plainChange, const ModelTree& newer) {
        ++m_counts.agentExecutions;
        CallbackAgent& executed = *m_plainAgents[agent];
        const bool unconcerned = change.emptyFor(executed.aspect().types());
        const std::set<Context> expected = expectedContexts(m_plainDescriptions[agent], plainChange, newer);
        const std::size_t callsBefore = m_plain.calls.size();
        try {
            executed.execute(data, change);
        } catch (const HostFailure&) {
            expectModelCalls(agent, expected, callsBefore, true);
            throw;
        }
        expectModelCalls(agent, expected, callsBefore, false);
        if (unconcerned) {
            ++m_counts.unconcernedExecutions;
            if (m_plain.calls.size() > callsBefore) {
                ++m_counts.expressionOnlyExecutions;
            }
        }
    }

    void expectModelCalls(std::size_t agent, const std::set<Context>& expected, std::size_t callsBefore, bool threw) {
        std::vector<Call> wanted;
        for (const Context& context : expected) {
            wanted.push_back({std::to_string(agent), context});
        }
        const std::vector<Call> made(m_plain.calls.begin() + static_cast<std::ptrdiff_t>(callsBefore),
                                     m_plain.calls.end());
        if (threw && made.size() <= wanted.size()) {
            wanted.resize(made.size());
        }
        EXPECT_EQ(made, wanted) << "agent " << agent << (threw ? " (its host function threw)" : "") << ":\n"
                                << m_plainDescriptions[agent].text() << "execution:\n"
                                << describe(made) << "the model expects:\n"
                                << describe(wanted);
    }

    void plainPass() {
        Checkpoint latest = checkpoint(m_states);
        TreeDifference difference;
        compareTrees(*m_plainSeen.tree(), *latest.tree(), difference);
        const ModelChangeAdapter change(difference);
        const PlainChange plainChange = plainChangeBetween(*m_plainSeen.tree(), *latest.tree());
        EXPECT_EQ(change.empty(), plainChange.empty());
        if (!change.empty()) {
            ++m_counts.passesThatRanAgents;
            const ImmutableModelDatabase data(*latest.tree());
            const std::vector<std::size_t> order = m_plainOrder;
            for (const std::size_t agent : order) {
                executePlain(agent, data, change, plainChange, *latest.tree());
            }
        }
        m_plainSeen = std::move(latest);
    }

    void runPass() {
        planPass();
        std::string indexedFailure;
        try {
            m_pool->invokeCallbacks();
        } catch (const HostFailure& failure) {
            indexedFailure = failure.what();
        }
        std::string plainFailure;
        try {
            plainPass();
        } catch (const HostFailure& failure) {
            plainFailure = failure.what();
        }
        applyPlainDeferred(!plainFailure.empty());
        ++m_counts.passes;
        if (!plainFailure.empty()) {
            ++m_counts.passesThatThrew;
        }
        m_counts.calls += m_plain.calls.size();
        EXPECT_EQ(indexedFailure, plainFailure);
        EXPECT_EQ(m_indexed.calls, m_plain.calls) << "indexed pass:\n"
                                                  << describe(m_indexed.calls) << "plain loop:\n"
                                                  << describe(m_plain.calls);
        m_indexed.calls.clear();
        m_plain.calls.clear();
    }

    Rng& m_rng;
    InPassChanges m_inPass;
    Counts& m_counts;
    StateList m_states;
    Side m_indexed;
    Side m_plain;
    std::deque<SideSink> m_sinks; // the host functions point at their elements
    std::vector<std::shared_ptr<CallbackAgent>> m_indexedAgents;
    std::vector<std::shared_ptr<CallbackAgent>> m_plainAgents;
    std::vector<AgentDescription> m_plainDescriptions; // the plain agents as the model sees them
    std::unique_ptr<CallbackPool> m_pool;
    std::vector<std::size_t> m_plainOrder; // agent numbers, as the pool's invocation order holds them
    Checkpoint m_plainSeen;
    std::vector<InPassAction> m_plainDeferred;
};

// Runs the scenarios of seed once on one thread and once spread over four
// (a copy of the pool keeps the setting); returns the counts of the first run.
Counts runScenarios(std::uint32_t seed, std::size_t scenarios, std::size_t passes, InPassChanges inPass) {
    std::vector<Counts> runs;
    for (const ThreadSetting& threads : testing_support::threadSettings()) {
        SCOPED_TRACE(threads.name);
        Rng rng(seed);
        Counts& counts = runs.emplace_back();
        for (std::size_t i = 0; i < scenarios && !::testing::Test::HasFailure(); ++i) {
            SCOPED_TRACE("scenario " + std::to_string(i) + " of seed " + std::to_string(seed));
            Scenario(rng, inPass, counts, threads).run(passes);
            ++counts.scenarios;
        }
    }
    return runs.front();
}

TEST(CallbackPoolSelectionTest, RunsTheSameCallsAsAPlainLoopOverEveryAgent) {
    const Counts counts = runScenarios(20240611, 300, 8, InPassChanges{true, true, false});
    std::cout << "CallbackPoolSelectionTest: " << counts.scenarios << " scenarios, " << counts.passes << " passes ("
              << counts.passesThatRanAgents << " ran agents, " << counts.passesThatThrew << " threw), "
              << counts.agentExecutions << " agent executions in the plain loop (" << counts.unconcernedExecutions
              << " unconcerned by the reported types, " << counts.expressionOnlyExecutions
              << " of them delivering expression contexts), " << counts.calls << " calls compared, "
              << counts.flagChanges << " flag changes between passes, " << counts.inPassPoolChanges
              << " pool changes and " << counts.inPassFlagChanges << " flag changes made by callbacks during passes, "
              << counts.clears << " clears, " << counts.copies << " pool copies\n";
    // The histories must reach what the comparison is about.
    EXPECT_GT(counts.passesThatThrew, 100U);
    EXPECT_GT(counts.calls, 10000U);
    EXPECT_GT(counts.inPassPoolChanges, 300U);
    EXPECT_GT(counts.inPassFlagChanges, 200U);
}

// A host function may change the flags of any agent, not only its own: an
// agent later in the invocation order that starts delivering expression
// contexts then runs them in the same pass, as in the plain loop.
TEST(CallbackPoolSelectionTest, FlagChangesOfOtherAgentsDuringAPassCountInThatPass) {
    runScenarios(77, 150, 8, InPassChanges{false, false, true});
}

// ---- Written-out cases ------------------------------------------------------

using testing_support::appendState;
using testing_support::CallLog;
using Calls = std::vector<testing_support::Call>;

ModelTree zoneState() {
    return ModelEditor(ModelTree()).setParameter(ObjectPath("Zone:z1"), "Area", RealParameter(10.0)).commit();
}

void changeZoneArea(StateList& states, double area) {
    appendState(states, [area](ModelEditor& editor) {
        editor.setParameter(ObjectPath("Zone:z1"), "Area", RealParameter(area));
    });
}

// An agent that watches walls, which the zone edits do not report, with the
// expression parameter Height of wall w1, not pending.
std::shared_ptr<CallbackAgent> idleWallAgent(CallLog& log, const std::string& tag) {
    std::shared_ptr<CallbackAgent> agent = log.agent(tag, {"Wall"});
    agent->replaceAffectedExprParams({ParameterPath("Wall:w1/Height")});
    agent->unsetPending();
    return agent;
}

// What the zone agent's function does to "later", a wall agent that runs
// after it, and the calls of that pass: made pending, "later" delivers its
// expression context; given expression parameters while pending, it
// delivers them; made not pending, it is not called.
TEST(CallbackPoolSelectionTest, AnEarlierCallbackDecidesWhetherALaterAgentDeliversInTheSamePass) {
    struct Case {
        std::string name;
        std::function<std::shared_ptr<CallbackAgent>(CallLog&)> later;
        std::function<void(CallbackAgent&)> action;
        Calls expected;
    };
    const Context zone{{"Zone", "z1"}};
    const std::vector<Case> cases{
        {"made pending", [](CallLog& log) { return idleWallAgent(log, "later"); },
         [](CallbackAgent& later) { later.setPending(); }, Calls{{"zone", zone}, {"later", {{"Wall", "w1"}}}}},
        {"given expression parameters", [](CallLog& log) { return log.agent("later", {"Wall"}); },
         [](CallbackAgent& later) { later.replaceAffectedExprParams({ParameterPath("Wall:w2/H")}); },
         Calls{{"zone", zone}, {"later", {{"Wall", "w2"}}}}},
        {"made not pending",
         [](CallLog& log) {
             std::shared_ptr<CallbackAgent> later = log.agent("later", {"Wall"});
             later->replaceAffectedExprParams({ParameterPath("Wall:w1/Height")});
             return later;
         },
         [](CallbackAgent& later) { later.unsetPending(); }, Calls{{"zone", zone}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateList states{zoneState()};
        CallbackPool pool(states);
        CallLog log;
        const std::shared_ptr<CallbackAgent> later = c.later(log);
        pool.addCallback("zone", log.actingAgent("zone", [&c, &later] { c.action(*later); }, {"Zone"}));
        pool.addCallback("later", later);

        changeZoneArea(states, 12.0);
        pool.invokeCallbacks();

        EXPECT_EQ(log.take(), c.expected);
    }
}

// An agent added twice gives itself expression parameters at its first
// execution; its second execution in the same pass delivers them.
TEST(CallbackPoolSelectionTest, AgentAddedTwiceSeesItsOwnChangeAtItsSecondExecution) {
    StateList states{zoneState()};
    CallbackPool pool(states);
    CallLog log;
    std::shared_ptr<CallbackAgent> zone;
    zone =
        log.actingAgent("zone", [&zone] { zone->replaceAffectedExprParams({ParameterPath("Wall:w1/H")}); }, {"Zone"});
    pool.addCallback("first", zone);
    pool.addCallback("second", zone);

    changeZoneArea(states, 12.0);
    pool.invokeCallbacks();

    EXPECT_EQ(log.take(), (Calls{{"zone", {{"Zone", "z1"}}}, {"zone", {{"Wall", "w1"}}}, {"zone", {{"Zone", "z1"}}}}));
}

// A copy of a pool holds the same agents: a flag flipped after both pools
// have passed once reaches the passes of both.
TEST(CallbackPoolSelectionTest, FlagChangeReachesEveryPoolHoldingTheAgent) {
    StateList states{zoneState()};
    CallbackPool pool(states);
    CallLog log;
    const std::shared_ptr<CallbackAgent> walls = idleWallAgent(log, "walls");
    pool.addCallback("walls", walls);
    CallbackPool copy(pool);
    changeZoneArea(states, 12.0);
    pool.invokeCallbacks();
    copy.invokeCallbacks();
    ASSERT_EQ(log.take(), Calls{});

    walls->setPending();
    changeZoneArea(states, 13.0);
    pool.invokeCallbacks();
    copy.invokeCallbacks();

    EXPECT_EQ(log.take(), (Calls{{"walls", {{"Wall", "w1"}}}, {"walls", {{"Wall", "w1"}}}}));
}

// Removing an agent moves the agents after it: one that delivers expression
// contexts keeps delivering from its new place, and the agent that takes
// its old place does not run in its stead.
TEST(CallbackPoolSelectionTest, RemovingAnEarlierAgentKeepsAnExpressionAgentDelivering) {
    StateList states{zoneState()};
    CallbackPool pool(states);
    CallLog log;
    pool.addCallback("a", idleWallAgent(log, "removed"));
    std::shared_ptr<CallbackAgent> delivering = idleWallAgent(log, "delivering");
    delivering->setPending();
    pool.addCallback("b", delivering);
    pool.addCallback("c", idleWallAgent(log, "after"));
    pool.addCallback("d", idleWallAgent(log, "last"));
    changeZoneArea(states, 12.0);
    pool.invokeCallbacks();
    ASSERT_EQ(log.take(), (Calls{{"delivering", {{"Wall", "w1"}}}}));

    ASSERT_TRUE(pool.removeCallback("a"));
    changeZoneArea(states, 13.0);
    pool.invokeCallbacks();

    EXPECT_EQ(log.take(), (Calls{{"delivering", {{"Wall", "w1"}}}}));
}

// The zone agent's function removes "between" and makes "later" pending;
// the function of "between", which still runs (the pass runs on the agents
// as they stood), then makes "idle" pending. Each of "idle" and "later"
// joins the pass once, however often the rest of the order is swept.
TEST(CallbackPoolSelectionTest, AgentMadePendingByACallbackThatRemovesAnotherRunsOnceInThatPass) {
    StateList states{zoneState()};
    CallbackPool pool(states);
    CallLog log;
    std::shared_ptr<CallbackAgent> idle = idleWallAgent(log, "idle");
    std::shared_ptr<CallbackAgent> later = idleWallAgent(log, "later");
    pool.addCallback("zone", log.actingAgent("zone",
                                             [&pool, &later] {
                                                 pool.removeCallback("between");
                                                 later->setPending();
                                             },
                                             {"Zone"}));
    pool.addCallback("between", log.actingAgent("between", [&idle] { idle->setPending(); }, {"Zone"}));
    pool.addCallback("idle", idle);
    pool.addCallback("later", later);

    changeZoneArea(states, 12.0);
    pool.invokeCallbacks();
    EXPECT_EQ(log.take(), (Calls{{"zone", {{"Zone", "z1"}}},
                                 {"between", {{"Zone", "z1"}}},
                                 {"idle", {{"Wall", "w1"}}},
                                 {"later", {{"Wall", "w1"}}}}));

    changeZoneArea(states, 13.0);
    pool.invokeCallbacks();
    EXPECT_EQ(log.take(), (Calls{{"zone", {{"Zone", "z1"}}}, {"idle", {{"Wall", "w1"}}}, {"later", {{"Wall", "w1"}}}}));
}

} // namespace
