// Fuzzes a pool over an edit history. The input is read as a program, one
// operation after another, each a byte that picks what it does and further
// bytes for its arguments: edits of the newest state through a ModelEditor
// (addObject, removeObject, setParameter of several kinds, removeParameter,
// over a small alphabet of types and names, at most four levels deep),
// passes, targeted runs, agents added (new ones, or one again under another
// name) and removed, pending flags flipped and expression parameters
// replaced, and checkpoint resets. After every pass and targeted run the
// calls the agents made are compared, in order, with what the plain model of
// tests/support/PassOracle.h expects from a walk of the two states; any
// difference aborts with a message. Work per input is bounded: at most
// kMostOperations operations and kMostAgents agents.

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/NamesDifferingLate.h"
#include "support/PassOracle.h"
#include "support/RecordingAgents.h"
#include "support/Segments.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::AgentDescription;
using testing_support::Call;
using testing_support::CallLog;
using testing_support::PlainParameter;
using testing_support::Segments;

constexpr std::size_t kMostOperations = 64;
constexpr std::size_t kMostAgents = 8;
constexpr std::size_t kMostDepth = 4;
constexpr std::size_t kMostEditsPerState = 4;

// A small alphabet, so that agents and edits meet often; "_all_" is a plain
// object name in the model. Names that agree in their first 7 or 30 bytes
// and differ after them put contexts told apart late in one pair, and the
// other way in a later pair, in one delivery.
const std::vector<std::string> typeNames{"A", "B", "C"};
const std::vector<std::string> objectNames =
    testing_support::joinedNames({"x", "y", "", "_all_"}, testing_support::lateDifferingNames());
const std::vector<std::string> parameterNames{"p", "q"};
const std::vector<std::string> agentNames{"a", "b", "c", "d"};

const std::vector<ParameterValue>& values() {
    static const std::vector<ParameterValue> all = {
        RealParameter(1.0),
        RealParameter(2.0),
        RealParameter(0.0),
        RealParameter(-0.0),
        RealParameter(std::numeric_limits<double>::quiet_NaN()),
        RealParameter(NoValue{}),
        RealParameter(Expression{"a+b"}),
        RealParameter(Reference{"A/p"}),
        IntegerParameter(std::int32_t{1}),
        LogicalParameter(true),
        StringParameter(std::string("s")),
        RealListParameter{{RealParameter(1.0)}},
        StringListParameter{},
    };
    return all;
}

