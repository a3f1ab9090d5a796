#pragma once

// Small edits of a building, for the tests of what a difference, the change
// over it and a pass answer.

#include "model/CompareTrees.h"
#include "model/ModelEditor.h"
#include "model/ModelTree.h"
#include "model/TreeDifference.h"
#include "support/Shorthands.h"

#include <string>
#include <utility>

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

/// Returns two states: zone z1 changes its 16 parameters p00 to p15 (the
/// most names that a change record finds by a scan), then wall w1 below it,
/// reported after z1, changes p03 again.
inline std::pair<ModelTree, ModelTree> sixteenChangedNamesThenOneAgain() {
    ModelEditor first{ModelTree()};
    ModelEditor second{ModelTree()};
    for (int i = 0; i < 16; ++i) {
        const std::string name = i < 10 ? "p0" + std::to_string(i) : "p" + std::to_string(i);
        first.setParameter(path("Zone:z1"), name, real(1.0));
        second.setParameter(path("Zone:z1"), name, real(2.0));
    }
    first.setParameter(path("Zone:z1/Wall:w1"), "p03", real(1.0));
    second.setParameter(path("Zone:z1/Wall:w1"), "p03", real(2.0));
    return {first.commit(), second.commit()};
}

} // namespace testing_support
