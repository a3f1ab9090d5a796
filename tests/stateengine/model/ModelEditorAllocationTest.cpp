// Counts and refuses the allocations of editor operations: each index and
// group that an edit touches is copied at most once per editor, an editor
// changes the objects it owns in place, and a refused allocation at any point
// of an edit reaches the host as std::bad_alloc, leaves the base and the
// committed states as they were, and leaves an editor that goes on and is
// released without a leak. This binary replaces the global allocation
// functions with counting ones.

#include "callback/Callback.h"

#include "support/AllocationAttempt.h"
#include "support/CountingAllocator.h"
#include "support/DeepChain.h"
#include "support/Shorthands.h"
#include "support/StateContents.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::allocationsOf;
using testing_support::attempt;
using testing_support::Attempt;
using testing_support::contentsOf;
using testing_support::expectEnding;
using testing_support::ledger;
using testing_support::path;
using testing_support::real;
using testing_support::StateContents;

// Four levels below the root, several siblings at each: zones z1 to z4 of
// one storey, each with walls w1 to w8 that carry an area.
ModelTree building() {
    ModelEditor editor{ModelTree()};
    for (int zone = 1; zone <= 4; ++zone) {
        for (int wall = 1; wall <= 8; ++wall) {
            const std::string path =
                "/Site:s/Storey:s1/Zone:z" + std::to_string(zone) + "/Wall:w" + std::to_string(wall);
            editor.setParameter(ObjectPath(path), "Area", RealParameter(1.0));
        }
    }
    return editor.commit();
}

// The first edit made every index and group on the way down the editor's
// own; the second, on a sibling of the first wall, finds them owned and
// copies none of them again.
TEST(ModelEditorAllocationTest, SecondEditNearTheFirstCopiesNoIndexOrGroupAgain) {
    SKIP_UNLESS_COUNTING();
    const ModelTree base = building();
    const ObjectPath first("/Site:s/Storey:s1/Zone:z2/Wall:w1");
    const ObjectPath second("/Site:s/Storey:s1/Zone:z2/Wall:w2");
    ModelEditor editor(base);
    editor.setParameter(first, "Area", RealParameter(2.0));

    const std::size_t allocations = allocationsOf([&] { editor.setParameter(second, "Area", RealParameter(3.0)); });

    std::cout << "ModelEditorAllocationTest: the second edit makes " << allocations << " allocations\n";
    EXPECT_LE(allocations, 7u);
    const ModelTree next = editor.commit();
    EXPECT_TRUE(findEntry(next, first)->parameters().at("Area") == ParameterValue(RealParameter(2.0)));
    EXPECT_TRUE(findEntry(next, second)->parameters().at("Area") == ParameterValue(RealParameter(3.0)));
    EXPECT_TRUE(findEntry(base, second)->parameters().at("Area") == ParameterValue(RealParameter(1.0)));
}

// The indexes and groups on the way to the object at path in state, from
// the root's index down to the object's group.
std::vector<const void*> indexesAndGroupsOnTheWay(const ModelTree& state, const ObjectPath& object) {
    std::vector<const void*> held;
    const ModelTree* level = &state;
    for (const auto& [type, name] : object.segments()) {
        const auto& index = level->children();
        held.push_back(&index);
        const auto& group = vadrel::read(index.at(type));
        held.push_back(&group);
        level = &group.at(name).subtree;
    }
    return held;
}

