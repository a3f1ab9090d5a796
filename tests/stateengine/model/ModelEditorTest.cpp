/*
 * Checks that ModelEditor turns one ModelTree into the next: an editor is built from a base state,
 * edits are chained on it, and commit() hands back the new state while the base keeps its
 * contents. Contents are checked by looking objects up with findEntry and reading their
 * parameters. Sharing is checked by comparing the addresses of indexes, groups and entries, since
 * equal contents would not show whether a branch was copied. The helpers at the top walk a tree
 * one level at a time, from type to group, from group to node, and from node to entry and subtree.
 * Later tests keep editing after a commit, release a very deep model, use empty types and names,
 * run a callback pass over edited states, and check that refused edits leave the state's index
 * handle unchanged.
 */
#include "model/ModelEditor.h"
#include "model/ModelTree.h"
#include "model/ObjectPath.h"
#include "model/ParameterValue.h"

#include "callback/Callback.h"

#include "support/CallRecorder.h"
#include "support/DeepChain.h"
#include "support/RecordingAgents.h"
#include "support/Shorthands.h"
#include "support/StateContents.h"
#include "support/ThrownMessage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using testing_support::appendState;
using testing_support::Call;
using testing_support::CallLog;
using testing_support::contentsOf;
using testing_support::expectThrowsWithMessage;
using testing_support::path;
using testing_support::real;
using testing_support::StateContents;

using Group = otree::NameToObject<ModelEntry>;
using Node = otree::ObjectNode<ModelEntry>;

// The group of type below tree; the group must exist.
const Group& group(const ModelTree& tree, const std::string& type) { return vadrel::read(tree.children().at(type)); }

// The node of (type, name) directly below tree; it must exist.
const Node& node(const ModelTree& tree, const std::string& type, const std::string& name) {
    // The result is a reference to the node stored in the tree, so the tree must outlive it. The
    // sharing tests compare addresses taken through it, and a copied node would make those
    // comparisons meaningless.
    return group(tree, type).at(name);
}

// The real parameters of the object at text, by name; any other kind of
// value, or a missing object, fails the test.
std::map<std::string, double> realsAt(const ModelTree& state, const std::string& text) {
    const ModelEntry* entry = findEntry(state, path(text));
    if (entry == nullptr) {
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns a map. The failure is recorded here and the empty map lets the caller's
        // comparison run on.
        ADD_FAILURE() << "no object " << text;
        return {};
    }
    std::map<std::string, double> reals;
    for (const auto& [name, value] : entry->parameters()) {
        // A value is unpacked in two steps, first the RealParameter and then the double inside it.
        // Given a pointer, boost::get yields null for another alternative instead of throwing, so
        // a RealListParameter stops at the first step and a RealParameter that holds no double at
        // the second.
        const auto* scalar = boost::get<RealParameter>(&value);
        const auto* number = scalar == nullptr ? nullptr : boost::get<double>(scalar);
        if (number == nullptr) {
            // The parameter is left out of the result and the loop goes on, so one run names each
            // parameter of the wrong kind.
            ADD_FAILURE() << text << " parameter " << name << " is not a real number";
            continue;
        }
        reals[name] = *number;
    }
    return reals;
}

// Adding one object three levels down must also make the two levels above it. Each made ancestor
// has to carry its own path, not that of the object that was asked for, and starts without
// parameters.
TEST(ModelEditorTest, AddObjectCreatesMissingAncestorsWithTheirFullPaths) {
    const ModelTree state = ModelEditor(ModelTree()).addObject(path("/Zone:z1/Wall:w1/Layer:l1")).commit();

    for (const std::string text : {"/Zone:z1", "/Zone:z1/Wall:w1", "/Zone:z1/Wall:w1/Layer:l1"}) {
        SCOPED_TRACE(text);
        const ModelEntry* entry = findEntry(state, path(text));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->path().text(), text);
        EXPECT_TRUE(entry->parameters().empty());
        // Compares pointers, so both overloads must find the very same entry and not merely an
        // equal one.
        EXPECT_EQ(findEntry(state, text), entry) << "the text overload";
    }
    // One type at the top with one object in it: the wall and the layer were put below their
    // parents, not beside the zone.
    EXPECT_EQ(state.children().size(), 1u);
    EXPECT_EQ(group(state, "Zone").size(), 1u);
}

// If addObject put a fresh entry in place of the one it found, the zone would lose its Area. The
// address check also catches a needless copy with equal contents.
TEST(ModelEditorTest, AddObjectLeavesAnExistingObjectAsItIs) {
    const ModelTree base = ModelEditor(ModelTree()).setParameter(path("/Zone:z1"), "Area", real(4.0)).commit();
    const ModelEntry* before = findEntry(base, path("/Zone:z1"));

    const ModelTree same = ModelEditor(base).addObject(path("/Zone:z1")).commit();
    // Here the zone's subtree does change, because a wall is added below it. Its entry is held
    // apart from the subtree and so must remain the same object.
    const ModelTree deeper = ModelEditor(base).addObject(path("/Zone:z1/Wall:w1")).commit();

    EXPECT_EQ(findEntry(same, path("/Zone:z1")), before);
    EXPECT_EQ(findEntry(deeper, path("/Zone:z1")), before);
    EXPECT_EQ(realsAt(deeper, "/Zone:z1"), (std::map<std::string, double>{{"Area", 4.0}}));
}