/// The fuzzer's bytes, read one choice at a time; an exhausted input answers 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool exhausted() const { return m_at >= m_size; }

    /// Returns a number from 0 to count - 1.
    std::size_t below(std::size_t count) { return exhausted() ? 0 : m_data[m_at++] % count; }

    bool flag() { return below(2) == 1; }

    template <class T>
    const T& pick(const std::vector<T>& choices) {
        return choices[below(choices.size())];
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

Segments segments(Input& input, std::size_t depth) {
    Segments path;
    for (std::size_t i = 0; i < depth; ++i) {
        const std::string& type = input.pick(typeNames);
        path.emplace_back(type, input.pick(objectNames));
    }
    return path;
}

Segments modelObject(Input& input) { return segments(input, 1 + input.below(kMostDepth)); }

PlainParameter parameter(Input& input) {
    PlainParameter chosen;
    chosen.object = segments(input, input.below(3));
    chosen.name = input.pick(parameterNames);
    return chosen;
}

// A watched object path text: now and then without a leading "/" or with a
// type that no model holds.
std::string objectText(Input& input) {
    Segments path = modelObject(input);
    if (input.below(8) == 0) {
        path.back().first = "D";
    }
    const std::string text = testing_support::textOf(path);
    return input.below(4) == 0 ? text.substr(1) : text;
}

std::string parameterText(Input& input) { return testing_support::textOf(parameter(input)); }

std::vector<PlainParameter> expressions(Input& input) {
    std::vector<PlainParameter> chosen;
    const std::size_t count = input.below(3);
    for (std::size_t i = 0; i < count; ++i) {
        chosen.push_back(parameter(input));
    }
    return chosen;
}

void edit(Input& input, ModelEditor& editor) {
    const ObjectPath object = testing_support::pathOf(modelObject(input));
    switch (input.below(4)) {
    case 0:
        editor.addObject(object);
        break;
    case 1:
        editor.removeObject(object);
        break;
    case 2: {
        const std::string& name = input.pick(parameterNames);
        editor.setParameter(object, name, input.pick(values()));
        break;
    }
    default:
        editor.removeParameter(object, input.pick(parameterNames));
        break;
    }
}

[[noreturn]] void fail(const std::string& what, const std::string& details) {
    std::fprintf(stderr, "EditHistoryFuzzer: %s\n%s", what.c_str(), details.c_str());
    std::abort();
}

/// The pool under test beside the model of it.
class History {
public:
    void run(Input& input) {
        for (std::size_t operation = 0; operation < kMostOperations && !input.exhausted(); ++operation) {
            step(input);
        }
        pass(); // whatever the history left unpassed
    }

private:
    void step(Input& input) {
        switch (input.below(10)) {
        case 0:
        case 1:
            editNewest(input);
            break;
        case 2:
        case 3:
            pass();
            break;
        case 4:
            targetedRun(input);
            break;
        case 5:
            addNewAgent(input);
            break;
        case 6:
            addAgentAgain(input);
            break;
        case 7:
            removeName(input);
            break;
        case 8:
            changeFlags(input);
            break;
        default:
            m_pool.resetCheckpoint();
            m_seen = m_states.front();
            break;
        }
    }

    void editNewest(Input& input) {
        ModelEditor editor(m_states.back());
        const std::size_t edits = 1 + input.below(kMostEditsPerState);
        for (std::size_t i = 0; i < edits; ++i) {
            edit(input, editor);
        }
        m_states.push_back(editor.commit());
    }

    void pass() {
        const ModelTree& newest = m_states.back();
        const testing_support::PlainChange change = testing_support::plainChangeBetween(m_seen, newest);
        const std::vector<Call> expected =
            testing_support::expectedPassCalls(m_agents, m_registry.order, change, newest);
        m_pool.invokeCallbacks();
        m_seen = newest;
        compare("pass", expected, "change:\n" + change.text());
    }

    void targetedRun(Input& input) {
        std::vector<std::string> objectTexts;
        const std::size_t objects = input.below(3);
        for (std::size_t i = 0; i < objects; ++i) {
            objectTexts.push_back(objectText(input));
        }
        std::vector<std::string> parameterTexts;
        const std::size_t parameters = input.below(3);
        for (std::size_t i = 0; i < parameters; ++i) {
            parameterTexts.push_back(parameterText(input));
        }
        const std::vector<Call> expected =
            testing_support::expectedTargetedCalls(m_agents, m_registry.names, objectTexts, parameterTexts);
        if (input.flag()) {
            m_pool.invokeCallbacksFor(objectTexts, parameterTexts);
        } else {
            std::vector<ObjectPath> objectPaths(objectTexts.begin(), objectTexts.end());
            std::vector<ParameterPath> parameterPaths(parameterTexts.begin(), parameterTexts.end());
            m_pool.invokeCallbacksFor(objectPaths, parameterPaths);
        }
        compare("targeted run", expected, testing_support::describeTargetedRun(objectTexts, parameterTexts));
    }

    void addNewAgent(Input& input) {
        if (m_agents.size() == kMostAgents) {
            return;
        }
        AgentDescription agent;
        agent.tag = "agent " + std::to_string(m_agents.size());
        const std::size_t objects = input.below(3);
        for (std::size_t i = 0; i < objects; ++i) {
            agent.objectTexts.push_back(objectText(input));
        }
        const std::size_t parameters = input.below(3);
        for (std::size_t i = 0; i < parameters; ++i) {
            agent.parameterTexts.push_back(parameterText(input));
        }
        agent.spec = static_cast<std::uint32_t>(input.below(8));
        agent.scanAll = input.flag();
        agent.pending = input.flag();
        agent.affected = expressions(input);
        m_agents.push_back(agent);
        m_made.push_back(agent.make(m_log.callback(agent.tag)));
        add(input.pick(agentNames), m_agents.size() - 1);
    }

    void addAgentAgain(Input& input) {
        if (m_agents.empty()) {
            return;
        }
        const std::size_t agent = input.below(m_agents.size());
        add(input.pick(agentNames), agent);
    }

    void add(const std::string& name, std::size_t agent) {
        m_pool.addCallback(name, m_made[agent]);
        m_registry.add(name, agent);
    }

    void removeName(Input& input) {
        const std::string& name = input.pick(agentNames);
        const bool removed = m_pool.removeCallback(name);
        if (removed != m_registry.remove(name)) {
            fail("removeCallback(\"" + name + "\") answered " + (removed ? "true" : "false"),
                 m_registry.text(m_agents));
        }
    }

    void changeFlags(Input& input) {
        if (m_agents.empty()) {
            return;
        }
        const std::size_t agent = input.below(m_agents.size());
        switch (input.below(3)) {
        case 0:
            m_agents[agent].pending = true;
            m_made[agent]->setPending();
            break;
        case 1:
            m_agents[agent].pending = false;
            m_made[agent]->unsetPending();
            break;
        default:
            m_agents[agent].affected = expressions(input);
            m_made[agent]->replaceAffectedExprParams(testing_support::parameterPathsOf(m_agents[agent].affected));
            break;
        }
    }

    void compare(const std::string& what, const std::vector<Call>& expected, const std::string& circumstances) {
        const std::vector<Call> actual = m_log.take();
        if (actual == expected) {
            return;
        }
        std::string agents;
        for (const AgentDescription& agent : m_agents) {
            agents += agent.text();
        }
        fail("a " + what + " made other calls than the model expects",
             "agents:\n" + agents + m_registry.text(m_agents) + circumstances + "expected calls:\n" +
                 testing_support::describeCalls(expected) + "actual calls:\n" + testing_support::describeCalls(actual));
    }

    CallLog m_log; // before the pool and the agents, which call into it
    StateList m_states{ModelTree()};
    CallbackPool m_pool{m_states};
    ModelTree m_seen; // the state the pool saw last, as the model keeps it
    std::vector<AgentDescription> m_agents;
    std::vector<std::shared_ptr<CallbackAgent>> m_made; // beside their descriptions
    testing_support::PlainRegistry m_registry;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    History().run(input);
    return 0;
}
