// The types that a comparison's change record files its reports under, as a
// pass uses them to select the agents to run: the last type of each reported
// entry's path (for a difference, the right entry's), each type once in the
// order of its first report. Entries built by hand may have no path (type "")
// or a path that ends in another type than the group that holds them.
#include "callback/Callback.h"

#include "support/HandBuiltTree.h"
#include "support/Reports.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Parameters = ModelEntry::Parameters;
using testing_support::nodeAt;
using Types = std::set<std::string>;

// The editor makes the objects on the way to a named one: /Zone:z2 and its Room:r1 exist here only
// through the wall's path, and the removed-subtree case counts on them when it expects Zone, Room
// and Wall.
ModelTree building() {
    return ModelEditor(ModelTree())
        .setParameter(ObjectPath("/Zone:z1/Room:r1"), "Area", RealParameter(10.0))
        .setParameter(ObjectPath("/Zone:z1/Room:r2"), "Area", RealParameter(12.0))
        .addObject(ObjectPath("/Zone:z2/Room:r1/Wall:w1"))
        .commit();
}

// Sets the entry of the node at object (built by hand) to one with the given path and parameters.
void giveEntry(ModelTree& tree, const std::string& object, const std::string& path, Parameters parameters) {
    // The node keeps its place under object's type and name, while its entry carries path; the two
    // may disagree. With "/Room:r1" and "/Zone:z9" the group is Room, yet the entry's last type is
    // Zone.
    nodeAt(tree, ObjectPath(object)).entry = std::make_shared<ModelEntry>(ObjectPath(path), std::move(parameters));
}

// Takes a plain function pointer, so the lambdas passed in must capture nothing.
ModelTree handBuilt(void (*build)(ModelTree&)) {
    ModelTree tree;
    build(tree);
    return tree;
}

struct Case {
    const char* label;
    ModelTree left;
    ModelTree right;
    // A set, because the order of first reports follows the iteration order of the maps. The empty
    // string stands for entries without a path.
    Types expected;
};

std::vector<Case> cases() {
    const ModelTree base = building();
    return {
        {"the same state", base, base, {}},
        {"a changed parameter",
         base,
         ModelEditor(base).setParameter(ObjectPath("/Zone:z1/Room:r2"), "Area", RealParameter(13.0)).commit(),
         {"Room"}},
        {"a removed subtree",
         base,
         ModelEditor(base).removeObject(ObjectPath("/Zone:z2")).commit(),
         {"Zone", "Room", "Wall"}},
        {"added objects of two types below two parents",
         base,
         ModelEditor(base).addObject(ObjectPath("/Zone:z1/Door:d1")).addObject(ObjectPath("/Zone:z2/Room:r9")).commit(),
         {"Door", "Room"}},
        {"default entries on the right only",
         ModelTree(),
         handBuilt([](ModelTree& tree) { nodeAt(tree, ObjectPath("/Zone:z1/Room:r1")); }),
         {""}},
        {"default and editor-like entries in one group",
         ModelTree(),
         handBuilt([](ModelTree& tree) {
             // Called only for its effect: the node is made with a default entry, which has no
             // path. Mixing such nodes with r2 and r4 in one group shows that the type is taken
             // from each entry; one type taken for the whole group would lose "" or "Room".
             nodeAt(tree, ObjectPath("/Room:r1"));
             giveEntry(tree, "/Room:r2", "/Room:r2", {});
             nodeAt(tree, ObjectPath("/Room:r3"));
             giveEntry(tree, "/Room:r4", "/Room:r4", {});
         }),
         {"", "Room"}},
        {"an entry whose path ends in another type",
         handBuilt([](ModelTree& tree) { giveEntry(tree, "/Room:r1", "/Zone:z9", {}); }),
         ModelTree(),
         {"Zone"}},
        {"a difference files under the right entry's type",
         handBuilt([](ModelTree& tree) {
             // Both sides hold their node under Room:r1, so the two are compared as one object
             // although their entries name Room and Hall.
             giveEntry(tree, "/Room:r1", "/Room:r1", {{"Area", RealParameter(1.0)}});
         }),
         handBuilt([](ModelTree& tree) {
             // The differing Area is what causes the report. Different paths alone cause none, as
             // the next case shows with entries that have no parameters.
             giveEntry(tree, "/Room:r1", "/Hall:r1", {{"Area", RealParameter(2.0)}});
         }),
         {"Hall"}},
        {"a default entry against an entry without parameters",
         handBuilt([](ModelTree& tree) { nodeAt(tree, ObjectPath("/Room:r1")); }),
         handBuilt([](ModelTree& tree) { giveEntry(tree, "/Room:r1", "/Room:r1", {}); }),
         {}},
    };
}

TEST(CompareTreesReportedTypesTest, EveryRecordFilesUnderTheLastPathTypeOfItsEntry) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        TreeDifference difference;
        compareTrees(c.left, c.right, difference);

        const std::shared_ptr<const TreeDifference::ChangeRecord> record = difference.record();
        const std::vector<std::string>& types = record->types();
        EXPECT_EQ(Types(types.begin(), types.end()), c.expected);
        // The set above hides repeats: types of {"Room", "Room"} would pass there, but its size of
        // 2 against 1 fails here.
        EXPECT_EQ(types.size(), c.expected.size());
        for (const TreeDifference::Record& recorded : record->records()) {
            EXPECT_EQ(types.at(recorded.type), recorded.reported().path().lastType());
            // The lookup from name to id must lead back to the id the record stores.
            EXPECT_EQ(record->typeId(recorded.reported().path().lastType()), recorded.type);
        }
        std::vector<testing_support::Seen> reports;
        for (const TreeDifference::Report& report : difference.reports()) {
            reports.push_back({report.kind, report.path.segments(), report.changedParameters});
        }
        // Compared as vectors, so the order of the reports counts too.
        EXPECT_EQ(reports, testing_support::libraryReports(c.left, c.right));
    }
}

TEST(CompareTreesReportedTypesTest, ASecondComparisonAddsItsTypesAfterTheFirst) {
    const ModelTree base = building();
    TreeDifference difference;
    compareTrees(base, ModelEditor(base).addObject(ObjectPath("/Zone:z1/Room:r3")).commit(), difference);
    // Taken before the second comparison, to show below that a record already handed out does not
    // change when the difference goes on collecting.
    const std::shared_ptr<const TreeDifference::ChangeRecord> first = difference.record();
    // Starts from base again, not from the state with r3, so this comparison adds only z3.
    compareTrees(base, ModelEditor(base).addObject(ObjectPath("/Zone:z3")).commit(), difference);

    // Order matters here: Room keeps index 0 and Zone follows at 1, so the type ids stored by
    // earlier reports still point at the right name.
    EXPECT_EQ(difference.record()->types(), (std::vector<std::string>{"Room", "Zone"}));
    EXPECT_EQ(first->types(), std::vector<std::string>{"Room"});
    EXPECT_EQ(first->size(), 1u);
}

} // namespace
