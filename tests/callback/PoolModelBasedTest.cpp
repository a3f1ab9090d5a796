// Model-based test of the pool: random agents over random edit histories.
// For every pass, and for every targeted invocation, the expected calls come
// from a small model written here, straight from what a pass means; they are
// compared call for call, in order, with what the recording callbacks saw.

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/PlainComparison.h"
#include "support/RandomEdits.h"
#include "support/RandomValues.h"
#include "support/RecordingAgents.h"
#include "support/Segments.h"
#include "support/TreeLookup.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::below;
using testing_support::chance;
using testing_support::changedNames;
using testing_support::contextOf;
using testing_support::describe;
using testing_support::EditChoices;
using testing_support::lookUp;
using testing_support::lookUpNode;
using testing_support::nextState;
using testing_support::pathOf;
using testing_support::pick;
using testing_support::randomSegments;
using testing_support::randomState;
using testing_support::Rng;
using testing_support::Segments;

using testing_support::Call;
using testing_support::CallLog;

using Types = std::vector<std::string>;
using Calls = std::vector<Call>;

// A small alphabet, so that agents and edits meet often.
const std::vector<std::string> typeNames{"A", "B", "b"};
const std::vector<std::string> objectNames{"x", "X", "y", ""};
const std::vector<std::string> parameterNames{"p", "P", "q"};
const std::vector<std::string> agentNames{"a", "b", "c", "B", "d"};
// The model's objects are now and then named "_all_", which is no pattern there.
const std::vector<std::string> modelObjectNames{"x", "X", "y", "", "_all_"};

// ---- Paths and contexts, as the model sees them ---------------------------

// The segments of an object path text: "/" separates segments (one leading
// "/" is skipped), the first ":" of a segment separates type and name.
Segments parseObjectText(const std::string& text) {
    Segments segments;
    std::size_t start = (!text.empty() && text[0] == '/') ? 1 : 0;
    while (start < text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string segment = text.substr(start, end - start);
        const std::size_t colon = segment.find(':');
        if (colon == std::string::npos) {
            segments.emplace_back(segment, "");
        } else {
            segments.emplace_back(segment.substr(0, colon), segment.substr(colon + 1));
        }
        start = end + 1;
    }
    return segments;
}

Types typesOf(const Segments& path) {
    Types types;
    for (const auto& segment : path) {
        types.push_back(segment.first);
    }
    return types;
}

std::string lastTypeOf(const Segments& path) { return path.empty() ? std::string() : path.back().first; }

std::string describe(const Calls& calls) {
    std::ostringstream out;
    for (const Call& call : calls) {
        out << "  ";
        testing_support::PrintTo(call, &out);
        out << "\n";
    }
    return out.str();
}

/// A parameter as the model sees it: the holding object and the name.
struct Parameter {
    Segments object;
    std::string name;

    Types typePath() const {
        Types types = typesOf(object);
        types.push_back(name);
        return types;
    }
};

std::string describe(const Parameter& parameter) { return describe(parameter.object) + " . " + parameter.name; }

// ---- The change between two states ----------------------------------------

/// What changed between an older and a newer state: objects by position.
struct Change {
    std::vector<Segments> added;
    std::vector<Segments> changed;
    std::vector<Segments> removed;
    std::vector<Parameter> changedParameters;

    bool empty() const { return added.empty() && changed.empty() && removed.empty(); }

    const std::vector<Segments>& ofKind(std::uint32_t bit) const {
        return bit == CallbackAgent::FirstKind ? added : bit == CallbackAgent::Changed ? changed : removed;
    }

    std::string text() const {
        std::ostringstream out;
        for (const Segments& path : added) {
            out << "  added " << describe(path) << "\n";
        }
        for (const Segments& path : changed) {
            out << "  changed " << describe(path) << "\n";
        }
        for (const Segments& path : removed) {
            out << "  removed " << describe(path) << "\n";
        }
        for (const Parameter& parameter : changedParameters) {
            out << "  changed parameter " << describe(parameter) << "\n";
        }
        return out.str();
    }
};

void everyObject(const ModelTree& tree, Segments& at, std::vector<Segments>& out) {
    for (const auto& typeAndGroup : tree.children()) {
        for (const auto& nameAndNode : otree::read(typeAndGroup.second)) {
            at.emplace_back(typeAndGroup.first, nameAndNode.first);
            out.push_back(at);
            everyObject(nameAndNode.second.subtree, at, out);
            at.pop_back();
        }
    }
}

