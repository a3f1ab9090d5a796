// Passes over edit histories in which a large share of the model changes at
// once: objects added, removed and changed by the hundred, "_all_" siblings,
// watched and scanned parameters, contexts of several types and lengths.
// Every pass is checked call for call against a plain model kept beside the
// states: maps of segments to parameters, from which the expected contexts
// of each agent follow straight from what a pass means.

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/PlainValueEquality.h"
#include "support/RandomValues.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::below;
using testing_support::Call;
using testing_support::chance;
using testing_support::pick;
using testing_support::recordingCallback;
using testing_support::Rng;
using testing_support::sameValue;
using testing_support::Sink;

using Segments = std::vector<std::pair<std::string, std::string>>;
using Parameters = std::map<std::string, ParameterValue>;
using PlainModel = std::map<Segments, Parameters>;

const std::vector<std::string> zoneNames{"z0", "z1", "z2", "z3", "z4", "z5"};
const std::vector<std::string> wallNames{"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", ""};
const std::vector<std::string> doorNames{"d0", "d1", "d2", "d3"};
const std::vector<std::string> parameterNames{"p", "q", "r"};
const std::vector<ParameterValue> values{RealParameter(1.0),  RealParameter(2.0),  RealParameter(0.0),
                                         RealParameter(-0.0), IntegerParameter(1), StringParameter(std::string("a"))};

ObjectPath toObjectPath(const Segments& segments) {
    ObjectPath path;
    for (const auto& [type, name] : segments) {
        path.append(type, name);
    }
    return path;
}

Segments parentOf(const Segments& segments) { return Segments(segments.begin(), segments.end() - 1); }

Context contextOf(const Segments& segments) {
    Context context;
    for (const auto& [type, name] : segments) {
        if (!name.empty()) {
            context[type] = name;
        }
    }
    return context;
}

// ---- Edits, applied to the editor and to the plain model alike ---------------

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

void addPlain(PlainModel& model, const Segments& object) {
    for (std::size_t size = 1; size <= object.size(); ++size) {
        model.try_emplace(Segments(object.begin(), object.begin() + static_cast<std::ptrdiff_t>(size)));
    }
}

void removePlain(PlainModel& model, const Segments& object) {
    for (auto at = model.lower_bound(object); at != model.end();) {
        if (at->first.size() < object.size() || !std::equal(object.begin(), object.end(), at->first.begin())) {
            break;
        }
        at = model.erase(at);
    }
}

// Touches about half of the objects there are, and adds as many again.
void editMuch(Rng& rng, ModelEditor& editor, PlainModel& model) {
    std::vector<Segments> existing;
    for (const auto& [object, parameters] : model) {
        existing.push_back(object);
    }
    for (const Segments& object : existing) {
        const std::size_t action = below(rng, 10);
        const std::string& name = pick(rng, parameterNames);
        if (action < 4) {
            const ParameterValue& value = pick(rng, values);
            editor.setParameter(toObjectPath(object), name, value);
            addPlain(model, object);
            model[object][name] = value;
        } else if (action == 4 && model.count(object) != 0) {
            editor.removeParameter(toObjectPath(object), name);
            model[object].erase(name);
        } else if (action == 5) {
            editor.removeObject(toObjectPath(object));
            removePlain(model, object);
        }
    }
    const std::size_t additions = existing.size() / 2 + 4;
    for (std::size_t i = 0; i < additions; ++i) {
        const Segments object = randomObject(rng);
        editor.addObject(toObjectPath(object));
        addPlain(model, object);
    }
}

// ---- The agents and what a pass means for them --------------------------------

struct AgentSpec {
    std::string tag;
    std::vector<std::string> objectPaths;
    std::vector<std::string> parameterPaths;
    CallbackAgent::CallbackSpec spec;
    bool scanAll;
};

const std::vector<AgentSpec> agentSpecs{
    {"changed walls", {"/Zone/Wall"}, {}, CallbackAgent::Changed, false},
    {"walls of z1 and their siblings",
     {"/Zone:z1/Wall:_all_"},
     {},
     CallbackAgent::FirstKind | CallbackAgent::ThirdKind,
     false},
    {"p of walls", {}, {"/Zone/Wall/p"}, CallbackAgent::Changed, false},
    {"doors and zones",
     {"/Zone/Wall/Door", "/Zone"},
     {},
     CallbackAgent::FirstKind | CallbackAgent::Changed | CallbackAgent::ThirdKind,
     false},
    {"all doors, q of wall doors scanned", {"/Door:_all_"}, {"/Zone/Wall/Door/q"}, CallbackAgent::Changed, true},
};

struct PlainChange {
    std::set<Segments> added;
    std::set<Segments> changed;
    std::set<Segments> removed;
    std::map<Segments, std::set<std::string>> changedParameters;
};

std::set<std::string> changedNames(const Parameters& before, const Parameters& after) {
    std::set<std::string> names;
    for (const auto& [name, value] : before) {
        const auto found = after.find(name);
        if (found == after.end() || !sameValue(value, found->second)) {
            names.insert(name);
        }
    }
    for (const auto& [name, value] : after) {
        if (before.count(name) == 0) {
            names.insert(name);
        }
    }
    return names;
}

