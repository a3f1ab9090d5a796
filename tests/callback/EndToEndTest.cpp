// A host's whole session with one pool, through the library's one header: a
// small building model, agents of every kind, successive edits each followed
// by a change-driven pass, and one targeted invocation.
#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/RecordingAgents.h" // prints calls in failure messages
#include "support/Shorthands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::Call;
using testing_support::path;
using testing_support::recordingCallback;
using testing_support::Sink;

// Storey s1: zone z1 with walls w1 and w2 (w2's area an expression over
// w1's), zone z2 with wall w3. Storey s2: zone z3 with wall w4.
ModelTree building() {
    ModelEditor editor{ModelTree()};
    editor.setParameter(path("Storey:s1"), "Elevation", RealParameter(0.0))
        .setParameter(path("Storey:s1/Zone:z1"), "Name", StringParameter(std::string("Living")))
        .setParameter(path("Storey:s1/Zone:z1/Wall:w1"), "Area", RealParameter(12.5))
        .setParameter(path("Storey:s1/Zone:z1/Wall:w1"), "Material", StringParameter(std::string("brick")))
        .setParameter(path("Storey:s1/Zone:z1/Wall:w2"), "Area", RealParameter(Expression{"w1.Area * 0.5"}))
        .setParameter(path("Storey:s1/Zone:z1/Wall:w2"), "Material", StringParameter(std::string("brick")))
        .setParameter(path("Storey:s1/Zone:z2/Wall:w3"), "Area", RealParameter(8.0))
        .setParameter(path("Storey:s2"), "Elevation", RealParameter(3.0))
        .setParameter(path("Storey:s2/Zone:z3/Wall:w4"), "Area", RealParameter(9.0));
    return editor.commit();
}

// Owns the states, the pool and the list of calls that the sinks fill. Step labels and agent calls
// go into the same list, so one comparison checks which agents ran, for what, and after which
// edit.
class BuildingHost {
public:
    BuildingHost() : m_states{building()}, m_pool(m_states) {}

    std::shared_ptr<CallbackAgent> watch(const std::string& name, const std::vector<std::string>& objects,
                                         const std::vector<std::string>& parameters, CallbackAgent::CallbackSpec spec) {
        auto agent = std::make_shared<CallbackAgent>(callback(name), objects, parameters, spec, false);
        m_pool.addCallback(name, agent);
        return agent;
    }

    StateCallback callback(const std::string& name) {
        // A list leaves its elements in place as more are added, so the sink handed to an earlier
        // callback stays valid; the sink points to calls, which ties it to this host object.
        return recordingCallback(m_sinks.emplace_back(Sink{name, &calls}));
    }

    // Appends the state made by edit and runs the pool over the change.
    template <class Edit>
    void step(const std::string& label, Edit edit) {
        // Pushed before the pass, so the calls that follow a label belong to its edit.
        calls.push_back({label, {}});
        // Starts from the newest state, so edits build up from step to step.
        ModelEditor editor(m_states.back());
        edit(editor);
        m_states.push_back(editor.commit());
        m_pool.invokeCallbacks();
    }

    CallbackPool& pool() { return m_pool; }

    std::vector<Call> calls;

private:
    // Declared before the pool because the pool is built over it.
    StateList m_states;
    CallbackPool m_pool;
    std::list<Sink> m_sinks;
};

