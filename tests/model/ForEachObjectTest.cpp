/*
 * Builds small model trees and one very deep chain, walks them with forEachObject and
 * forEachChild, and checks which entries reach the visitor. The visitors mostly collect path
 * texts, which are compared as sorted lists because the order among siblings is left open; only
 * the place of descendants relative to their ancestor is checked. The remaining cases cover an
 * empty tree, a node without an entry, absent parents, and a visitor that destroys the tree during
 * the walk.
 */
#include "callback/Callback.h"

#include "support/DeepChain.h"
#include "support/HandBuiltTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

using vadrel::forEachChild;
using vadrel::forEachObject;

namespace {

// Two storeys, a site beside them and a zone outside any storey; zone z1
// holds two walls, one with a window.
class ForEachObjectTest : public testing::Test {
protected:
    // Only the full paths are given; the levels above them come into being on the way, so these
    // six edits yield the twelve objects of everyObject. Each call builds a separate tree, which
    // lets a test own one that shares no nodes with the fixture's state.
    static ModelTree building() {
        return ModelEditor(ModelTree())
            .addObject(ObjectPath("/Storey:s1/Zone:z1/Wall:w1/Window:win1"))
            .setParameter(ObjectPath("/Storey:s1/Zone:z1/Wall:w2"), "Area", RealParameter(4.0))
            .addObject(ObjectPath("/Storey:s1/Zone:z2"))
            .addObject(ObjectPath("/Storey:s2/Zone:z3/Wall:w3"))
            .addObject(ObjectPath("/Site:main"))
            .addObject(ObjectPath("/Zone:z9/Wall:w9"))
            .commit();
    }

    const ModelTree state = building();

    // Kept in the order std::sort gives, since tests compare it directly with a sorted list; a new
    // object in building() needs its line at the sorted place here.
    const std::vector<std::string> everyObject = {
        "/Site:main",
        "/Storey:s1",
        "/Storey:s1/Zone:z1",
        "/Storey:s1/Zone:z1/Wall:w1",
        "/Storey:s1/Zone:z1/Wall:w1/Window:win1",
        "/Storey:s1/Zone:z1/Wall:w2",
        "/Storey:s1/Zone:z2",
        "/Storey:s2",
        "/Storey:s2/Zone:z3",
        "/Storey:s2/Zone:z3/Wall:w3",
        "/Zone:z9",
        "/Zone:z9/Wall:w9",
    };
};

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Whether the object at text lies below the object at ancestor.
bool isBelow(const std::string& text, const std::string& ancestor) {
    // The length test excludes the object itself and keeps the index below in range. The slash
    // test rejects a mere common prefix: "/Storey:s10" starts with "/Storey:s1", but the character
    // at index 10 is '0', so it is not below it.
    return text.size() > ancestor.size() && text.compare(0, ancestor.size(), ancestor) == 0 &&
           text[ancestor.size()] == '/';
}

std::vector<std::string> visitOrder(const ModelTree& state) {
    std::vector<std::string> order;
    forEachObject(state, [&order](const ModelEntry& entry) { order.push_back(entry.path().text()); });
    return order;
}

TEST_F(ForEachObjectTest, VisitsEveryObjectExactlyOnce) { EXPECT_EQ(sorted(visitOrder(state)), everyObject); }

TEST_F(ForEachObjectTest, VisitsEachObjectRightBeforeItsDescendants) {
    const std::vector<std::string> order = visitOrder(state);
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        // Depth first: the descendants of an object form one run right after it.
        std::size_t end = i + 1;
        // For /Storey:s1/Zone:z1 the run is w1, win1 and w2 in an order that may vary between
        // siblings, so end stops at i + 4.
        while (end < order.size() && isBelow(order[end], order[i])) {
            ++end;
        }
        for (std::size_t later = end; later < order.size(); ++later) {
            EXPECT_FALSE(isBelow(order[later], order[i])) << order[later] << " comes after the run";
        }
        for (std::size_t earlier = 0; earlier < i; ++earlier) {
            EXPECT_FALSE(isBelow(order[earlier], order[i])) << order[earlier] << " comes before its ancestor";
        }
    }
}

TEST_F(ForEachObjectTest, HandsOverTheEntriesTheStateHolds) {
    std::size_t visits = 0;
    forEachObject(state, [this, &visits](const ModelEntry& entry) {
        ++visits;
        // Comparing addresses shows that the visitor gets the stored entry itself; an equal copy
        // would fail.
        EXPECT_EQ(&entry, findEntry(state, entry.path())) << entry.path();
    });
    // Without this count, a walk that visits nothing would pass.
    EXPECT_EQ(visits, everyObject.size());
}

