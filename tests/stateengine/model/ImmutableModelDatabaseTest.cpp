#include "model/ImmutableModelDatabase.h"
#include "model/Applyable.h"
#include "model/ModelEditor.h"
#include "model/ModelEntry.h"
#include "model/ObjectPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Records the path of every entry it visits and asks the walk to stop once
// it has seen stopAfter entries (never when stopAfter is 0).
struct RecordingVisitor {
    Texts* visited;
    std::size_t stopAfter;

    bool apply(const ModelEntry& entry) {
        visited->push_back(entry.path().text());
        return stopAfter != 0 && visited->size() >= stopAfter;
    }
};

Applyable<ModelEntry> recordingVisitor(Texts& visited, std::size_t stopAfter = 0) {
    using Impl = Applyable<ModelEntry>::Impl<RecordingVisitor>;
    return Applyable<ModelEntry>(0, std::make_shared<Impl>(RecordingVisitor{&visited, stopAfter}));
}

// The sorted paths of the children of the object at path, as the walk visits them.
Texts childrenOf(const IModelData& data, const ObjectPath& path) {
    const std::shared_ptr<IModelObject> object = data.objectAt(path);
    if (object == nullptr) {
        ADD_FAILURE() << "objectAt gave an empty handle";
        return {};
    }
    const std::shared_ptr<IModelChildren> children = object->children();
    if (children == nullptr) {
        ADD_FAILURE() << "children gave an empty handle";
        return {};
    }
    Texts visited;
    children->apply(recordingVisitor(visited));
    std::sort(visited.begin(), visited.end());
    return visited;
}

ModelTree buildingState() {
    return ModelEditor(ModelTree())
        .addObject(ObjectPath("/Zone:z1/Wall:w1/Layer:l1"))
        .addObject(ObjectPath("/Zone:z1/Wall:w2"))
        .addObject(ObjectPath("/Zone:z1/Window:n1"))
        .addObject(ObjectPath("/Zone:z2"))
        .addObject(ObjectPath("/Roof:r1"))
        .commit();
}

TEST(ImmutableModelDatabaseTest, ChildrenVisitsEveryDirectChildOfEveryTypeOnly) {
    const ImmutableModelDatabase data(buildingState());
    struct Case {
        std::string path;
        Texts expected;
    };
    const std::vector<Case> cases = {
        {"", {"/Roof:r1", "/Zone:z1", "/Zone:z2"}},
        {"/Zone:z1", {"/Zone:z1/Wall:w1", "/Zone:z1/Wall:w2", "/Zone:z1/Window:n1"}},
        {"/Zone:z1/Wall:w1", {"/Zone:z1/Wall:w1/Layer:l1"}},
        {"/Zone:z1/Wall:w1/Layer:l1", {}},
        {"/Zone:z2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("objectAt \"" + c.path + "\"");
        EXPECT_EQ(childrenOf(data, ObjectPath(c.path)), c.expected);
    }
}

TEST(ImmutableModelDatabaseTest, PathNotInTheStateGivesAnObjectWithoutChildren) {
    const ImmutableModelDatabase data(buildingState());
    for (const std::string path : {"/Zone:z9", "/Zone:z1/Wall:w9", "/Zone:z9/Wall:w1", "/Door:z1", "/zone:z1"}) {
        SCOPED_TRACE("objectAt \"" + path + "\"");
        EXPECT_EQ(childrenOf(data, ObjectPath(path)), Texts{});
    }
}

// /Zone:z1 holds two walls and one window, in two groups: whichever group the
// walk meets first, one of the two stops falls on the end of a group, so the
// walk must also stop between groups.
TEST(ImmutableModelDatabaseTest, AVisitorAnsweringTrueStopsTheWalk) {
    const ImmutableModelDatabase data(buildingState());
    for (const std::size_t stopAfter : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE("stop after " + std::to_string(stopAfter));
        Texts visited;
        data.objectAt(ObjectPath("/Zone:z1"))->children()->apply(recordingVisitor(visited, stopAfter));
        EXPECT_EQ(visited.size(), stopAfter);
    }
}

TEST(ImmutableModelDatabaseTest, TheViewOutlivesTheStateItWasMadeFrom) {
    std::unique_ptr<ImmutableModelDatabase> data;
    {
        const ModelTree state = buildingState();
        data = std::make_unique<ImmutableModelDatabase>(state);
    }
    EXPECT_EQ(childrenOf(*data, ObjectPath("/Zone:z1/Wall:w1")), (Texts{"/Zone:z1/Wall:w1/Layer:l1"}));
}

} // namespace
