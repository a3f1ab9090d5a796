// What compareTrees allocates: its walk keeps its stacks in place or in a
// block the thread keeps, so that comparing trees it has compared as deep
// before allocates nothing. This binary replaces the global allocation
// functions with counting ones.

#include "callback/Callback.h"

#include "support/CountingAllocator.h"
#include "support/Shorthands.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::allocationsOf;
using testing_support::path;
using testing_support::real;

// Zones z1 to z3, each with walls w1 to w3 that carry an area.
void buildZones(ModelEditor& editor) {
    for (const std::string zone : {"z1", "z2", "z3"}) {
        for (const std::string wall : {"w1", "w2", "w3"}) {
            editor.setParameter(path("/Zone:" + zone + "/Wall:" + wall), "Area", real(1.0));
        }
    }
}

// Ten levels, two objects at each below each object: while the walk is
// inside one of two siblings the other is still to come, so the levels of
// the walk stack up past the room it keeps in place.
void buildBinaryTree(ModelEditor& editor) {
    for (unsigned leaf = 0; leaf < 1024; ++leaf) {
        std::string text;
        for (unsigned level = 0; level < 10; ++level) {
            text += "/Level" + std::to_string(level) + ((leaf >> level) % 2 == 0 ? ":x" : ":y");
        }
        editor.setParameter(path(text), "Leaf", real(1.0));
    }
}

// Two editors build the same content apart: the trees share nothing, so
// the comparison walks every index, group and entry of both, and reports
// nothing. The second comparison into the same difference, which holds both
// trees already, must allocate nothing.
TEST(CompareTreesAllocationTest, ASecondComparisonOfEqualUnsharedTreesAllocatesNothing) {
    SKIP_UNLESS_COUNTING();
    struct Case {
        std::string label;
        std::function<void(ModelEditor&)> build;
    };
    const std::vector<Case> cases = {{"three zones of three walls", &buildZones},
                                     {"a binary tree ten levels deep", &buildBinaryTree}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ModelEditor leftEditor{ModelTree()};
        c.build(leftEditor);
        const ModelTree left = leftEditor.commit();
        ModelEditor rightEditor{ModelTree()};
        c.build(rightEditor);
        const ModelTree right = rightEditor.commit();
        ASSERT_NE(&left.children(), &right.children());

        TreeDifference difference;
        compareTrees(left, right, difference);
        const std::size_t allocations = allocationsOf([&] { compareTrees(left, right, difference); });

        EXPECT_EQ(allocations, 0u);
        EXPECT_TRUE(difference.reports().empty());
    }
}

} // namespace