// Walks both states in full. An entry object that both hold is no change
// (a NaN in it included); parameters of added or removed objects are not listed.
void collectChange(const ModelTree& older, const ModelTree& newer, Segments& at, Change& change) {
    std::set<std::string> types;
    for (const ModelTree* tree : {&older, &newer}) {
        for (const auto& typeAndGroup : tree->children()) {
            types.insert(typeAndGroup.first);
        }
    }
    for (const std::string& type : types) {
        const auto* olderHandle = lookUp(&older.children(), type);
        const auto* newerHandle = lookUp(&newer.children(), type);
        std::set<std::string> names;
        for (const auto* handle : {olderHandle, newerHandle}) {
            if (handle != nullptr) {
                for (const auto& nameAndNode : otree::read(*handle)) {
                    names.insert(nameAndNode.first);
                }
            }
        }
        for (const std::string& name : names) {
            const auto* olderNode = olderHandle == nullptr ? nullptr : lookUp(&otree::read(*olderHandle), name);
            const auto* newerNode = newerHandle == nullptr ? nullptr : lookUp(&otree::read(*newerHandle), name);
            at.emplace_back(type, name);
            if (newerNode == nullptr) {
                change.removed.push_back(at);
                everyObject(olderNode->subtree, at, change.removed);
            } else if (olderNode == nullptr) {
                change.added.push_back(at);
                everyObject(newerNode->subtree, at, change.added);
            } else {
                const ModelEntry& before = otree::read(olderNode->entry);
                const ModelEntry& after = otree::read(newerNode->entry);
                const std::vector<std::string> changed =
                    &before == &after ? std::vector<std::string>() : changedNames(before, after);
                if (!changed.empty()) {
                    change.changed.push_back(at);
                }
                for (const std::string& parameter : changed) {
                    change.changedParameters.push_back({at, parameter});
                }
                collectChange(olderNode->subtree, newerNode->subtree, at, change);
            }
            at.pop_back();
        }
    }
}

Change changeBetween(const ModelTree& older, const ModelTree& newer) {
    Change change;
    Segments at;
    collectChange(older, newer, at, change);
    return change;
}

// The names of the children of type below parent in state (none when parent is missing).
std::vector<std::string> childNames(const ModelTree& state, const Segments& parent, const std::string& type) {
    const auto* node = parent.empty() ? nullptr : lookUpNode(state, parent);
    if (!parent.empty() && node == nullptr) {
        return {};
    }
    const ModelTree& level = node == nullptr ? state : node->subtree;
    std::vector<std::string> names;
    if (const auto* group = lookUp(&level.children(), type)) {
        for (const auto& nameAndNode : otree::read(*group)) {
            names.push_back(nameAndNode.first);
        }
    }
    return names;
}

// ---- The agents, as the model sees them ------------------------------------

struct AgentModel {
    std::string tag;
    std::vector<std::string> objectTexts;
    std::vector<std::string> parameterTexts;
    std::vector<Segments> objects;
    std::vector<Parameter> parameters;
    std::uint32_t spec = 0;
    bool scan = false;
    bool pending = true;
    std::vector<Parameter> affected;
    std::shared_ptr<CallbackAgent> agent;

    std::string text() const {
        std::ostringstream out;
        out << "  " << tag << ": spec " << spec << (scan ? ", scan" : "") << (pending ? ", pending" : "")
            << "\n    objects:";
        for (const std::string& objectText : objectTexts) {
            out << " \"" << objectText << "\"";
        }
        out << "\n    parameters:";
        for (const std::string& parameterText : parameterTexts) {
            out << " \"" << parameterText << "\"";
        }
        out << "\n    affected:";
        for (const Parameter& parameter : affected) {
            out << " " << describe(parameter);
        }
        out << "\n";
        return out.str();
    }
};

/// Counts of what the scenarios exercised, so that a weak generator shows.
struct Coverage {
    std::size_t scenarios = 0;
    std::size_t passes = 0;
    std::size_t emptyPasses = 0;
    std::size_t passCalls = 0;
    std::size_t targetedInvocations = 0;
    std::size_t targetedCalls = 0;
    std::size_t siblingPaths = 0;
    std::size_t parameterOwners = 0;
    std::size_t scanMatches = 0;
    std::size_t expressionContexts = 0;
    std::size_t failures = 0;
};

