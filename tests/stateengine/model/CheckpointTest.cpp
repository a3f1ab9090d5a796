#include "model/Checkpoint.h"
#include "model/ModelEditor.h"
#include "model/ModelTree.h"
#include "model/ObjectPath.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

ObjectPath path(const std::string& text) { return ObjectPath(text); }

// Three successive states: z1, then z1 and z2, then z1 to z3.
StateList threeStates() {
    StateList states;
    states.push_back(ModelEditor(ModelTree()).addObject(path("/Zone:z1")).commit());
    states.push_back(ModelEditor(states.back()).addObject(path("/Zone:z2")).commit());
    states.push_back(ModelEditor(states.back()).addObject(path("/Zone:z3")).commit());
    return states;
}

TEST(CheckpointTest, InitialCheckpointHoldsTheFirstState) {
    StateList states = threeStates();
    const Checkpoint first = initialCheckpoint(states);

    EXPECT_EQ(&first.tree()->children(), &states.front().children());
    EXPECT_NE(findEntry(*first.tree(), path("/Zone:z1")), nullptr);
    EXPECT_EQ(findEntry(*first.tree(), path("/Zone:z2")), nullptr);
}

TEST(CheckpointTest, CheckpointHoldsTheNewestState) {
    StateList states = threeStates();
    const Checkpoint newest = checkpoint(states);

    EXPECT_EQ(&newest.tree()->children(), &states.back().children());
    EXPECT_NE(findEntry(*newest.tree(), path("/Zone:z3")), nullptr);
}

TEST(CheckpointTest, AnEmptyListGivesAnEmptyTree) {
    StateList states;
    EXPECT_TRUE(initialCheckpoint(states).tree()->children().empty());
    EXPECT_TRUE(checkpoint(states).tree()->children().empty());
}

TEST(CheckpointTest, TheTreeStaysValidAfterTheHostDropsItsStates) {
    StateList states = threeStates();
    const Checkpoint newest = checkpoint(states);
    states.clear();

    EXPECT_NE(findEntry(*newest.tree(), path("/Zone:z3")), nullptr);
    EXPECT_EQ(otree::read(newest.tree()->children().at("Zone")).size(), 3u);
}

TEST(CheckpointTest, ACheckpointKeepsItsStateWhenTheHostAppendsMore) {
    StateList states = threeStates();
    const Checkpoint newest = checkpoint(states);
    states.push_back(ModelEditor(states.back()).removeObject(path("/Zone:z1")).commit());

    EXPECT_NE(findEntry(*newest.tree(), path("/Zone:z1")), nullptr);
}

TEST(CheckpointTest, ACopyKeepsItsTreeAfterTheOriginalEnds) {
    StateList states = threeStates();
    auto original = std::make_unique<Checkpoint>(checkpoint(states));
    Checkpoint copy = *original;
    Checkpoint assigned = initialCheckpoint(states);
    assigned = *original;
    original.reset();
    states.clear();

    EXPECT_NE(findEntry(*copy.tree(), path("/Zone:z3")), nullptr);
    EXPECT_NE(findEntry(*assigned.tree(), path("/Zone:z3")), nullptr);
}

} // namespace