// The layer is never named in the removal and must go with its wall. The sibling w2, the parent z1
// and the other zone z2 must stay.
TEST(ModelEditorTest, RemoveObjectRemovesItsWholeSubtree) {
    const ModelTree base = ModelEditor(ModelTree())
                               .addObject(path("/Zone:z1/Wall:w1/Layer:l1"))
                               .addObject(path("/Zone:z1/Wall:w2"))
                               .addObject(path("/Zone:z2"))
                               .commit();

    const ModelTree state = ModelEditor(base).removeObject(path("/Zone:z1/Wall:w1")).commit();

    EXPECT_EQ(findEntry(state, path("/Zone:z1/Wall:w1")), nullptr);
    EXPECT_EQ(findEntry(state, path("/Zone:z1/Wall:w1/Layer:l1")), nullptr);
    EXPECT_NE(findEntry(state, path("/Zone:z1/Wall:w2")), nullptr);
    EXPECT_NE(findEntry(state, path("/Zone:z1")), nullptr);
    EXPECT_NE(findEntry(state, path("/Zone:z2")), nullptr);
}

// Area is set to 1.0, then Height to 2.5, then Area again to 3.0. The last value wins and the
// Height set in between survives, which gives {Area 3.0, Height 2.5}.
TEST(ModelEditorTest, SetParameterCreatesTheObjectAndReplacesAValue) {
    const ModelTree state = ModelEditor(ModelTree())
                                .setParameter(path("/Zone:z1/Wall:w1"), "Area", real(1.0))
                                .setParameter(path("/Zone:z1/Wall:w1"), "Height", real(2.5))
                                .setParameter(path("/Zone:z1/Wall:w1"), "Area", real(3.0))
                                .commit();

    const ModelEntry* wall = findEntry(state, path("/Zone:z1/Wall:w1"));
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->path().text(), "/Zone:z1/Wall:w1");
    EXPECT_EQ(realsAt(state, "/Zone:z1/Wall:w1"), (std::map<std::string, double>{{"Area", 3.0}, {"Height", 2.5}}));
    // The zone was not asked for by itself. It came into being on the way to the wall and must
    // bear the shorter path.
    const ModelEntry* zone = findEntry(state, path("/Zone:z1"));
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->path().text(), "/Zone:z1");
}

// The object itself must stay along with its other parameter; had it been removed, realsAt would
// report a missing object.
TEST(ModelEditorTest, RemoveParameterRemovesOnlyThatParameter) {
    const ModelTree base = ModelEditor(ModelTree())
                               .setParameter(path("/Zone:z1"), "Area", real(1.0))
                               .setParameter(path("/Zone:z1"), "Height", real(2.0))
                               .commit();

    const ModelTree state = ModelEditor(base).removeParameter(path("/Zone:z1"), "Area").commit();

    EXPECT_EQ(realsAt(state, "/Zone:z1"), (std::map<std::string, double>{{"Height", 2.0}}));
}

