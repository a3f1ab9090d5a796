// Passes over edit histories in which a large share of the model changes at
// once: objects added, removed and changed by the hundred, "_all_" siblings,
// watched and scanned parameters, contexts of several types and lengths.
// Every pass is checked call for call against the plain full comparison of
// the two states and a plain walk of the newer one, from which the expected
// contexts of each agent follow straight from what a pass means.

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/PlainComparison.h"
#include "support/RandomEdits.h"
#include "support/RandomValues.h"
#include "support/Segments.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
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
using testing_support::contextOf;
using testing_support::objectsOf;
using testing_support::pathOf;
using testing_support::pick;
using testing_support::plainReports;
using testing_support::randomValue;
using testing_support::recordingCallback;
using testing_support::Rng;
using testing_support::Seen;
using testing_support::Segments;
using testing_support::Sink;

using Kind = TreeDifference::Kind;

const std::vector<std::string> zoneNames{"z0", "z1", "z2", "z3", "z4", "z5"};
const std::vector<std::string> wallNames{"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", ""};
const std::vector<std::string> doorNames{"d0", "d1", "d2", "d3"};
const std::vector<std::string> parameterNames{"p", "q", "r"};
Segments parentOf(const Segments& segments) { return Segments(segments.begin(), segments.end() - 1); }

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

// Touches about half of the objects of base, and adds as many again.
ModelTree editMuch(Rng& rng, const ModelTree& base) {
    const auto existing = objectsOf(base);
    ModelEditor editor(base);
    for (const auto& [object, entry] : existing) {
        const std::size_t action = below(rng, 10);
        const std::string& name = pick(rng, parameterNames);
        if (action < 4) {
            editor.setParameter(pathOf(object), name, randomValue(rng));
        } else if (action == 4) {
            editor.removeParameter(pathOf(object), name);
        } else if (action == 5) {
            editor.removeObject(pathOf(object));
        }
    }
    const std::size_t additions = existing.size() / 2 + 4;
    for (std::size_t i = 0; i < additions; ++i) {
        editor.addObject(pathOf(randomObject(rng)));
    }
    return editor.commit();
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

PlainChange plainChange(const ModelTree& before, const ModelTree& after) {
    PlainChange change;
    for (const Seen& report : plainReports(before, after)) {
        switch (report.kind) {
        case Kind::RightOnly:
            change.added.insert(report.path);
            break;
        case Kind::LeftOnly:
            change.removed.insert(report.path);
            break;
        case Kind::Difference:
            change.changed.insert(report.path);
            change.changedParameters[report.path].insert(report.changed.begin(), report.changed.end());
            break;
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

void addWatchedObjects(const AgentSpec& agent, const PlainChange& change, const std::set<Segments>& after,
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
                for (const Segments& sibling : after) {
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

std::vector<Call> expectedCalls(const ModelTree& before, const ModelTree& after) {
    const PlainChange change = plainChange(before, after);
    std::set<Segments> objectsAfter;
    for (const auto& [object, entry] : objectsOf(after)) {
        objectsAfter.insert(object);
    }
    std::vector<Call> calls;
    if (change.added.empty() && change.changed.empty() && change.removed.empty()) {
        return calls;
    }
    for (const AgentSpec& agent : agentSpecs) {
        std::set<Segments> relevant;
        addWatchedObjects(agent, change, objectsAfter, relevant);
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

TEST_F(LargeChangePassTest, EveryPassCallsWhatThePlainComparisonExpects) {
    constexpr int kSeeds = 6;
    constexpr int kSteps = 12;
    std::size_t delivered = 0;
    for (int seed = 0; seed < kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Rng rng(static_cast<Rng::result_type>(seed));
        StateList states{ModelTree()};
        CallbackPool pool(states);
        addAgents(pool);
        for (int step = 0; step < kSteps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            states.push_back(editMuch(rng, states.back()));
            calls.clear();
            pool.invokeCallbacks();
            const std::vector<Call> expected = expectedCalls(*std::prev(states.end(), 2), states.back());
            ASSERT_EQ(calls, expected);
            delivered += calls.size();
        }
    }
    // The histories are large enough to matter: thousands of calls in all.
    EXPECT_GT(delivered, 2000u);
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
        states.push_back(editMuch(rng, states.back()));
        calls.clear();
        pool.invokeCallbacks();
        const std::vector<Call> passCalls = calls;

        calls.clear();
        TreeDifference difference;
        compareTrees(*std::prev(states.end(), 2), states.back(), difference);
        const ModelChangeAdapter change(difference);
        const ImmutableModelDatabase data(states.back());
        for (const AgentSpec& spec : agentSpecs) {
            pool.getCallback(spec.tag)->execute(data, change);
        }
        ASSERT_EQ(calls, passCalls);
    }
}

} // namespace
