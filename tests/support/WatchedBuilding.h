#pragma once

#include "callback/Callback.h"
#include "support/RecordingAgents.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

/// Adds the scenario's four agents, each calling the function that
/// callbackFor makes for its tag, in an order other than their names' order:
/// an "_all_" path, every kind of object change, a watched parameter, and
/// pending expression contexts.
inline void addBuildingWatchers(CallbackPool& pool, const std::function<StateCallback(const char*)>& callbackFor) {
    const auto watcher = [&callbackFor](const char* tag, const std::vector<std::string>& objectPaths,
                                        const std::vector<std::string>& parameterPaths,
                                        CallbackAgent::CallbackSpec spec) {
        return std::make_shared<CallbackAgent>(callbackFor(tag), objectPaths, parameterPaths, spec, false);
    };
    pool.addCallback("walls", watcher("walls", {"/Zone/Wall:_all_"}, {}, CallbackAgent::Changed));
    pool.addCallback("zones", watcher("zones", {"Zone"}, {}, everyKind));
    pool.addCallback("areas", watcher("areas", {}, {"/Zone/Wall/Area"}, CallbackAgent::Changed));
    const auto pending = watcher("pending", {"Roof"}, {}, everyKind);
    pending->replaceAffectedExprParams({ParameterPath("/Zone:z2/Wall:w3/Height"), ParameterPath("/Zone:z1/Length")});
    pool.addCallback("pending", pending);
}

} // namespace testing_support