// The contexts of one execution of agent over change, newState being the newer state.
std::set<Context> expectedContexts(const AgentModel& agent, const Change& change, const ModelTree& newState,
                                   Coverage& coverage) {
    std::set<Context> contexts;
    if (agent.pending) {
        for (const Parameter& parameter : agent.affected) {
            contexts.insert(contextOf(parameter.object));
            ++coverage.expressionContexts;
        }
    }
    std::set<std::string> aspect;
    for (const Segments& object : agent.objects) {
        aspect.insert(lastTypeOf(object));
    }
    for (const Parameter& parameter : agent.parameters) {
        aspect.insert(lastTypeOf(parameter.object));
    }
    bool concerned = false;
    for (const std::uint32_t kind : {CallbackAgent::FirstKind, CallbackAgent::Changed, CallbackAgent::ThirdKind}) {
        for (const Segments& path : change.ofKind(kind)) {
            concerned = concerned || aspect.count(lastTypeOf(path)) != 0;
        }
    }
    if (!concerned) {
        return contexts;
    }

    std::set<Segments> relevant;
    for (const Segments& watched : agent.objects) {
        const std::string type = lastTypeOf(watched);
        const bool allNames = !watched.empty() && watched.back().second == "_all_";
        for (const std::uint32_t kind : {CallbackAgent::FirstKind, CallbackAgent::Changed, CallbackAgent::ThirdKind}) {
            if ((agent.spec & kind) == 0) {
                continue;
            }
            for (const Segments& path : change.ofKind(kind)) {
                if (lastTypeOf(path) != type) {
                    continue;
                }
                relevant.insert(path);
                if (!allNames) {
                    continue;
                }
                const Segments parent(path.begin(), path.end() - 1);
                for (const std::string& name : childNames(newState, parent, type)) {
                    Segments sibling = path;
                    sibling.back().second = name;
                    coverage.siblingPaths += name != path.back().second ? 1u : 0u;
                    relevant.insert(sibling);
                }
            }
        }
    }
    if ((agent.spec & CallbackAgent::Changed) != 0) {
        for (const Parameter& watched : agent.parameters) {
            for (const Parameter& changed : change.changedParameters) {
                if (lastTypeOf(changed.object) == lastTypeOf(watched.object) && changed.name == watched.name) {
                    relevant.insert(changed.object);
                    ++coverage.parameterOwners;
                }
            }
            if (!agent.scan) {
                continue;
            }
            for (const Parameter& changed : change.changedParameters) {
                if (changed.typePath() == watched.typePath()) {
                    relevant.insert(changed.object);
                    ++coverage.scanMatches;
                }
            }
        }
    }
    for (const Segments& path : relevant) {
        contexts.insert(contextOf(path));
    }
    return contexts;
}

// ---- Random agents ---------------------------------------------------------

std::string segmentText(Rng& rng, const std::string& type, const std::string& name) {
    if (name.empty()) {
        return chance(rng, 0.2) ? type + ":" : type;
    }
    return type + ":" + name;
}

// An object path text: names from the alphabet, "_all_" (and near misses)
// often as the last name, now and then an unknown type or an empty segment.
std::string randomObjectText(Rng& rng) {
    const std::size_t depth = chance(rng, 0.04) ? 0 : 1 + below(rng, 3);
    std::string text = chance(rng, 0.5) ? "/" : "";
    for (std::size_t i = 0; i < depth; ++i) {
        const std::string type = chance(rng, 0.05) ? "C" : pick(rng, typeNames);
        std::string name = pick(rng, objectNames);
        if (i + 1 == depth) {
            const double roll = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            name = roll < 0.3 ? "_all_" : roll < 0.33 ? "_ALL_" : roll < 0.36 ? "_all" : name;
        }
        text += (i == 0 ? "" : "/") + segmentText(rng, type, name);
        if (i + 1 < depth && chance(rng, 0.03)) {
            text += "/"; // an empty segment: empty type, empty name
        }
    }
    return text;
}

Parameter randomParameter(Rng& rng) {
    Parameter parameter;
    const std::size_t depth = chance(rng, 0.1) ? 0 : 1 + below(rng, 2);
    parameter.object = randomSegments(rng, depth, typeNames, objectNames);
    parameter.name = pick(rng, parameterNames);
    return parameter;
}

std::string parameterText(Rng& rng, const Parameter& parameter) {
    std::string text = chance(rng, 0.5) ? "/" : "";
    for (const auto& [type, name] : parameter.object) {
        text += segmentText(rng, type, name) + "/";
    }
    return text + parameter.name;
}

std::vector<Parameter> randomParameters(Rng& rng, std::size_t most) {
    std::vector<Parameter> parameters;
    const std::size_t count = below(rng, most + 1);
    for (std::size_t i = 0; i < count; ++i) {
        parameters.push_back(randomParameter(rng));
    }
    return parameters;
}