TEST(EndToEndTest, BuildingEditsCallEveryAgentForWhatItWatches) {
    BuildingHost host;
    // Within a pass agents run in the order they are added here, so moving a line changes the
    // expected calls.
    host.watch("walls-changed", {"Storey/Zone/Wall"}, {}, CallbackAgent::Changed);
    host.watch("zones-added", {"Storey/Zone"}, {}, CallbackAgent::FirstKind);
    // This agent has no watches and an empty spec, so only its pending flag and its expression
    // parameter get it called: once in step 1 and once in step 2, neither of which edits w2, and
    // no more after unsetPending.
    const auto expr = host.watch("expr", {}, {}, CallbackAgent::CallbackSpec{});
    expr->replaceAffectedExprParams({ParameterPath("Storey:s1/Zone:z1/Wall:w2/Area")});
    host.watch("walls-removed", {"Storey/Zone/Wall"}, {}, CallbackAgent::ThirdKind);
    // A change to one wall calls this agent for each wall of that zone: in step 2 w1 changes and
    // w2 is called too.
    host.watch("zone-walls", {"Storey/Zone/Wall:_all_"}, {}, CallbackAgent::Changed);
    host.watch("wall-area", {}, {"Storey/Zone/Wall/Area"}, CallbackAgent::Changed);
    host.pool().addCallbackPtr(
        "storeys",
        new CallbackAgent(host.callback("storeys"), {"Storey"}, {},
                          CallbackAgent::FirstKind | CallbackAgent::Changed | CallbackAgent::ThirdKind, false));

    // Storey s2 gains a zone but does not itself change, so storeys stays silent; wall w5 is added
    // and not changed, so walls-changed does too.
    host.step("1: add zone z4 with wall w5 to storey s2", [](ModelEditor& editor) {
        editor.setParameter(path("Storey:s2/Zone:z4/Wall:w5"), "Area", RealParameter(5.0));
    });
    // Two parameters of w1 change and walls-changed is still called once. The expression of w2
    // reads w1's area, but its own text stays the same, so wall-area is called for w1 alone.
    host.step("2: change area and material of wall w1", [](ModelEditor& editor) {
        editor.setParameter(path("Storey:s1/Zone:z1/Wall:w1"), "Area", RealParameter(13.0))
            .setParameter(path("Storey:s1/Zone:z1/Wall:w1"), "Material", StringParameter(std::string("stone")));
    });
    expr->unsetPending();
    host.step("3: remove wall w3, raise storey s2", [](ModelEditor& editor) {
        editor.removeObject(path("Storey:s1/Zone:z2/Wall:w3"))
            .setParameter(path("Storey:s2"), "Elevation", RealParameter(3.5));
    });
    host.calls.push_back({"targeted", {}});
    // Targets are worked through one after another, and for each the matching agents run by
    // ascending name, whatever kind of change their spec selects. Wall w2 is unchanged and storey
    // s9 is not in the model, yet both get their calls. The parameter path reaches wall-area
    // alone, where the object path of w2 reaches the wall watchers as well.
    host.pool().invokeCallbacksFor(std::vector<std::string>{"Storey:s1/Zone:z1/Wall:w2", "/Storey:s9"},
                                   std::vector<std::string>{"Storey:s2/Zone:z3/Wall:w4/Area"});
    host.step("4: add wall w6 to zone z3, change the area of w4", [](ModelEditor& editor) {
        editor.setParameter(path("Storey:s2/Zone:z3/Wall:w6"), "Area", RealParameter(4.0))
            .setParameter(path("Storey:s2/Zone:z3/Wall:w4"), "Area", RealParameter(9.5));
    });
    // Appends a state with the same content as the last one; expr is no longer pending, so nothing
    // is left to call.
    host.step("5: no edit", [](ModelEditor&) {});

    const std::vector<Call> expected = {
        {"1: add zone z4 with wall w5 to storey s2", {}},
        {"zones-added", {{"Storey", "s2"}, {"Zone", "z4"}}},
        {"expr", {{"Storey", "s1"}, {"Wall", "w2"}, {"Zone", "z1"}}},
        {"2: change area and material of wall w1", {}},
        {"walls-changed", {{"Storey", "s1"}, {"Wall", "w1"}, {"Zone", "z1"}}},
        {"expr", {{"Storey", "s1"}, {"Wall", "w2"}, {"Zone", "z1"}}},
        {"zone-walls", {{"Storey", "s1"}, {"Wall", "w1"}, {"Zone", "z1"}}},
        {"zone-walls", {{"Storey", "s1"}, {"Wall", "w2"}, {"Zone", "z1"}}},
        {"wall-area", {{"Storey", "s1"}, {"Wall", "w1"}, {"Zone", "z1"}}},
        {"3: remove wall w3, raise storey s2", {}},
        {"walls-removed", {{"Storey", "s1"}, {"Wall", "w3"}, {"Zone", "z2"}}},
        {"storeys", {{"Storey", "s2"}}},
        {"targeted", {}},
        {"wall-area", {{"Storey", "s1"}, {"Wall", "w2"}, {"Zone", "z1"}}},
        {"walls-changed", {{"Storey", "s1"}, {"Wall", "w2"}, {"Zone", "z1"}}},
        {"walls-removed", {{"Storey", "s1"}, {"Wall", "w2"}, {"Zone", "z1"}}},
        {"zone-walls", {{"Storey", "s1"}, {"Wall", "w2"}, {"Zone", "z1"}}},
        {"storeys", {{"Storey", "s9"}}},
        {"wall-area", {{"Storey", "s2"}, {"Wall", "w4"}, {"Zone", "z3"}}},
        {"4: add wall w6 to zone z3, change the area of w4", {}},
        {"walls-changed", {{"Storey", "s2"}, {"Wall", "w4"}, {"Zone", "z3"}}},
        {"zone-walls", {{"Storey", "s2"}, {"Wall", "w4"}, {"Zone", "z3"}}},
        {"zone-walls", {{"Storey", "s2"}, {"Wall", "w6"}, {"Zone", "z3"}}},
        {"wall-area", {{"Storey", "s2"}, {"Wall", "w4"}, {"Zone", "z3"}}},
        {"5: no edit", {}},
    };
    EXPECT_THAT(host.calls, ::testing::ElementsAreArray(expected));
}

} // namespace
