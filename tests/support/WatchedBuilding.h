#pragma once

#include "callback/Callback.h"

namespace testing_support {

/// The first state of the watched-building scenario: zones z1 (walls w1, w2
/// with areas), z2 (wall w3) and z3.
inline ModelTree firstBuilding() {
    ModelEditor editor{ModelTree()};
    editor.setParameter(ObjectPath("/Zone:z1/Wall:w1"), "Area", RealParameter(10.0))
        .setParameter(ObjectPath("/Zone:z1/Wall:w2"), "Area", RealParameter(20.0))
        .addObject(ObjectPath("/Zone:z2/Wall:w3"))
        .addObject(ObjectPath("/Zone:z3"));
    return editor.commit();
}

/// The scenario's first edit: adds zone z4, removes z3 and changes w1's area.
inline void firstBuildingEdit(ModelEditor& editor) {
    editor.addObject(ObjectPath("/Zone:z4"))
        .removeObject(ObjectPath("/Zone:z3"))
        .setParameter(ObjectPath("/Zone:z1/Wall:w1"), "Area", RealParameter(11.0));
}

} // namespace testing_support