std::vector<ParameterPath> toParameterPaths(const std::vector<Parameter>& parameters) {
    std::vector<ParameterPath> paths;
    for (const Parameter& parameter : parameters) {
        paths.emplace_back(pathOf(parameter.object), parameter.name);
    }
    return paths;
}

AgentModel randomAgent(Rng& rng, CallLog& log, const std::string& tag) {
    AgentModel model;
    model.tag = tag;
    const std::size_t objectCount = below(rng, 3);
    for (std::size_t i = 0; i < objectCount; ++i) {
        model.objectTexts.push_back(randomObjectText(rng));
        model.objects.push_back(parseObjectText(model.objectTexts.back()));
    }
    const std::size_t parameterCount = objectCount == 0 ? 1 + below(rng, 2) : below(rng, 3);
    for (std::size_t i = 0; i < parameterCount; ++i) {
        model.parameters.push_back(randomParameter(rng));
        model.parameterTexts.push_back(parameterText(rng, model.parameters.back()));
    }
    model.spec = static_cast<std::uint32_t>(chance(rng, 0.9) ? below(rng, 8) : 8 + below(rng, 8));
    model.scan = chance(rng, 0.4);
    model.agent = std::make_shared<CallbackAgent>(log.callback(tag), model.objectTexts, model.parameterTexts,
                                                  static_cast<CallbackAgent::CallbackSpec>(model.spec), model.scan);
    return model;
}

// ---- Random edits ----------------------------------------------------------

Segments randomObject(Rng& rng) {
    const std::size_t depth = 1 + below(rng, 3);
    return randomSegments(rng, depth, typeNames, modelObjectNames);
}

const EditChoices choices{parameterNames, &randomObject};

// ---- One scenario ----------------------------------------------------------

/// The pool as the model sees it, beside the pool itself.
class Scenario {
public:
    Scenario(std::size_t number, Rng& rng, Coverage& coverage)
        : m_number(number), m_rng(rng), m_coverage(coverage), m_states{firstState(rng)}, m_pool(m_states),
          m_seen(m_states.front()) {}