TEST_F(ForEachObjectTest, AnEmptyStateHasNothingToVisit) {
    std::size_t visits = 0;
    forEachObject(ModelTree(), [&visits](const ModelEntry&) { ++visits; });
    forEachChild(ModelTree(), ObjectPath(), [&visits](const ModelEntry&) { ++visits; });
    EXPECT_EQ(visits, 0u);
}

TEST_F(ForEachObjectTest, AnEmptyEntryHandleIsVisitedAsAnEmptyEntry) {
    ModelTree built;
    // Creates the node for z1 but leaves its entry handle empty; the wall below it gets a real
    // entry.
    testing_support::nodeAt(built, ObjectPath("/Zone:z1"));
    testing_support::nodeAt(built, ObjectPath("/Zone:z1/Wall:w1")).entry =
        std::make_shared<ModelEntry>(ObjectPath("/Zone:z1/Wall:w1"), ModelEntry::Parameters());
    // No sorting is needed: each level has one object, so the parent's empty path text must come
    // first.
    EXPECT_EQ(visitOrder(built), (std::vector<std::string>{"", "/Zone:z1/Wall:w1"}));
}

TEST_F(ForEachObjectTest, ForEachChildVisitsTheDirectChildrenOfAParent) {
    struct Case {
        std::string parent;
        std::vector<std::string> children;
    };
    // An empty parent text stands for the root. Each list of children is in sorted order, as the
    // comparison below expects.
    const std::vector<Case> cases = {
        {"", {"/Site:main", "/Storey:s1", "/Storey:s2", "/Zone:z9"}},
        {"/Storey:s1", {"/Storey:s1/Zone:z1", "/Storey:s1/Zone:z2"}},
        {"/Storey:s1/Zone:z1", {"/Storey:s1/Zone:z1/Wall:w1", "/Storey:s1/Zone:z1/Wall:w2"}},
        {"/Storey:s1/Zone:z1/Wall:w2", {}}, // an object without children
        {"/Storey:s3", {}},                 // an absent parent
        {"/Storey:s1/Zone:z3", {}},         // z3 lies in the other storey
        {"/Storey:s1/Wall:w1", {}},         // a path that skips a level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("parent \"" + c.parent + "\"");
        std::vector<std::string> children;
        std::vector<std::string> childrenOfText;
        forEachChild(state, ObjectPath(c.parent),
                     [&children](const ModelEntry& entry) { children.push_back(entry.path().text()); });
        forEachChild(state, c.parent,
                     [&childrenOfText](const ModelEntry& entry) { childrenOfText.push_back(entry.path().text()); });
        EXPECT_EQ(sorted(children), c.children);
        EXPECT_EQ(sorted(childrenOfText), c.children) << "the text overload";
    }
}

TEST(ForEachObjectDeepTest, WalksAModelOfAHundredThousandLevels) {
    constexpr std::size_t depth = 100000;
    const auto [state, deepest] = testing_support::deepChain(depth);
    std::size_t visits = 0;
    // Each entry in the chain carries the same one-level path, so the text cannot tell levels
    // apart and the count has to prove that all were reached.
    forEachObject(state, [&visits](const ModelEntry& entry) {
        ++visits;
        EXPECT_EQ(entry.path().text(), "/Level:l");
    });
    EXPECT_EQ(visits, depth);

    std::size_t children = 0;
    // The parent of the deepest object adds one child and the deepest object adds none, hence a
    // total of 1.
    forEachChild(state, deepest.parent(), [&children](const ModelEntry&) { ++children; });
    forEachChild(state, deepest, [&children](const ModelEntry&) { ++children; });
    EXPECT_EQ(children, 1u);
}

// A visitor that drops the state it walks (the host's list of states
// cleared) still sees every object: the walks hold the state. The state is
// built anew, so that nothing else holds its nodes.
TEST_F(ForEachObjectTest, VisitorMayDestroyTheStateWalked) {
    std::vector<std::string> visited;
    auto states = std::make_unique<StateList>(StateList{building()});
    forEachObject(states->back(), [&](const ModelEntry& entry) {
        // The first visit frees the list, and later resets find a null pointer and do nothing. The
        // entry is read only after the reset, so it too must outlive the list.
        states.reset();
        visited.push_back(entry.path().text());
    });
    EXPECT_EQ(sorted(visited), everyObject);

    visited.clear();
    // The first walk left the pointer null, so the second needs a fresh list.
    states = std::make_unique<StateList>(StateList{building()});
    forEachChild(states->back(), ObjectPath("/Storey:s1/Zone:z1"), [&](const ModelEntry& entry) {
        states.reset();
        visited.push_back(entry.path().text());
    });
    EXPECT_EQ(sorted(visited), (std::vector<std::string>{"/Storey:s1/Zone:z1/Wall:w1", "/Storey:s1/Zone:z1/Wall:w2"}));
}

} // namespace
