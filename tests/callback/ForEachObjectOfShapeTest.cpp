/*
 * Checks the walk that visits the objects whose types, read from the root, equal a given shape.
 * The fixture holds one small state with walls at several depths, and most tests collect the
 * visited paths and sort them before comparing, so no visiting order is promised. Further tests
 * cover shapes given as text, the identity of the entries handed over, a very deep tree, and a
 * visitor that destroys what is being walked.
 */
#include "callback/Callback.h"

#include "support/DeepChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

using vadrel::forEachObject;

namespace {

// Builds the shape type by type, without parsing a path text; an empty list gives the empty shape,
// which stands for the root.
TypePath shapeOf(const std::vector<std::string>& types) {
    TypePath shape;
    for (const std::string& type : types) {
        shape.append(type);
    }
    return shape;
}

// Walls in zones of storeys, a wall in a zone outside any storey, a wall
// directly in a storey, and a window in a wall.
class ForEachObjectOfShapeTest : public testing::Test {
protected:
    // Parents come into being with their children: "Storey:s2" and "Zone:z3" are never added on
    // their own, yet the tests expect visits to them. "Zone:z2" stays without a wall.
    const ModelTree state = ModelEditor(ModelTree())
                                .addObject(ObjectPath("/Storey:s1/Zone:z1/Wall:w1/Window:win1"))
                                .addObject(ObjectPath("/Storey:s1/Zone:z1/Wall:w2"))
                                .addObject(ObjectPath("/Storey:s1/Zone:z2"))
                                .addObject(ObjectPath("/Storey:s2/Zone:z3/Wall:w3"))
                                .addObject(ObjectPath("/Storey:s2/Wall:w4"))
                                .addObject(ObjectPath("/Zone:z9/Wall:w9"))
                                .commit();
};

// The whole path must fit, not just its end: "Storey/Zone/Wall" leaves out w4, which lacks a zone,
// and w9, which lacks a storey. For the same reason "Zone/Wall" finds w9 alone.
TEST_F(ForEachObjectOfShapeTest, VisitsTheObjectsWhoseTypesFollowTheShapeFromTheRoot) {
    struct Case {
        std::vector<std::string> shape;
        std::vector<std::string> objects;
    };
    const std::vector<Case> cases = {
        {{"Storey", "Zone", "Wall"},
         {"/Storey:s1/Zone:z1/Wall:w1", "/Storey:s1/Zone:z1/Wall:w2", "/Storey:s2/Zone:z3/Wall:w3"}},
        {{"Storey", "Zone"}, {"/Storey:s1/Zone:z1", "/Storey:s1/Zone:z2", "/Storey:s2/Zone:z3"}},
        {{"Storey"}, {"/Storey:s1", "/Storey:s2"}},
        {{"Zone", "Wall"}, {"/Zone:z9/Wall:w9"}},
        {{"Storey", "Wall"}, {"/Storey:s2/Wall:w4"}},
        {{"Storey", "Zone", "Wall", "Window"}, {"/Storey:s1/Zone:z1/Wall:w1/Window:win1"}},
        {{"Wall"}, {}},                           // no wall lies directly below the root
        {{"Storey", "Zone", "Window"}, {}},       // windows lie in walls
        {{"Storey", "Zone", "Wall", "Area"}, {}}, // a parameter's shape names no object
        {{}, {}},                                 // the root has no entry
    };
    for (const Case& c : cases) {
        std::vector<std::string> objects;
        const TypePath shape = shapeOf(c.shape);
        SCOPED_TRACE(testing::PrintToString(c.shape));
        forEachObject(state, shape, [&objects](const ModelEntry& entry) { objects.push_back(entry.path().text()); });
        std::sort(objects.begin(), objects.end());
        EXPECT_EQ(objects, c.objects);
    }
}

// A shape text names the types as a path text does; object names in it play no part.
TEST_F(ForEachObjectOfShapeTest, TakesTheShapeAsAText) {
    // "Storey:s2/Wall:w9" still finds w4, because only the types Storey and Wall count; a leading
    // slash changes nothing either.
    struct Case {
        std::string shape;
        std::vector<std::string> objects;
    };
    const std::vector<Case> cases = {
        {"Storey/Zone/Wall",
         {"/Storey:s1/Zone:z1/Wall:w1", "/Storey:s1/Zone:z1/Wall:w2", "/Storey:s2/Zone:z3/Wall:w3"}},
        {"/Zone/Wall", {"/Zone:z9/Wall:w9"}},
        {"Storey:s2/Wall:w9", {"/Storey:s2/Wall:w4"}},
        {"Wall", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        std::vector<std::string> objects;
        forEachObject(state, c.shape, [&objects](const ModelEntry& entry) { objects.push_back(entry.path().text()); });
        std::sort(objects.begin(), objects.end());
        EXPECT_EQ(objects, c.objects);
    }
}

TEST_F(ForEachObjectOfShapeTest, HandsOverTheEntriesTheStateHolds) {
    std::size_t visits = 0;
    forEachObject(state, shapeOf({"Storey", "Zone", "Wall"}), [this, &visits](const ModelEntry& entry) {
        ++visits;
        // Addresses are compared, not contents, so handing the visitor a copy of the entry would
        // fail.
        EXPECT_EQ(&entry, findEntry(state, entry.path())) << entry.path();
    });
    // Without this count the test would pass even if the visitor were never called.
    EXPECT_EQ(visits, 3u);
}

// A walk that called itself once for each level could exhaust the stack at this depth.
TEST(ForEachObjectOfShapeDeepTest, FollowsAShapeAHundredThousandLevelsDeep) {
    constexpr std::size_t depth = 100000;
    const auto [state, deepest] = testing_support::deepChain(depth);
    std::vector<const ModelEntry*> visited;
    // The pointers are kept past the walk, which works because the entries belong to the state,
    // and that lives until the end of the test.
    forEachObject(state, TypePath(deepest), [&visited](const ModelEntry& entry) { visited.push_back(&entry); });
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0], findEntry(state, deepest));
}

// A visitor that drops the state and the shape it walks still sees every
// object of the shape: the walk holds both.
TEST_F(ForEachObjectOfShapeTest, VisitorMayDestroyTheStateAndTheShape) {
    // Both sit on the heap so that the visitor can destroy them in the middle of the walk.
    auto states = std::make_unique<StateList>(StateList{state});
    auto shape = std::make_unique<TypePath>(shapeOf({"Storey", "Zone", "Wall"}));
    std::vector<std::string> visited;
    forEachObject(states->back(), *shape, [&](const ModelEntry& entry) {
        // The first of the three visits destroys both objects; on the later two the resets do
        // nothing. The entry is read only afterwards, so it has to outlive the list it came from.
        states.reset();
        shape.reset();
        visited.push_back(entry.path().text());
    });
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<std::string>{"/Storey:s1/Zone:z1/Wall:w1", "/Storey:s1/Zone:z1/Wall:w2",
                                                 "/Storey:s2/Zone:z3/Wall:w3"}));
}

} // namespace
