/*
 * Takes checkpoints from a host's list of states and checks that each holds on to its one state:
 * checkpoint takes the newest, initialCheckpoint the first. The tests build the list with
 * ModelEditor, then change or clear it and read the checkpoint's tree again. Since threeStates
 * adds one zone per step, the zones found in a tree tell which state it is.
 */
#include "model/Checkpoint.h"
#include "model/ModelEditor.h"
#include "model/ModelTree.h"
#include "model/ObjectPath.h"

#include "support/Shorthands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::path;

// Three successive states: z1, then z1 and z2, then z1 to z3.
StateList threeStates() {
    StateList states;
    states.push_back(ModelEditor(ModelTree()).addObject(path("/Zone:z1")).commit());
    // Each editor starts from the newest state so far, so a state holds the zones of the one
    // before it plus its own.
    states.push_back(ModelEditor(states.back()).addObject(path("/Zone:z2")).commit());
    states.push_back(ModelEditor(states.back()).addObject(path("/Zone:z3")).commit());
    return states;
}

// Returns the zones of state, in name order.
std::vector<std::string> zonesOf(const ModelTree& state) {
    std::vector<std::string> zones;
    for (const std::string name : {"z1", "z2", "z3"}) {
        if (findEntry(state, path("/Zone:" + name)) != nullptr) {
            zones.push_back(name);
        }
    }
    const auto group = state.children().find("Zone");
    // Looking up the three names alone would miss a zone with another name, so the size of the
    // group must match the count found. A tree without a Zone group counts as 0.
    EXPECT_EQ(group == state.children().end() ? 0u : vadrel::read(group->second).size(), zones.size());
    return zones;
}

// A checkpoint shares the index of the state it was taken of and keeps that
// state whatever the host does with its list afterwards.
TEST(CheckpointTest, HoldsItsStateWhateverTheHostDoesWithItsList) {
    struct Case {
        std::string label;
        bool newest; // checkpoint, else initialCheckpoint
        std::function<void(StateList&)> afterwards;
        std::vector<std::string> zones;
    };
    const std::vector<Case> cases = {
        {"the first state", false, [](StateList&) {}, {"z1"}},
        {"the newest state", true, [](StateList&) {}, {"z1", "z2", "z3"}},
        {"the host drops its states", true, [](StateList& states) { states.clear(); }, {"z1", "z2", "z3"}},
        {"the host appends a state without z1",
         true,
         [](StateList& states) {
             states.push_back(ModelEditor(states.back()).removeObject(path("/Zone:z1")).commit());
         },
         {"z1", "z2", "z3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StateList states = threeStates();
        const Checkpoint taken = c.newest ? checkpoint(states) : initialCheckpoint(states);
        // Equal addresses show that the index is shared, not copied. This is checked before
        // afterwards runs, while the list still holds the state.
        EXPECT_EQ(&taken.tree()->children(), &(c.newest ? states.back() : states.front()).children());
        c.afterwards(states);
        EXPECT_EQ(zonesOf(*taken.tree()), c.zones);
    }
}

TEST(CheckpointTest, AnEmptyListGivesAnEmptyTree) {
    StateList states;
    EXPECT_TRUE(initialCheckpoint(states).tree()->children().empty());
    EXPECT_TRUE(checkpoint(states).tree()->children().empty());
}

TEST(CheckpointTest, ACopyKeepsItsTreeAfterTheOriginalEnds) {
    StateList states = threeStates();
    auto original = std::make_unique<Checkpoint>(checkpoint(states));
    Checkpoint copy = *original;
    Checkpoint assigned = initialCheckpoint(states);
    assigned = *original;
    // From here on neither the original nor the list can keep the state with z3 alive for the two
    // copies.
    original.reset();
    states.clear();

    EXPECT_NE(findEntry(*copy.tree(), path("/Zone:z3")), nullptr);
    EXPECT_NE(findEntry(*assigned.tree(), path("/Zone:z3")), nullptr);
}

} // namespace