// The first edit copies every index and group on its way down and makes
// them the editor's own; the second edit, on a sibling, changes those same
// objects in place: each of them, in the state committed after both
// edits, is a block the first edit allocated.
TEST(ModelEditorAllocationTest, SecondEditNearTheFirstChangesTheFirstEditsIndexesAndGroupsInPlace) {
    SKIP_UNLESS_COUNTING();
    const ModelTree base = building();
    const ObjectPath first("/Site:s/Storey:s1/Zone:z2/Wall:w1");
    const ObjectPath second("/Site:s/Storey:s1/Zone:z2/Wall:w2");
    ModelEditor editor(base);
    testing_support::BlockRecord madeByFirst{};
    testing_support::recordBlocksOf(madeByFirst, [&] { editor.setParameter(first, "Area", RealParameter(2.0)); });
    ASSERT_FALSE(madeByFirst.overflowed);
    editor.setParameter(second, "Area", RealParameter(3.0));
    const ModelTree next = editor.commit();

    const std::vector<const void*> held = indexesAndGroupsOnTheWay(next, second);
    const std::vector<const void*> inBase = indexesAndGroupsOnTheWay(base, second);
    ASSERT_EQ(held.size(), 8u);
    for (std::size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE((i % 2 == 0 ? "the index of level " : "the group of level ") + std::to_string(i / 2));
        EXPECT_NE(held[i], inBase[i]) << "the base's object is shared, not copied";
        EXPECT_TRUE(madeByFirst.holds(held[i])) << "the second edit copied it again";
    }
}

// Zones z1 (walls w1, w2 with areas) and z2, made by an editor of their own.
ModelTree baseState() {
    return ModelEditor(ModelTree())
        .setParameter(path("/Zone:z1/Wall:w1"), "Area", real(10.0))
        .setParameter(path("/Zone:z1/Wall:w2"), "Area", real(20.0))
        .addObject(path("/Zone:z2"))
        .commit();
}

// An editor over the base that has committed zone z4 (walls w4 and w5) and
// since then changed w4 again, so that it owns a copy of w4 and shares w5
// with its committed state.
struct Session {
    explicit Session(const ModelTree& base) : editor(base) {
        editor.setParameter(path("/Zone:z4/Wall:w4"), "Area", real(1.0)).addObject(path("/Zone:z4/Wall:w5"));
        committed = editor.commit();
        editor.setParameter(path("/Zone:z4/Wall:w4"), "Height", real(2.0));
    }

    ModelEditor editor;
    ModelTree committed;
};

struct Edit {
    std::string label;
    std::function<void(ModelEditor&)> apply;
};

const std::vector<Edit>& edits() {
    static const std::vector<Edit> all = {
        {"setParameter of a new object below new ancestors",
         [](ModelEditor& e) { e.setParameter(path("/Zone:z3/Wall:w9/Layer:l1"), "Area", real(1.0)); }},
        {"setParameter of a base object",
         [](ModelEditor& e) { e.setParameter(path("/Zone:z1/Wall:w1"), "Area", real(5.0)); }},
        {"setParameter of an object the committed state shares",
         [](ModelEditor& e) { e.setParameter(path("/Zone:z4/Wall:w5"), "Area", real(3.0)); }},
        {"setParameter of an object the editor owns",
         [](ModelEditor& e) { e.setParameter(path("/Zone:z4/Wall:w4"), "Label", StringParameter("brick")); }},
        {"setParameters of a base object",
         [](ModelEditor& e) {
             e.setParameters(path("/Zone:z1/Wall:w2"), {{"Area", real(6.0)}, {"Height", real(2.5)}});
         }},
        {"removeParameter of a base object",
         [](ModelEditor& e) { e.removeParameter(path("/Zone:z1/Wall:w1"), "Area"); }},
        {"addObject below a base object", [](ModelEditor& e) { e.addObject(path("/Zone:z2/Wall:w6")); }},
        {"removeObject of a base object", [](ModelEditor& e) { e.removeObject(path("/Zone:z1/Wall:w2")); }},
        {"removeObject of a zone the committed state shares", [](ModelEditor& e) { e.removeObject(path("/Zone:z4")); }},
        {"several edits",
         [](ModelEditor& e) {
             e.setParameter(path("/Zone:z1/Wall:w1"), "Area", real(7.0))
                 .removeObject(path("/Zone:z2"))
                 .addObject(path("/Zone:z2/Wall:w7"))
                 .setParameter(path("/Zone:z4/Wall:w5"), "Area", real(8.0));
         }},
    };
    return all;
}