// An edit that finds nothing to change must touch nothing: the new state
// holds the base's very index and entry objects.
TEST(ModelEditorTest, EditsOfMissingObjectsOrParametersChangeNothing) {
    const ModelTree base = ModelEditor(ModelTree()).setParameter(path("/Zone:z1"), "Area", real(1.0)).commit();
    struct Case {
        std::string label;
        // Takes the editor by reference because an editor cannot be copied. The loop below builds
        // a new editor from the same base for each case, so no case sees the edits of another.
        std::function<void(ModelEditor&)> edit;
    };
    const std::vector<Case> cases = {
        {"removeObject of a missing object", [](ModelEditor& e) { e.removeObject(path("/Zone:z9")); }},
        {"removeObject below a missing object", [](ModelEditor& e) { e.removeObject(path("/Zone:z9/Wall:w1")); }},
        {"removeObject of a missing child", [](ModelEditor& e) { e.removeObject(path("/Zone:z1/Wall:w1")); }},
        {"removeParameter of a missing object", [](ModelEditor& e) { e.removeParameter(path("/Zone:z9"), "Area"); }},
        {"removeParameter of a missing parameter",
         [](ModelEditor& e) { e.removeParameter(path("/Zone:z1"), "Height"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ModelEditor editor(base);
        c.edit(editor);
        const ModelTree state = editor.commit();
        EXPECT_EQ(&state.children(), &base.children());
        // The removals walk down through names that do not exist. Unlike addObject they must not
        // create the missing levels on the way, so neither z9 nor a wall below z1 may turn up.
        EXPECT_EQ(findEntry(state, path("/Zone:z9")), nullptr);
        EXPECT_EQ(findEntry(state, path("/Zone:z1/Wall:w1")), nullptr);
        EXPECT_EQ(realsAt(state, "/Zone:z1"), (std::map<std::string, double>{{"Area", 1.0}}));
    }
}

// A default-built ObjectPath has no segments and stands for the root. The four operations listed
// here must refuse it with std::invalid_argument.
TEST(ModelEditorTest, EditingTheRootThrowsNamingTheOperation) {
    struct Case {
        std::string operation;
        std::function<void(ModelEditor&)> edit;
    };
    const std::vector<Case> cases = {
        {"addObject", [](ModelEditor& e) { e.addObject(ObjectPath()); }},
        {"removeObject", [](ModelEditor& e) { e.removeObject(ObjectPath()); }},
        {"setParameter", [](ModelEditor& e) { e.setParameter(ObjectPath(), "Area", real(1.0)); }},
        {"removeParameter", [](ModelEditor& e) { e.removeParameter(ObjectPath(), "Area"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // The braces in ModelTree{} matter: with ModelTree() in their place this line would
        // declare a function named editor instead of making an object.
        ModelEditor editor(ModelTree{});
        // Just the operation's name is looked for, so the rest of the message may be reworded
        // without breaking the test.
        expectThrowsWithMessage<std::invalid_argument>([&] { c.edit(editor); }, HasSubstr(c.operation));
    }
}

TEST(ModelEditorTest, EditsNeverChangeTheBaseState) {
    const ModelTree base = ModelEditor(ModelTree())
                               .setParameter(path("/Zone:z1"), "Area", real(1.0))
                               .addObject(path("/Zone:z1/Wall:w1"))
                               .addObject(path("/Zone:z2"))
                               .commit();

    // One chain mixes changes to old and new objects: Area goes from 1.0 to 2.0 and is then
    // removed, Height is added, a wall and a zone go, and z3 arrives with a wall. Any step that
    // wrote to a shared object instead of a copy would show up in base.
    const ModelTree next = ModelEditor(base)
                               .setParameter(path("/Zone:z1"), "Area", real(2.0))
                               .setParameter(path("/Zone:z1"), "Height", real(3.0))
                               .removeParameter(path("/Zone:z1"), "Area")
                               .removeObject(path("/Zone:z1/Wall:w1"))
                               .removeObject(path("/Zone:z2"))
                               .addObject(path("/Zone:z3/Wall:w3"))
                               .commit();

    EXPECT_NE(findEntry(next, path("/Zone:z3/Wall:w3")), nullptr);
    EXPECT_EQ(realsAt(base, "/Zone:z1"), (std::map<std::string, double>{{"Area", 1.0}}));
    EXPECT_NE(findEntry(base, path("/Zone:z1/Wall:w1")), nullptr);
    EXPECT_NE(findEntry(base, path("/Zone:z2")), nullptr);
    EXPECT_EQ(findEntry(base, path("/Zone:z3")), nullptr);
    EXPECT_EQ(base.children().size(), 1u);
    // The count covers both directions: a leaked removal of z2 would give 1 and a leaked z3 would
    // give 3.
    EXPECT_EQ(group(base, "Zone").size(), 2u);
}

// An editor may be used on after commit(). Its next edits build on what it has just committed,
// while the state already handed out must not move.
TEST(ModelEditorTest, EditsAfterCommitLeaveTheCommittedStateAsItIs) {
    ModelEditor editor(ModelTree{});
    editor.setParameter(path("/Zone:z1"), "Area", real(1.0)).addObject(path("/Zone:z1/Wall:w1"));
    const ModelTree first = editor.commit();

    // These edits start from the first state, so w1 is there to be removed and Area to be
    // replaced. The checks on first below look for each of the four changes in turn.
    editor.setParameter(path("/Zone:z1"), "Area", real(2.0))
        .addObject(path("/Zone:z2"))
        .addObject(path("/Zone:z1/Wall:w2"))
        .removeObject(path("/Zone:z1/Wall:w1"));
    const ModelTree second = editor.commit();

    EXPECT_EQ(realsAt(first, "/Zone:z1"), (std::map<std::string, double>{{"Area", 1.0}}));
    EXPECT_NE(findEntry(first, path("/Zone:z1/Wall:w1")), nullptr);
    EXPECT_EQ(findEntry(first, path("/Zone:z1/Wall:w2")), nullptr);
    EXPECT_EQ(findEntry(first, path("/Zone:z2")), nullptr);
    EXPECT_EQ(realsAt(second, "/Zone:z1"), (std::map<std::string, double>{{"Area", 2.0}}));
    EXPECT_EQ(findEntry(second, path("/Zone:z1/Wall:w1")), nullptr);
    EXPECT_NE(findEntry(second, path("/Zone:z1/Wall:w2")), nullptr);
    EXPECT_NE(findEntry(second, path("/Zone:z2")), nullptr);
}

// Every object below has a child, so every subtree index checked here exists
// in the base and is not created by the reading.
ModelTree branchedState() {
    // The sharing tests edit below /A:a1/B:b1. The other objects give them something to compare
    // beside that way at each level: D and a2 at the top, then E and b3 under a1. The parameter x
    // gives removeParameter something to remove.
    return ModelEditor(ModelTree())
        .setParameter(path("/A:a1/B:b1/C:c1"), "x", real(1.0))
        .addObject(path("/A:a1/B:b3/C:c3"))
        .addObject(path("/A:a1/E:e1/C:c4"))
        .addObject(path("/A:a2/B:b2"))
        .addObject(path("/D:d1/B:b4"))
        .commit();
}

// Shared objects are what lets the comparison of two states skip whole
// branches: an edit deep in /A:a1/B:b1 must copy only the indexes and groups
// on its way down and hold every other index, group and entry in common.
TEST(ModelEditorTest, AnEditCopiesOnlyThePathDownToTheEditedObject) {
    struct Case {
        std::string label;
        std::function<void(ModelEditor&)> edit;
    };
    const std::vector<Case> cases = {
        {"setParameter", [](ModelEditor& e) { e.setParameter(path("/A:a1/B:b1/C:c1"), "x", real(2.0)); }},
        {"removeParameter", [](ModelEditor& e) { e.removeParameter(path("/A:a1/B:b1/C:c1"), "x"); }},
        {"addObject", [](ModelEditor& e) { e.addObject(path("/A:a1/B:b1/C:c1/F:f1")); }},
        {"removeObject", [](ModelEditor& e) { e.removeObject(path("/A:a1/B:b1/C:c1")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both states live until the end of the round, so no address can be freed and reused while
        // the checks compare them.
        const ModelTree base = branchedState();
        ModelEditor editor(base);
        c.edit(editor);
        const ModelTree next = editor.commit();

        const ModelTree& baseA1 = node(base, "A", "a1").subtree;
        const ModelTree& nextA1 = node(next, "A", "a1").subtree;
        const ModelTree& baseB1 = node(baseA1, "B", "b1").subtree;
        const ModelTree& nextB1 = node(nextA1, "B", "b1").subtree;

        // The way down: new indexes and groups; the entries above the edit stay.
        EXPECT_NE(&next.children(), &base.children());
        EXPECT_NE(&group(next, "A"), &group(base, "A"));
        EXPECT_NE(&nextA1.children(), &baseA1.children());
        EXPECT_NE(&group(nextA1, "B"), &group(baseA1, "B"));
        EXPECT_NE(&nextB1.children(), &baseB1.children());
        // The node of a1 lies in a copied group and has a new subtree, yet its entry must still be
        // the shared object. Reading through the handle compares the entries themselves and not
        // the nodes that hold them.
        EXPECT_EQ(&vadrel::read(node(next, "A", "a1").entry), &vadrel::read(node(base, "A", "a1").entry));
        EXPECT_EQ(&vadrel::read(node(nextA1, "B", "b1").entry), &vadrel::read(node(baseA1, "B", "b1").entry));

        // Siblings at every level: the very same objects.
        EXPECT_EQ(&group(next, "D"), &group(base, "D"));
        EXPECT_EQ(&vadrel::read(node(next, "A", "a2").entry), &vadrel::read(node(base, "A", "a2").entry));
        // The node of a2 is part of the group A, which was copied, so the address of the node
        // itself would differ. What must be shared is the index inside its subtree.
        EXPECT_EQ(&node(next, "A", "a2").subtree.children(), &node(base, "A", "a2").subtree.children());
        EXPECT_EQ(&group(nextA1, "E"), &group(baseA1, "E"));
        EXPECT_EQ(&vadrel::read(node(nextA1, "B", "b3").entry), &vadrel::read(node(baseA1, "B", "b3").entry));
        EXPECT_EQ(&node(nextA1, "B", "b3").subtree.children(), &node(baseA1, "B", "b3").subtree.children());
    }
}

// The counterpart of the sharing test: entries above the edit are kept, but the entry whose
// parameter changes must be a new object, or the base would change with it.
TEST(ModelEditorTest, SetParameterGivesTheEditedObjectANewEntry) {
    const ModelTree base = branchedState();
    const ModelTree next = ModelEditor(base).setParameter(path("/A:a1/B:b1/C:c1"), "x", real(2.0)).commit();

    const ModelEntry* before = findEntry(base, path("/A:a1/B:b1/C:c1"));
    const ModelEntry* after = findEntry(next, path("/A:a1/B:b1/C:c1"));
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(realsAt(next, "/A:a1/B:b1/C:c1"), (std::map<std::string, double>{{"x", 2.0}}));
}

// The edits overlap on the same way down. A later edit that started again from the base instead of
// from the editor's own copies would lose the earlier ones.
TEST(ModelEditorTest, SeveralEditsInOneEditorKeepEveryEditAndShareTheRest) {
    const ModelTree base = branchedState();
    const ModelTree next = ModelEditor(base)
                               .setParameter(path("/A:a1/B:b1/C:c1"), "x", real(2.0))
                               .setParameter(path("/A:a1/B:b1/C:c1"), "y", real(3.0))
                               .addObject(path("/A:a1/B:b1/C:c5"))
                               .addObject(path("/A:a1/B:b6"))
                               .removeObject(path("/A:a1/B:b3"))
                               .commit();

    EXPECT_EQ(realsAt(next, "/A:a1/B:b1/C:c1"), (std::map<std::string, double>{{"x", 2.0}, {"y", 3.0}}));
    EXPECT_NE(findEntry(next, path("/A:a1/B:b1/C:c5")), nullptr);
    EXPECT_NE(findEntry(next, path("/A:a1/B:b6")), nullptr);
    EXPECT_EQ(findEntry(next, path("/A:a1/B:b3")), nullptr);
    // The base has b1 and b3 under a1. Adding b6 and removing b3 gives 2 + 1 - 1 = 2.
    EXPECT_EQ(group(node(next, "A", "a1").subtree, "B").size(), 2u);
    EXPECT_EQ(&group(next, "D"), &group(base, "D"));
    EXPECT_EQ(&node(next, "A", "a2").subtree.children(), &node(base, "A", "a2").subtree.children());
    EXPECT_EQ(&group(node(next, "A", "a1").subtree, "E"), &group(node(base, "A", "a1").subtree, "E"));
}

// A host that filled a state's index by hand may still hold the reference
// that operator[] gave it: the editor's copy of that index must not share
// what the reference writes, so a later write never reaches the new state.
TEST(ModelEditorTest, AReferenceIntoTheBaseIndexNeverWritesTheCommittedState) {
    ModelTree base;
    base.childrenHandle() = std::make_shared<otree::TypeToName<ModelEntry>>();
    // Held in a variable of its own so that the checks at the end can tell this group from the one
    // that later takes its place.
    const auto zones = std::make_shared<Group>();
    // A reference to the handle inside the base's index, not a copy of the handle. Assigning to it
    // changes what the index holds without any further call on the index.
    std::shared_ptr<Group>& slot = (*base.childrenHandle())["Zone"];
    slot = zones;

    const ModelTree next = ModelEditor(base).addObject(path("/Wall:w1")).commit();
    // Written after the commit on purpose: if next shared the storage of this slot, its Zone group
    // would be swapped here as well.
    slot = std::make_shared<Group>();

    EXPECT_EQ(next.children().at("Zone"), zones);
    EXPECT_NE(findEntry(next, path("/Wall:w1")), nullptr);
    // Shows that the write did reach the base. Without this check the test could pass even if slot
    // pointed nowhere of interest.
    EXPECT_NE(base.children().at("Zone"), zones);
}

// Two editors owning the same objects would change each other's states in
// place, so an editor cannot be copied.
TEST(ModelEditorTest, AnEditorCannotBeCopied) {
    // Checked at compile time, so an editor that became copyable would stop the build instead of
    // failing a run.
    static_assert(!std::is_copy_constructible_v<ModelEditor>);
    static_assert(!std::is_copy_assignable_v<ModelEditor>);
}

// Setting several parameters merges them into those already there; it does not replace the whole
// set. Length is in the base so that a replacement would be noticed.
TEST(ModelEditorTest, SetParametersSetsTheNamedParametersAndKeepsTheOthers) {
    const ModelTree base = ModelEditor(ModelTree())
                               .setParameter(path("/Zone:z1"), "Area", real(1.0))
                               .setParameter(path("/Zone:z1"), "Length", real(9.0))
                               .commit();
    struct Case {
        std::string label;
        std::function<void(ModelEditor&)> edit;
        std::string object;
        std::map<std::string, double> expected;
    };
    const std::vector<Case> cases = {
        {"a new object",
         [](ModelEditor& e) {
             // Neither the wall nor the zone above it exists in the base, so the call must create
             // both before it sets the value.
             e.setParameters(path("/Zone:z2/Wall:w1"), {{"Area", real(2.0)}});
         },
         "/Zone:z2/Wall:w1",
         {{"Area", 2.0}}},
        {"an object of the base",
         [](ModelEditor& e) {
             // Area goes from 1.0 to 5.0, Height is new, and Length is not named and keeps its
             // 9.0.
             e.setParameters(path("/Zone:z1"), {{"Area", real(5.0)}, {"Height", real(3.0)}});
         },
         "/Zone:z1",
         {{"Area", 5.0}, {"Height", 3.0}, {"Length", 9.0}}},
        {"an object the editor made",
         [](ModelEditor& e) {
             // Area is 1.0 at first and the second call makes it 4.0. The last call passes no
             // parameters and must leave the two values as they are, not clear them.
             e.setParameter(path("/Zone:z3"), "Area", real(1.0))
                 .setParameters(path("/Zone:z3"), {{"Area", real(4.0)}, {"Height", real(2.0)}})
                 .setParameters(path("/Zone:z3"), {});
         },
         "/Zone:z3",
         {{"Area", 4.0}, {"Height", 2.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ModelEditor editor(base);
        c.edit(editor);
        const ModelTree state = editor.commit();
        EXPECT_EQ(realsAt(state, c.object), c.expected);
        const ModelEntry* entry = findEntry(state, path(c.object));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->path().text(), c.object);
        // Checked in each round, because the cases share one base and a write into it would also
        // spoil the rounds that follow.
        EXPECT_EQ(realsAt(base, "/Zone:z1"), (std::map<std::string, double>({{"Area", 1.0}, {"Length", 9.0}})));
    }
}

// Within one session the editor changes the objects it made in place; a
// commit shares them with the returned state, so every later edit of the
// same objects must copy them first.
TEST(ModelEditorTest, EditsAfterCommitNeverChangeTheObjectsOfACommittedState) {
    ModelEditor editor(ModelTree{});
    editor.setParameter(path("/Zone:z1/Wall:w1"), "Area", real(1.0))
        .setParameter(path("/Zone:z1/Wall:w1"), "Height", real(2.0))
        .addObject(path("/Zone:z1/Wall:w2/Layer:l1"));
    const ModelTree first = editor.commit();
    // Taken before any further edit and compared by content later. The pointer to the wall beside
    // it adds the check that the entry was not swapped for an equal one.
    const StateContents firstContents = contentsOf(first);
    const ModelEntry* firstWall = findEntry(first, path("/Zone:z1/Wall:w1"));

    struct Case {
        std::string label;
        std::function<void(ModelEditor&)> edit;
    };
    const std::vector<Case> cases = {
        {"setParameter", [](ModelEditor& e) { e.setParameter(path("/Zone:z1/Wall:w1"), "Area", real(3.0)); }},
        {"setParameters",
         [](ModelEditor& e) {
             e.setParameters(path("/Zone:z1/Wall:w1"), {{"Height", real(4.0)}, {"Width", real(1.0)}});
         }},
        {"removeParameter", [](ModelEditor& e) { e.removeParameter(path("/Zone:z1/Wall:w1"), "Area"); }},
        {"addObject", [](ModelEditor& e) { e.addObject(path("/Zone:z1/Wall:w2/Layer:l2")); }},
        {"removeObject", [](ModelEditor& e) { e.removeObject(path("/Zone:z1/Wall:w2/Layer:l1")); }},
    };
    // All cases go through the same editor and build on one another, with a commit after each. The
    // wall w1 goes from {Area 1, Height 2} to {Area 3, Height 2}, then {Area 3, Height 4, Width
    // 1}, then {Height 4, Width 1}. Keep the order: a removal needs its target still in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.edit(editor);
        const ModelTree later = editor.commit();
        EXPECT_EQ(contentsOf(first), firstContents);
        EXPECT_EQ(findEntry(first, path("/Zone:z1/Wall:w1")), firstWall);
        // Proves that the edit took effect. An editor that ignored edits after a commit would pass
        // the two checks above.
        EXPECT_NE(contentsOf(later), firstContents);
    }
}

// Deeper than a recursive walk or release could go on the default stack: the
// levels are built through the tree types, with short entry paths, so that
// memory grows with the depth; the edit at the bottom copies every level.
TEST(ModelEditorTest, EditsAndReleasesAModelDeeperThanTheStackAllows) {
    // The trees are released when the test ends, so its last step matters too: a release that
    // called itself once per level would overflow the stack there, after the checks have passed.
    const auto [base, deepest] = testing_support::deepChain(100000);

    ModelEditor(base).setParameter(deepest, "Area", real(1.0)); // released with its copies, never committed
    ModelEditor editor(base);
    // The parent is already there, so adding it changes nothing, but the editor must still find it
    // just above the bottom, among levels it has copied a moment before.
    editor.setParameter(deepest, "Area", real(2.0)).addObject(deepest.parent());
    const ModelTree next = editor.commit();

    const ModelEntry* edited = findEntry(next, deepest);
    ASSERT_NE(edited, nullptr);
    EXPECT_TRUE(edited->parameters() == (ModelEntry::Parameters{{"Area", real(2.0)}}));
    EXPECT_EQ(edited->path(), deepest);
    // The edits on both editors went to copies, so the deepest object of the base still has no
    // parameters.
    EXPECT_TRUE(findEntry(base, deepest)->parameters().empty());
}

// The empty type and the empty object name are names like any other: a
// name collection for the empty type collects such objects, and a model of
// the sibling library may hold them. So the editor makes, edits and removes
// them, each distinct from its neighbours; every ancestor it creates gets its
// own full path.
TEST(ModelEditorTest, ObjectsOfTheEmptyTypeOrWithEmptyNamesAreEditedLikeAnyOther) {
    const ModelTree base = ModelEditor(ModelTree()).setParameter(path("/Z:z1"), "Area", real(1.0)).commit();
    ObjectPath emptySegment;
    // One segment with both parts empty. This is not the root: the root has no segment at all and
    // is refused, while this path names an object.
    emptySegment.append("", "");
    ObjectPath unusualBytes = path("/Z:z1");
    // The length is given because the first byte is NUL, and a string built from the bare literal
    // would end there and be empty. The name has three bytes: NUL, the letter a and 0xE9.
    unusualBytes.append("", std::string("\0a\xe9", 3));
    struct Case {
        std::string label;
        ObjectPath object;
        std::vector<ObjectPath> ancestors; // from the top down
    };
    // In a segment, the type stands before the colon and the name after it, so ":anon" has an
    // empty type and "Wall" an empty name. The two slashes in "/Storey:s1//Zone:z1" enclose a
    // segment with both empty, which makes "/Storey:s1//" an ancestor two levels deep.
    const std::vector<Case> cases = {
        {"an empty type", path("/Z:z1/:anon"), {path("/Z:z1")}},
        {"an empty name", path("/Z:z1/Wall"), {path("/Z:z1")}},
        {"an empty type and name above", path("/Storey:s1//Zone:z1"), {path("/Storey:s1"), path("/Storey:s1//")}},
        {"one segment of empty type and name", emptySegment, {}},
        {"an empty type, a NUL byte and a byte >= 0x80 in the name", unusualBytes, {path("/Z:z1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ModelTree added = ModelEditor(base).addObject(c.object).commit();
        const ModelEntry* entry = findEntry(added, c.object);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->path(), c.object);
        EXPECT_TRUE(entry->parameters().empty());
        for (const ObjectPath& ancestor : c.ancestors) {
            // Ancestors are looked up by path object and must report that same path, so an empty
            // segment may not be dropped when the editor builds the path of a level it creates.
            const ModelEntry* above = findEntry(added, ancestor);
            ASSERT_NE(above, nullptr) << ancestor;
            EXPECT_EQ(above->path(), ancestor);
        }
        EXPECT_EQ(realsAt(added, "/Z:z1"), (std::map<std::string, double>{{"Area", 1.0}}));

        // From here each state is the base of the next: the value is set, then removed, then the
        // object itself goes. Each step uses a new editor, so the object has to be found again in
        // a committed state.
        const ModelTree set = ModelEditor(added).setParameter(c.object, "Area", real(2.0)).commit();
        EXPECT_TRUE(findEntry(set, c.object)->parameters() == (ModelEntry::Parameters{{"Area", real(2.0)}}));
        const ModelTree unset = ModelEditor(set).removeParameter(c.object, "Area").commit();
        EXPECT_TRUE(findEntry(unset, c.object)->parameters().empty());
        const ModelTree removed = ModelEditor(unset).removeObject(c.object).commit();
        EXPECT_EQ(findEntry(removed, c.object), nullptr);
        // Removing the object must spare z1, which is the parent in most of the cases and an
        // unrelated neighbour in the others.
        EXPECT_EQ(realsAt(removed, "/Z:z1"), (std::map<std::string, double>{{"Area", 1.0}}));
    }
}

TEST(ModelEditorTest, ObjectsThatDifferOnlyInAnEmptyTypeOrNameAreDistinct) {
    // The four paths look alike but name four objects: ":anon" is the type "" with the name
    // "anon", "anon" is the type "anon" with the name "", ":" has both empty, and "Wall:" is the
    // type "Wall" with the name "". Each gets its own number, so two that fell together would show
    // a wrong value.
    const ModelTree state = ModelEditor(ModelTree())
                                .setParameter(path("/Z:z1/:anon"), "n", real(1.0))
                                .setParameter(path("/Z:z1/anon"), "n", real(2.0))
                                .setParameter(path("/Z:z1/:"), "n", real(3.0))
                                .setParameter(path("/Z:z1/Wall:"), "n", real(4.0))
                                .commit();

    EXPECT_EQ(realsAt(state, "/Z:z1/:anon"), (std::map<std::string, double>{{"n", 1.0}}));
    EXPECT_EQ(realsAt(state, "/Z:z1/anon"), (std::map<std::string, double>{{"n", 2.0}}));
    EXPECT_EQ(realsAt(state, "/Z:z1/:"), (std::map<std::string, double>{{"n", 3.0}}));
    // Set as "Wall:" and read back as "Wall": with an empty name the colon makes no difference, so
    // both texts lead to the same object.
    EXPECT_EQ(realsAt(state, "/Z:z1/Wall"), (std::map<std::string, double>{{"n", 4.0}}));
    const ModelTree& zone = node(state, "Z", "z1").subtree;
    EXPECT_EQ(zone.children().size(), 3u) << "the types \"\", \"anon\" and \"Wall\"";
    EXPECT_EQ(group(zone, "").size(), 2u) << "the names \"anon\" and \"\"";
}

// A pass reports the objects of the empty type to an agent that watches it,
// and the model walk hands them to a name collection for the empty type. An
// object's empty name adds nothing to its context; its empty type is a key.
TEST(ModelEditorTest, APassAndANameCollectionSeeObjectsOfTheEmptyType) {
    StateList states{ModelEditor(ModelTree()).addObject(path("/Z:z1")).commit()};
    CallLog log;
    CallbackPool pool(states);
    const auto agent = log.agent("anonymous", {"/Z:z1/:anon"});
    agent->unsetPending();
    pool.addCallback("anonymous", agent);
    // The second state adds two objects of the empty type, one named and one without a name, and a
    // wall. The wall is there to show that neither the agent nor the collection takes in objects
    // of another type.
    appendState(states, [](ModelEditor& editor) {
        editor.setParameter(path("/Z:z1/:anon"), "Area", real(1.0))
            .addObject(path("/Z:z1/:"))
            .addObject(path("/Z:z1/Wall:w1"));
    });

    pool.invokeCallbacks();

    // Two calls are expected, one for each new object of the empty type. The context of the first
    // maps the empty type to "anon" beside Z; the second has just Z, since that object's name is
    // empty. The wall leads to no call.
    EXPECT_EQ(log.take(),
              (std::vector<Call>{{"anonymous", {{"", "anon"}, {"Z", "z1"}}}, {"anonymous", {{"Z", "z1"}}}}));
    // The collector is given a pointer to this vector and fills it during apply, so the vector has
    // to outlive that call.
    std::vector<std::string> names;
    ImmutableModelDatabase(states.back())
        .objectAt(path("/Z:z1"))
        ->children()
        ->apply(makeCollectNamesOfType({"", &names}));
    // The order of the names is left open. The name "w1" must be missing, as the wall has another
    // type.
    EXPECT_THAT(names, UnorderedElementsAre("anon", ""));
}

// No parameter path can name a parameter with an empty name, so no watch,
// targeted run or report could reach one: setting it is refused with a
// message quoting the object; the state stays as it was.
TEST(ModelEditorTest, EmptyParameterNamesAreRefused) {
    // The path is written without a leading slash, while the expected messages quote it with one:
    // they show the path's own text, not the text it was built from.
    const ModelTree before =
        ModelEditor(ModelTree()).setParameter(path("Storey:s1/Zone:z1"), "Area", real(1.0)).commit();
    struct Case {
        std::string label;
        std::function<void(ModelEditor&)> edit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"empty parameter name", [](ModelEditor& e) { e.setParameter(path("Storey:s1/Zone:z1"), "", real(2.0)); },
         "ModelEditor::setParameter: an empty parameter name for \"/Storey:s1/Zone:z1\""},
        {"empty name among several",
         [](ModelEditor& e) {
             // A valid Area stands beside the empty name. The call must refuse the whole set, so
             // Area may not become 3.0.
             e.setParameters(path("Storey:s1/Zone:z1"), {{"", real(2.0)}, {"Area", real(3.0)}});
         },
         "ModelEditor::setParameters: an empty parameter name for \"/Storey:s1/Zone:z1\""},
        {"empty parameter name of an object of the empty type",
         [](ModelEditor& e) { e.setParameter(path("Storey:s1/:z1"), "", real(2.0)); },
         "ModelEditor::setParameter: an empty parameter name for \"/Storey:s1/:z1\""},
    };
    // The last case names an object that is not in the state. The refusal must come before the
    // object is created, or the handle check at the end of the round would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ModelEditor editor(before);
        try {
            c.edit(editor);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            // Compares the whole message, so the method name and the quoted path are both fixed
            // here.
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        // The editor is used again after the exception. Its commit must give back the very index
        // it started from, which rules out a half-done edit and a copy with equal contents alike.
        const ModelTree after = editor.commit();
        EXPECT_EQ(after.childrenHandle(), before.childrenHandle()) << "the state changed";
    }
}

// The check is on the number of places in a triplet and is made by setParameter and setParameters
// alike, each naming itself in the message.
TEST(ModelEditorTest, ATripletOfOtherThanThreeValuesIsRefused) {
    ModelEditor base{ModelTree()};
    base.setParameter(ObjectPath("Zone:z1/Window:win1"), "Area", real(1.0));
    const ModelTree before = base.commit();
    // The cases below capture this path by reference, so it is declared before them and lives as
    // long as they do.
    const ObjectPath window("Zone:z1/Window:win1");
    struct Case {
        std::string label;
        std::function<void(ModelEditor&)> edit;
        std::string message; // empty: the edit is taken
    };
    const std::vector<Case> cases = {
        {"three values",
         [&](ModelEditor& e) {
             // NoValue fills a place, so these are three values although just two are numbers, and
             // the edit is taken.
             e.setParameter(window, "Position", RealTripletParameter{{1.0, 2.0, NoValue{}}});
         },
         ""},
        {"one value", [&](ModelEditor& e) { e.setParameter(window, "Position", RealTripletParameter{{1.0}}); },
         "ModelEditor::setParameter: the RealTripletParameter \"Position\" of \"/Zone:z1/Window:win1\" has 1 value, "
         "not 3"},
        {"none", [&](ModelEditor& e) { e.setParameter(window, "Position", RealTripletParameter{}); },
         "ModelEditor::setParameter: the RealTripletParameter \"Position\" of \"/Zone:z1/Window:win1\" has 0 values, "
         "not 3"},
        {"four among several",
         [&](ModelEditor& e) {
             // Height is valid and comes along with a Size of four values. It must not be set
             // either: the refusal covers the whole call.
             e.setParameters(window, {{"Height", real(2.0)}, {"Size", RealTripletParameter{{1.0, 2.0, 3.0, 4.0}}}});
         },
         "ModelEditor::setParameters: the RealTripletParameter \"Size\" of \"/Zone:z1/Window:win1\" has 4 values, "
         "not 3"},
        {"a list of one value", [&](ModelEditor& e) { e.setParameter(window, "Position", RealListParameter{{1.0}}); },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ModelEditor editor(before);
        // An empty message marks an edit that must be accepted, such as the list of one value,
        // since the limit of three holds for triplets and not for lists. Such a case ends here,
        // because the check for an unchanged state would not fit it.
        if (c.message.empty()) {
            EXPECT_NO_THROW(c.edit(editor));
            continue;
        }
        // Matches the full text, including "1 value" against "0 values" and "4 values", so the
        // singular form is checked as well.
        expectThrowsWithMessage<std::invalid_argument>([&] { c.edit(editor); }, ::testing::Eq(c.message));
        EXPECT_EQ(editor.commit().childrenHandle(), before.childrenHandle()) << "the state changed";
    }
}

} // namespace
