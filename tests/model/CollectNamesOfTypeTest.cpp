/*
 * Tests the visitor that makeCollectNamesOfType() builds from a type name and a pointer to a list.
 * Applied to a model entry, it compares the type of the entry's last path segment and, on a match,
 * appends that segment's name to the list. The tests apply it by hand first, then through copies
 * of its handle, and at last through a walk over an object's children.
 */
#include "callback/Callback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;
using testing::UnorderedElementsAre;

ModelEntry entryAt(const std::string& path) { return ModelEntry(ObjectPath(path), {}); }

TEST(CollectNamesOfTypeTest, AppendsTheNameOfAMatchingEntryAtEveryApplication) {
    Names names;
    // The handle writes through the pointer, so the list must outlive the handle and its copies.
    const Applyable<ModelEntry> collect = makeCollectNamesOfType({"Wall", &names});

    collect.apply(entryAt("/Zone:z1/Wall:w1"));
    collect.apply(entryAt("/Zone:z1/Door:d1"));
    collect.apply(entryAt("/Zone:z1/Wall:w2"));
    collect.apply(entryAt("/Zone:z1/Wall:w1"));

    // The list keeps the order of application and repeats: w1 was applied twice and stands there
    // twice.
    EXPECT_EQ(names, (Names{"w1", "w2", "w1"}));
}

TEST(CollectNamesOfTypeTest, MatchesTheTypeOfTheLastSegmentExactly) {
    struct Case {
        std::string label;
        std::string typeName;
        ModelEntry entry;
        Names expected;
    };
    // A match without a name still appends an empty string, so {""} differs from {}. An empty type
    // name matches entries whose path has no segments.
    const std::vector<Case> cases = {
        {"same type", "Wall", entryAt("/Zone:z1/Wall:w1"), {"w1"}},
        {"letter case differs", "wall", entryAt("/Zone:z1/Wall:w1"), {}},
        {"trailing blank", "Wall ", entryAt("/Zone:z1/Wall:w1"), {}},
        {"type of an ancestor", "Zone", entryAt("/Zone:z1/Wall:w1"), {}},
        {"object without a name", "Wall", entryAt("/Zone:z1/Wall"), {""}},
        {"segment with an empty type", "", entryAt("/:n1"), {"n1"}},
        {"default entry, empty type name", "", ModelEntry(), {""}},
        {"entry with an empty path, empty type name", "", entryAt(""), {""}},
        {"default entry, other type name", "Wall", ModelEntry(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The visitor appends and does not clear, so each case needs a fresh list.
        Names names;
        // A false answer lets a walk go on, whether or not the entry matched.
        EXPECT_FALSE(makeCollectNamesOfType({c.typeName, &names}).apply(c.entry));
        EXPECT_EQ(names, c.expected);
    }
}

// Copies carry the tag three of the handle they were copied from.
TEST(CollectNamesOfTypeTest, CopiesOfOneHandleAppendToTheSameList) {
    Names names;
    // Declared outside the block so that the copies outlast the original, which is destroyed at
    // its end.
    std::vector<Applyable<ModelEntry>> copies;
    {
        const Applyable<ModelEntry> original = makeCollectNamesOfType({"Wall", &names});
        EXPECT_EQ(original.tag(), 3);
        copies.push_back(original);
        copies.push_back(original);
        original.apply(entryAt("/Wall:w1"));
    }
    EXPECT_EQ(copies[0].tag(), 3);
    EXPECT_EQ(copies[1].tag(), 3);
    // The visitor lives on with the copies after the original is gone.
    copies[0].apply(entryAt("/Wall:w2"));
    copies[1].apply(entryAt("/Wall:w3"));

    EXPECT_EQ(names, (Names{"w1", "w2", "w3"}));
}

TEST(CollectNamesOfTypeTest, HandleKeepsItsOwnCopyOfThePolicy) {
    Names names;
    CollectNamesOfType policy{"Wall", &names};
    const Applyable<ModelEntry> collect = makeCollectNamesOfType(policy);
    // Changing the caller's policy now has no effect on the handle, which still collects "Wall"
    // and passes over d1. The list itself is shared through the copied pointer.
    policy.typeName = "Door";

    collect.apply(entryAt("/Wall:w1"));
    collect.apply(entryAt("/Door:d1"));

    EXPECT_EQ(names, (Names{"w1"}));
}

// The walk of the model data applies the visitor to every direct child of the
// walked object, of every type; only the siblings of the wanted type are kept.
TEST(CollectNamesOfTypeTest, CollectsTheChildrenOfOneTypeThroughTheModelWalk) {
    const ModelTree state = ModelEditor(ModelTree())
                                .addObject(ObjectPath("/Zone:z1/Wall:w1/Window:n1"))
                                .addObject(ObjectPath("/Zone:z1/Wall:w2"))
                                .addObject(ObjectPath("/Zone:z1/Door:d1"))
                                .addObject(ObjectPath("/Zone:z2/Wall:w3"))
                                .commit();
    const ImmutableModelDatabase data(state);
    Names names;

    // From z1 the walk reaches w1, w2 and d1. The window n1 lies one level deeper and w3 belongs
    // to z2, so neither is visited.
    data.objectAt(ObjectPath("/Zone:z1"))->children()->apply(makeCollectNamesOfType({"Wall", &names}));

    // Compared without regard to order, so the test does not depend on the order in which the walk
    // visits children.
    EXPECT_THAT(names, UnorderedElementsAre("w1", "w2"));
}

} // namespace