    void run() {
        const std::size_t agents = 1 + below(m_rng, 6);
        for (std::size_t i = 0; i < agents; ++i) {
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
        m_agents.push_back(randomAgent(m_rng, m_log, "a" + std::to_string(m_agents.size())));
        if (chance(m_rng, 0.3)) {
            m_agents.back().affected = randomParameters(m_rng, 3);
            m_agents.back().agent->replaceAffectedExprParams(toParameterPaths(m_agents.back().affected));
        }
        if (chance(m_rng, 0.4)) {
            m_agents.back().pending = false;
            m_agents.back().agent->unsetPending();
        }
        add(m_agents.size() - 1);
        if (chance(m_rng, 0.1)) {
            add(m_agents.size() - 1); // the same agent a second time
        }
    }

    void add(std::size_t agent) {
        const std::string& name = pick(m_rng, agentNames);
        m_pool.addCallback(name, m_agents[agent].agent);
        m_names[name] = agent;
        m_order.push_back(agent);
    }

    // Between passes the host edits the model, switches pending flags,
    // replaces affected expression parameters, adds agents, resets.
    void changeHost() {
        for (AgentModel& agent : m_agents) {
            if (chance(m_rng, 0.15)) {
                agent.pending = !agent.pending;
                agent.pending ? agent.agent->setPending() : agent.agent->unsetPending();
            }
            if (chance(m_rng, 0.1)) {
                agent.affected = randomParameters(m_rng, 3);
                agent.agent->replaceAffectedExprParams(toParameterPaths(agent.affected));
            }
        }
        if (chance(m_rng, 0.1)) {
            addRandomAgent();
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
        const Change change = changeBetween(m_seen, newest);
        Calls expected;
        if (change.empty()) {
            ++m_coverage.emptyPasses;
        } else {
            for (const std::size_t agent : m_order) {
                for (const Context& context : expectedContexts(m_agents[agent], change, newest, m_coverage)) {
                    expected.push_back({m_agents[agent].tag, context});
                }
            }
        }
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
        std::vector<Segments> objects;
        const std::size_t objectCount = below(m_rng, 4);
        for (std::size_t i = 0; i < objectCount; ++i) {
            objectTexts.push_back(randomObjectText(m_rng));
            objects.push_back(parseObjectText(objectTexts.back()));
        }
        std::vector<std::string> parameterTexts;
        const std::vector<Parameter> parameters = randomParameters(m_rng, 3);
        for (const Parameter& parameter : parameters) {
            parameterTexts.push_back(parameterText(m_rng, parameter));
        }

        Calls expected;
        for (const Segments& object : objects) {
            for (const auto& [name, agent] : m_names) {
                if (watchesObjectsOfShape(m_agents[agent], typesOf(object))) {
                    expected.push_back({m_agents[agent].tag, contextOf(object)});
                }
            }
        }
        for (const Parameter& parameter : parameters) {
            for (const auto& [name, agent] : m_names) {
                if (watchesParametersOfShape(m_agents[agent], parameter.typePath())) {
                    expected.push_back({m_agents[agent].tag, contextOf(parameter.object)});
                }
            }
        }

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

        std::string given = "object paths:";
        for (const std::string& text : objectTexts) {
            given += " \"" + text + "\"";
        }
        given += "\nparameter paths:";
        for (const std::string& text : parameterTexts) {
            given += " \"" + text + "\"";
        }
        compare("targeted invocation", expected, given + "\n");
    }

    static bool watchesObjectsOfShape(const AgentModel& agent, const Types& shape) {
        for (const Segments& object : agent.objects) {
            if (typesOf(object) == shape) {
                return true;
            }
        }
        for (const Parameter& parameter : agent.parameters) {
            if (typesOf(parameter.object) == shape) {
                return true;
            }
        }
        return false;
    }

    static bool watchesParametersOfShape(const AgentModel& agent, const Types& shape) {
        for (const Parameter& parameter : agent.parameters) {
            if (parameter.typePath() == shape) {
                return true;
            }
        }
        return false;
    }

    void compare(const std::string& what, const Calls& expected, const std::string& circumstances) {
        const Calls actual = m_log.take();
        if (actual == expected) {
            return;
        }
        ++m_coverage.failures;
        std::ostringstream agents;
        for (const AgentModel& agent : m_agents) {
            agents << agent.text();
        }
        std::string order;
        for (const std::size_t agent : m_order) {
            order += " " + m_agents[agent].tag;
        }
        std::string names;
        for (const auto& [name, agent] : m_names) {
            names += " " + name + "=" + m_agents[agent].tag;
        }
        ADD_FAILURE() << "scenario " << m_number << ", " << what << " after pass " << m_pass << "\nagents:\n"
                      << agents.str() << "invocation order:" << order << "\nnames:" << names << "\n"
                      << circumstances << "expected calls:\n"
                      << describe(expected) << "actual calls:\n"
                      << describe(actual);
    }

    std::size_t m_number;
    Rng& m_rng;
    Coverage& m_coverage;
    CallLog m_log; // before the pool and the agents, which call into it
    StateList m_states;
    CallbackPool m_pool;
    ModelTree m_seen; // the state the pool saw last, as the model keeps it
    std::vector<AgentModel> m_agents;
    std::vector<std::size_t> m_order;           // invocation order, indexes into m_agents
    std::map<std::string, std::size_t> m_names; // name index
    std::size_t m_pass = 0;
};

TEST(PoolModelBasedTest, PassesAndTargetedInvocationsMatchTheModel) {
    Rng rng(7301);
    Coverage coverage;
    for (std::size_t number = 0; number < 200 && coverage.failures < 3; ++number) {
        Scenario scenario(number, rng, coverage);
        scenario.run();
        ++coverage.scenarios;
    }
    std::cout << "PoolModelBasedTest: " << coverage.scenarios << " scenarios, " << coverage.passes << " passes ("
              << coverage.emptyPasses << " with an empty change), " << coverage.passCalls << " pass calls, "
              << coverage.targetedInvocations << " targeted invocations, " << coverage.targetedCalls
              << " targeted calls; " << coverage.siblingPaths << " sibling paths, " << coverage.parameterOwners
              << " parameter owners, " << coverage.scanMatches << " scan matches, " << coverage.expressionContexts
              << " expression contexts\n";
    EXPECT_EQ(coverage.failures, 0u);
    // The generator reaches every feature.
    EXPECT_GT(coverage.emptyPasses, 0u);
    EXPECT_GT(coverage.siblingPaths, 0u);
    EXPECT_GT(coverage.parameterOwners, 0u);
    EXPECT_GT(coverage.scanMatches, 0u);
    EXPECT_GT(coverage.expressionContexts, 0u);
    EXPECT_GT(coverage.targetedCalls, 0u);
}

} // namespace