PlainChange plainChange(const PlainModel& before, const PlainModel& after) {
    PlainChange change;
    for (const auto& [object, parameters] : before) {
        const auto found = after.find(object);
        if (found == after.end()) {
            change.removed.insert(object);
            continue;
        }
        std::set<std::string> names = changedNames(parameters, found->second);
        if (!names.empty()) {
            change.changed.insert(object);
            change.changedParameters[object] = std::move(names);
        }
    }
    for (const auto& [object, parameters] : after) {
        if (before.count(object) == 0) {
            change.added.insert(object);
        }
    }
    return change;
}

std::vector<std::string> typesOf(const ObjectPath& path) {
    std::vector<std::string> types;
    for (const auto& [type, name] : path.segments()) {
        types.push_back(type);
    }
    return types;
}

std::vector<std::string> typesOf(const Segments& segments) {
    std::vector<std::string> types;
    for (const auto& [type, name] : segments) {
        types.push_back(type);
    }
    return types;
}

void addWatchedObjects(const AgentSpec& agent, const PlainChange& change, const PlainModel& after,
                       std::set<Segments>& relevant) {
    const std::vector<std::pair<CallbackAgent::CallbackSpec, const std::set<Segments>*>> kinds{
        {CallbackAgent::FirstKind, &change.added},
        {CallbackAgent::Changed, &change.changed},
        {CallbackAgent::ThirdKind, &change.removed}};
    for (const std::string& text : agent.objectPaths) {
        const ObjectPath watched(text);
        for (const auto& [bit, objects] : kinds) {
            if ((agent.spec & bit) == 0) {
                continue;
            }
            for (const Segments& object : *objects) {
                if (object.back().first != watched.lastType()) {
                    continue;
                }
                relevant.insert(object);
                if (watched.lastName() != "_all_") {
                    continue;
                }
                for (const auto& [sibling, parameters] : after) {
                    if (sibling.size() == object.size() && parentOf(sibling) == parentOf(object) &&
                        sibling.back().first == object.back().first) {
                        relevant.insert(sibling);
                    }
                }
            }
        }
    }
}

void addChangedParameterOwners(const AgentSpec& agent, const PlainChange& change, std::set<Segments>& relevant) {
    for (const std::string& text : agent.parameterPaths) {
        const ParameterPath watched(text);
        std::vector<std::string> watchedTypes = typesOf(watched.getObjectPath());
        const std::string owner = watchedTypes.empty() ? std::string() : watchedTypes.back();
        watchedTypes.push_back(watched.getName());
        for (const auto& [object, names] : change.changedParameters) {
            for (const std::string& name : names) {
                std::vector<std::string> types = typesOf(object);
                types.push_back(name);
                const bool byOwner = object.back().first == owner && name == watched.getName();
                if (byOwner || (agent.scanAll && types == watchedTypes)) {
                    relevant.insert(object);
                }
            }
        }
    }
}

std::vector<Call> expectedCalls(const PlainModel& before, const PlainModel& after) {
    const PlainChange change = plainChange(before, after);
    std::vector<Call> calls;
    if (change.added.empty() && change.changed.empty() && change.removed.empty()) {
        return calls;
    }
    for (const AgentSpec& agent : agentSpecs) {
        std::set<Segments> relevant;
        addWatchedObjects(agent, change, after, relevant);
        if ((agent.spec & CallbackAgent::Changed) != 0) {
            addChangedParameterOwners(agent, change, relevant);
        }
        std::set<Context> contexts;
        for (const Segments& object : relevant) {
            contexts.insert(contextOf(object));
        }
        for (const Context& context : contexts) {
            calls.push_back({agent.tag, context});
        }
    }
    return calls;
}

// ---- The histories -------------------------------------------------------------

class LargeChangePassTest : public ::testing::Test {
protected:
    void addAgents(CallbackPool& pool) {
        for (const AgentSpec& spec : agentSpecs) {
            Sink& sink = sinks.emplace_back(Sink{spec.tag, &calls});
            auto agent = std::make_shared<CallbackAgent>(recordingCallback(sink), spec.objectPaths, spec.parameterPaths,
                                                         spec.spec, spec.scanAll);
            agent->unsetPending();
            pool.addCallback(spec.tag, agent);
        }
    }

    std::vector<Call> calls;
    std::list<Sink> sinks;
};

TEST_F(LargeChangePassTest, EveryPassCallsWhatThePlainModelExpects) {
    constexpr int kSeeds = 6;
    constexpr int kSteps = 12;
    std::size_t delivered = 0;
    for (int seed = 0; seed < kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Rng rng(static_cast<Rng::result_type>(seed));
        StateList states{ModelTree()};
        PlainModel plain;
        CallbackPool pool(states);
        addAgents(pool);
        for (int step = 0; step < kSteps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const PlainModel before = plain;
            ModelEditor editor(states.back());
            editMuch(rng, editor, plain);
            states.push_back(editor.commit());
            calls.clear();
            pool.invokeCallbacks();
            const std::vector<Call> expected = expectedCalls(before, plain);
            ASSERT_EQ(calls, expected);
            delivered += calls.size();
        }
    }
    // The histories are large enough to matter: thousands of calls in all.
    EXPECT_GT(delivered, 2000u);
}

} // namespace