TEST(ModelEditorAllocationTest, ARefusedAllocationLeavesEveryStateIntactAndTheEditorUsable) {
    SKIP_UNLESS_COUNTING();
    const ModelTree base = baseState();
    const StateContents baseContents = contentsOf(base);
    for (const Edit& edit : edits()) {
        SCOPED_TRACE(edit.label);
        Session clean(base);
        const std::size_t count = attempt(0, [&] { edit.apply(clean.editor); }).allocations;
        const StateContents expected = contentsOf(clean.editor.commit());
        ASSERT_GT(count, 0u);
        for (std::size_t n = 1; n <= count + 1; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
            const long long baseline = ledger.liveBlocks;
            {
                Session session(base);
                const StateContents committed = contentsOf(session.committed);
                const Attempt armed = attempt(n, [&] { edit.apply(session.editor); });
                expectEnding(armed, n, count);
                EXPECT_EQ(contentsOf(base), baseContents);
                EXPECT_EQ(contentsOf(session.committed), committed);
                if (armed.threwBadAlloc) {
                    edit.apply(session.editor);
                }
                EXPECT_EQ(contentsOf(session.editor.commit()), expected);
            }
            EXPECT_EQ(ledger.liveBlocks, baseline) << "blocks outlived the editor and its states";
        }
    }
}

// An object the editor made since its last commit is its own: a new
// parameter costs its map node and nothing else, a new value or a second
// walk to the same object costs nothing.
TEST(ModelEditorAllocationTest, AnEditorChangesTheObjectsItOwnsInPlace) {
    SKIP_UNLESS_COUNTING();
    ModelEditor editor(baseState());
    editor.setParameter(path("/Zone:z1/Wall:w1"), "Area", real(1.0));
    const ObjectPath wall = path("/Zone:z1/Wall:w1");
    ModelEntry::Parameters twoValues{{"Area", real(3.0)}, {"Height", real(4.0)}};
    struct Case {
        std::string label;
        std::function<void()> edit;
        std::size_t allocations;
    };
    const std::vector<Case> cases = {
        {"a new parameter", [&] { editor.setParameter(wall, "Height", real(2.0)); }, 1},
        {"a new value", [&] { editor.setParameter(wall, "Area", real(2.5)); }, 0},
        {"new values of held parameters in one step", [&] { editor.setParameters(wall, std::move(twoValues)); }, 0},
        {"removing a parameter", [&] { editor.removeParameter(wall, "Height"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(attempt(0, c.edit).allocations, c.allocations);
    }
    const ModelTree state = editor.commit();
    const ModelEntry* entry = findEntry(state, wall);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->parameters() == (ModelEntry::Parameters{{"Area", real(3.0)}}));
}

// The walk down a model 10^5 levels deep copies every level on the way; a
// refused allocation anywhere in it leaves the base whole, and the editor's
// release after it frees every copy.
TEST(ModelEditorAllocationTest, ARefusedAllocationDuringADeepEditLeavesTheBaseIntact) {
    SKIP_UNLESS_COUNTING();
    const auto chain = testing_support::deepChain(100000);
    const ModelTree& base = chain.first;
    const ObjectPath& deepest = chain.second;
    const auto edit = [&deepest](ModelEditor& editor) { editor.setParameter(deepest, "Area", real(1.0)); };
    std::size_t count = 0;
    {
        ModelEditor editor(base);
        count = attempt(0, [&] { edit(editor); }).allocations;
    }
    for (const std::size_t n : {std::size_t{1}, std::size_t{2}, count / 2, count}) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
        const long long baseline = ledger.liveBlocks;
        {
            ModelEditor editor(base);
            expectEnding(attempt(n, [&] { edit(editor); }), n, count);
            EXPECT_TRUE(findEntry(base, deepest)->parameters().empty());
        }
        EXPECT_EQ(ledger.liveBlocks, baseline) << "blocks outlived the editor";
    }
}

} // namespace
