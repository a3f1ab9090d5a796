#pragma once

// A small edit of a building and the difference it makes, for the tests of
// what a difference and the change over it answer.

#include "model/CompareTrees.h"
#include "model/ModelEditor.h"
#include "model/ModelTree.h"
#include "model/TreeDifference.h"
#include "support/Shorthands.h"

namespace testing_support {

/// Returns the difference of two states: z1 changes its Area, z2 is added, z3 removed.
inline TreeDifference editedBuilding() {
    ModelEditor first{ModelTree()};
    first.setParameter(path("Zone:z1"), "Area", real(1.0)).addObject(path("Zone:z3"));
    const ModelTree left = first.commit();
    ModelEditor second(left);
    second.setParameter(path("Zone:z1"), "Area", real(2.0)).addObject(path("Zone:z2")).removeObject(path("Zone:z3"));
    TreeDifference difference;
    compareTrees(left, second.commit(), difference);
    return difference;
}

} // namespace testing_support
