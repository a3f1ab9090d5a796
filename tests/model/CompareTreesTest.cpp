/*
 * Checks compareTrees by building pairs of ModelTree states, comparing them and matching the
 * reports against lists written out by hand. Trees come either from ModelEditor commits, where a
 * right state derived from the left keeps untouched parts in common with it, or from nodeAt, which
 * sets up nodes directly and so allows empty handles and entries whose path differs from their
 * position. The helper compare flattens a result into Seen values in report order, so content and
 * sequence can be checked separately. To show that a part was skipped, a test plants a NaN or an
 * empty handle there, because visiting it would leave a trace. Several tests first assert which
 * objects are shared or distinct, since their expected reports rest on that.
 */
#include "callback/Callback.h"

#include "support/HandBuiltTree.h"
#include "support/Shorthands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::real;

using Kind = TreeDifference::Kind;
using Parameters = ModelEntry::Parameters;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;
using testing_support::filled;
using testing_support::nodeAt;

// NaN is unequal even to itself, so an entry holding it is reported whenever its parameters are
// compared. An empty result therefore proves that the entry was skipped, not merely found equal.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

/// One report as the tests write it: kind, path text, changed parameter names.
struct Seen {
    Kind kind;
    std::string path;
    // The order counts, because equality compares the vectors element by element: {"x", "y"} does
    // not match {"y", "x"}.
    std::vector<std::string> changed;

    bool operator==(const Seen& other) const {
        return kind == other.kind && path == other.path && changed == other.changed;
    }
};

// GoogleTest finds this overload by argument-dependent lookup when a match fails, so it has to
// stay in the same namespace as Seen.
void PrintTo(const Seen& seen, std::ostream* out) {
    // Indexed by the enumerator's integer value, so the texts must stand in the order in which
    // Kind declares its enumerators.
    const char* kinds[] = {"LeftOnly", "RightOnly", "Difference"};
    *out << kinds[static_cast<int>(seen.kind)] << " \"" << seen.path << "\"";
    for (const std::string& name : seen.changed) {
        *out << " " << name;
    }
}

Seen leftOnly(const std::string& path) { return {Kind::LeftOnly, path, {}}; }
Seen rightOnly(const std::string& path) { return {Kind::RightOnly, path, {}}; }
Seen difference(const std::string& path, std::vector<std::string> changed) {
    return {Kind::Difference, path, std::move(changed)};
}

// Runs one comparison and copies each report into a Seen, keeping the order of the reports. That
// order is what positionOf and expectParentsFirst work on, so nothing may be sorted here. The
// strings are owned by the returned values, because result ends with this call.
std::vector<Seen> compare(const ModelTree& left, const ModelTree& right) {
    TreeDifference result;
    compareTrees(left, right, result);
    std::vector<Seen> seen;
    for (const TreeDifference::Report& report : result.reports()) {
        seen.push_back({report.kind, report.path.text(), report.changedParameters});
    }
    return seen;
}

// Gives the index of the first report with this path. A missing path is recorded as a non-fatal
// failure and yields the size of the list, an index behind the last report, so the calling test
// goes on with its other checks.
std::size_t positionOf(const std::vector<Seen>& reports, const std::string& path) {
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (reports[i].path == path) {
            return i;
        }
    }
    ADD_FAILURE() << "no report for \"" << path << "\"";
    return reports.size();
}

// Tells whether ancestor is a proper prefix of path, compared by whole segments. /A:a1 has one
// segment and /A:a1/B:b1 has two; the first ones agree, so the result is true. Text comparison
// would wrongly take /A:a1 for an ancestor of /A:a10.
bool isAncestor(const ObjectPath& ancestor, const ObjectPath& path) {
    // Equal lengths are ruled out too, so a path is not its own ancestor. This also keeps the
    // index in the loop below within both segment lists.
    if (ancestor.size() >= path.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ancestor.size(); ++i) {
        if (ancestor.segments()[i] != path.segments()[i]) {
            return false;
        }
    }
    return true;
}

/// Checks that every reported object comes after the reports of its ancestors.
void expectParentsFirst(const std::vector<Seen>& reports) {
    for (std::size_t later = 0; later < reports.size(); ++later) {
        // Here earlier is the larger index: it names the report that stands further back but would
        // have had to come earlier if it were an ancestor of the one at later. Each pair is looked
        // at once, and lists of fewer than two reports pass.
        for (std::size_t earlier = later + 1; earlier < reports.size(); ++earlier) {
            EXPECT_FALSE(isAncestor(ObjectPath(reports[earlier].path), ObjectPath(reports[later].path)))
                << "\"" << reports[earlier].path << "\" is reported after its descendant \"" << reports[later].path
                << "\"";
        }
    }
}

// The path given here is stored in the entry independently of the node the entry is put into,
// which lets a test make the two disagree.
std::shared_ptr<ModelEntry> entryOf(const std::string& path, Parameters parameters) {
    return std::make_shared<ModelEntry>(ObjectPath(path), std::move(parameters));
}

TEST(CompareTreesTest, TreesSharingAnIndexAreNotLookedInto) {
    ModelTree tree;
    nodeAt(tree, ObjectPath("/A:a1")).entry = entryOf("/A:a1", {{"x", real(notANumber)}});
    nodeAt(tree, ObjectPath("/A:a2"));  // empty entry handle
    filled(tree.childrenHandle())["E"]; // empty group handle
    // Copied after the last write to tree, so that both still refer to the same index when they
    // are compared.
    const ModelTree copy(tree);

    EXPECT_THAT(compare(tree, tree), IsEmpty());
    EXPECT_THAT(compare(tree, copy), IsEmpty());
    // A walk into the shared index would have created the missing group and entry.
    EXPECT_EQ(tree.children().at("E"), nullptr);
    EXPECT_EQ(vadrel::read(tree.children().at("A")).at("a2").entry, nullptr);
}

TEST(CompareTreesTest, GroupsSharedByDistinctIndexesAreNotLookedInto) {
    ModelTree left;
    nodeAt(left, ObjectPath("/A:a1")).entry = entryOf("/A:a1", {{"x", real(notANumber)}});
    nodeAt(left, ObjectPath("/A:a2"));
    ModelTree right;
    // Puts the left tree's own group handle into the right tree's separate index, so the two trees
    // have the group A in common but not the index around it.
    filled(right.childrenHandle())["A"] = left.children().at("A");
    nodeAt(right, ObjectPath("/B:b1")).entry = entryOf("/B:b1", {});
    // With one common index the comparison could stop at the top, and the test would say nothing
    // about shared groups.
    ASSERT_NE(&left.children(), &right.children());

    // Comparing /A:a1 with itself would add a difference in x because of its NaN.
    EXPECT_THAT(compare(left, right), ElementsAre(rightOnly("/B:b1")));
    EXPECT_EQ(vadrel::read(left.children().at("A")).at("a2").entry, nullptr);
}

TEST(CompareTreesTest, ObjectOnOneSideIsReportedWithEveryDescendantParentsFirst) {
    const ModelTree empty;
    const ModelTree base = ModelEditor(empty).addObject(ObjectPath("/Z:z")).commit();
    // Only the deepest objects are named; the editor adds the ancestors that are missing. That is
    // why /A:a1 and /A:a1/B:b1 appear in the expected reports below.
    const ModelTree grown = ModelEditor(base)
                                .addObject(ObjectPath("/A:a1/B:b1/C:c1"))
                                .addObject(ObjectPath("/A:a1/B:b2"))
                                .addObject(ObjectPath("/Z:z/D:d1"))
                                .commit();
    // The cases refer to the trees above instead of copying them, so those trees must outlive the
    // list. /Z:z is in both base and grown, so it is reported only in the two cases against the
    // empty tree.
    struct Case {
        std::string label;
        const ModelTree& left;
        const ModelTree& right;
        std::vector<Seen> expected;
    };
    const std::vector<Case> cases = {
        {"removed",
         grown,
         base,
         {leftOnly("/A:a1"), leftOnly("/A:a1/B:b1"), leftOnly("/A:a1/B:b1/C:c1"), leftOnly("/A:a1/B:b2"),
          leftOnly("/Z:z/D:d1")}},
        {"added",
         base,
         grown,
         {rightOnly("/A:a1"), rightOnly("/A:a1/B:b1"), rightOnly("/A:a1/B:b1/C:c1"), rightOnly("/A:a1/B:b2"),
          rightOnly("/Z:z/D:d1")}},
        {"empty left",
         empty,
         grown,
         {rightOnly("/A:a1"), rightOnly("/A:a1/B:b1"), rightOnly("/A:a1/B:b1/C:c1"), rightOnly("/A:a1/B:b2"),
          rightOnly("/Z:z"), rightOnly("/Z:z/D:d1")}},
        {"empty right",
         grown,
         empty,
         {leftOnly("/A:a1"), leftOnly("/A:a1/B:b1"), leftOnly("/A:a1/B:b1/C:c1"), leftOnly("/A:a1/B:b2"),
          leftOnly("/Z:z"), leftOnly("/Z:z/D:d1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<Seen> reports = compare(c.left, c.right);
        // The order among siblings is left open here; only the position of parents before their
        // descendants is checked, by the next call.
        EXPECT_THAT(reports, UnorderedElementsAreArray(c.expected));
        expectParentsFirst(reports);
    }
}

TEST(CompareTreesTest, MissingTypeGroupReportsEachOfItsObjectsBeforeRightOnlyGroups) {
    const ModelTree base = ModelEditor(ModelTree())
                               .addObject(ObjectPath("/A:a1"))
                               .addObject(ObjectPath("/A:a2/C:c1"))
                               .addObject(ObjectPath("/B:b1"))
                               .commit();
    // Removing /A:a2 takes /A:a2/C:c1 along, so that object is expected as a left-only report of
    // its own.
    const ModelTree next = ModelEditor(base)
                               .removeObject(ObjectPath("/A:a1"))
                               .removeObject(ObjectPath("/A:a2"))
                               .addObject(ObjectPath("/D:d1"))
                               .commit();
    // Makes sure that the whole type group is gone from the index. A group that was present but
    // empty would lead the comparison down another path.
    ASSERT_EQ(next.children().count("A"), 0u);

    const std::vector<Seen> reports = compare(base, next);
    EXPECT_THAT(reports,
                UnorderedElementsAre(leftOnly("/A:a1"), leftOnly("/A:a2"), leftOnly("/A:a2/C:c1"), rightOnly("/D:d1")));
    expectParentsFirst(reports);
    // Type groups met in the left pass come before the groups only on the right.
    ASSERT_EQ(reports.size(), 4u);
    // back() needs a non-empty list, which the fatal size check before it guarantees.
    EXPECT_EQ(reports.back(), rightOnly("/D:d1"));
}

// Puts changed, removed and added objects into the single group A, so the order is checked within
// one group and not just between type groups. /A:a1 itself is unchanged and gets no report,
// although its child does.
TEST(CompareTreesTest, RightOnlyObjectsComeAfterTheLeftPass) {
    const ModelTree left = ModelEditor(ModelTree())
                               .setParameter(ObjectPath("/A:a1/B:b1"), "x", real(1.0))
                               .addObject(ObjectPath("/A:a2/C:c1"))
                               .setParameter(ObjectPath("/A:a3"), "x", real(1.0))
                               .commit();
    const ModelTree right = ModelEditor(left)
                                .setParameter(ObjectPath("/A:a1/B:b1"), "x", real(2.0))
                                .removeObject(ObjectPath("/A:a2"))
                                .setParameter(ObjectPath("/A:a3"), "x", real(2.0))
                                .addObject(ObjectPath("/A:a4/C:c4"))
                                .addObject(ObjectPath("/A:a5"))
                                .commit();

    const std::vector<Seen> reports = compare(left, right);
    // Fatal on a mismatch, so the position checks below run only when each path they look up has a
    // report.
    ASSERT_THAT(reports, UnorderedElementsAre(difference("/A:a1/B:b1", {"x"}), leftOnly("/A:a2"),
                                              leftOnly("/A:a2/C:c1"), difference("/A:a3", {"x"}), rightOnly("/A:a4"),
                                              rightOnly("/A:a4/C:c4"), rightOnly("/A:a5")));
    for (const char* leftPass : {"/A:a1/B:b1", "/A:a2", "/A:a2/C:c1", "/A:a3"}) {
        for (const char* rightOnlyPath : {"/A:a4", "/A:a4/C:c4", "/A:a5"}) {
            EXPECT_LT(positionOf(reports, leftPass), positionOf(reports, rightOnlyPath))
                << leftPass << " before " << rightOnlyPath;
        }
    }
    // Each object one side only is followed directly by its own subtree.
    EXPECT_EQ(positionOf(reports, "/A:a2/C:c1"), positionOf(reports, "/A:a2") + 1);
    EXPECT_EQ(positionOf(reports, "/A:a4/C:c4"), positionOf(reports, "/A:a4") + 1);
}

TEST(CompareTreesTest, NamesDifferingInLetterCaseAreDifferentObjects) {
    struct Case {
        std::string leftPath;
        std::string rightPath;
    };
    const std::vector<Case> cases = {
        {"/Zone:z1", "/Zone:Z1"},
        {"/Zone:z1", "/zone:z1"},
        {"/Zone:z1/Wall:w1", "/Zone:z1/Wall:W1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leftPath + " against " + c.rightPath);
        const ModelTree left = ModelEditor(ModelTree()).addObject(ObjectPath(c.leftPath)).commit();
        // The right state is derived from the left by swapping one object for its variant. In the
        // third case /Zone:z1, created as an ancestor of the wall, stays on both sides, so just
        // the two walls are reported.
        const ModelTree right =
            ModelEditor(left).removeObject(ObjectPath(c.leftPath)).addObject(ObjectPath(c.rightPath)).commit();
        EXPECT_THAT(compare(left, right), ElementsAre(leftOnly(c.leftPath), rightOnly(c.rightPath)));
    }
}

// Pairs of entries at the same position, in trees built by hand so that an
// entry handle can be empty or an entry's path can differ from its position.
TEST(CompareTreesTest, ObjectOnBothSidesIsReportedOnlyWhenItsParametersDiffer) {
    struct Case {
        std::string label;
        std::shared_ptr<ModelEntry> left; // nullptr: an empty handle
        std::shared_ptr<ModelEntry> right;
        std::vector<Seen> expected;
    };
    // An empty handle counts as an entry without parameters: it equals an entry that has none and
    // differs in x from one that holds x. A name found on one side only is a change, so {x}
    // against {y} gives both names. Values are compared by type as well as by number, which sets
    // integer 1 apart from real 1.0, while -0.0 and 0.0 are equal as reals.
    const std::vector<Case> cases = {
        {"path changed only", entryOf("/Old:o", {{"x", real(1.0)}}), entryOf("/A:a1", {{"x", real(1.0)}}), {}},
        {"empty handle against entry without parameters", nullptr, entryOf("/A:a1", {}), {}},
        {"entry without parameters against empty handle", entryOf("/A:a1", {}), nullptr, {}},
        {"-0.0 against 0.0", entryOf("/A:a1", {{"x", real(-0.0)}}), entryOf("/A:a1", {{"x", real(0.0)}}), {}},
        {"NaN in two entry objects of the same contents",
         entryOf("/A:a1", {{"x", real(notANumber)}}),
         entryOf("/A:a1", {{"x", real(notANumber)}}),
         {difference("/A:a1", {"x"})}},
        {"value changed",
         entryOf("/A:a1", {{"x", real(1.0)}, {"y", real(1.0)}}),
         entryOf("/A:a1", {{"x", real(1.0)}, {"y", real(2.0)}}),
         {difference("/A:a1", {"y"})}},
        {"integer 1 against real 1.0",
         entryOf("/A:a1", {{"x", ParameterValue(IntegerParameter(1))}}),
         entryOf("/A:a1", {{"x", real(1.0)}}),
         {difference("/A:a1", {"x"})}},
        {"reference to another parameter",
         entryOf("/A:a1", {{"x", ParameterValue(RealParameter(Reference{"Area"}))}}),
         entryOf("/A:a1", {{"x", ParameterValue(RealParameter(Reference{"Height"}))}}),
         {difference("/A:a1", {"x"})}},
        {"reference to the same parameter",
         entryOf("/A:a1", {{"x", ParameterValue(RealParameter(Reference{"Area"}))}}),
         entryOf("/A:a1", {{"x", ParameterValue(RealParameter(Reference{"Area"}))}}),
         {}},
        {"empty handle against entry with a parameter",
         nullptr,
         entryOf("/A:a1", {{"x", real(1.0)}}),
         {difference("/A:a1", {"x"})}},
        // The report carries the right entry, whose path names the newer object.
        {"path and parameters changed",
         entryOf("/Old:o", {{"x", real(1.0)}}),
         entryOf("/A:a1", {{"y", real(1.0)}}),
         {difference("/A:a1", {"x", "y"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Fresh trees for each case give the two sides separate indexes and groups, so the
        // comparison really reaches the pair of entries.
        ModelTree left;
        nodeAt(left, ObjectPath("/A:a1")).entry = c.left;
        ModelTree right;
        nodeAt(right, ObjectPath("/A:a1")).entry = c.right;
        EXPECT_THAT(compare(left, right), ElementsAreArray(c.expected));
    }
}

TEST(CompareTreesTest, NanIsReportedAtEveryComparisonOfDistinctEntries) {
    const ObjectPath wall("/Zone:z1/Wall:w1");
    const ModelTree left = ModelEditor(ModelTree()).setParameter(wall, "Area", real(notANumber)).commit();
    const ModelTree right = ModelEditor(left).setParameter(wall, "Area", real(notANumber)).commit();
    // If the second commit had kept the old entry object, the comparison would skip it and no NaN
    // would be reported.
    ASSERT_NE(findEntry(left, wall), findEntry(right, wall));

    EXPECT_THAT(compare(left, right), ElementsAre(difference("/Zone:z1/Wall:w1", {"Area"})));
    // The repeated call shows that the first one did not make the two sides equal or shared.
    // Swapping the sides in the next check leaves the kind at Difference, as the object exists on
    // both.
    EXPECT_THAT(compare(left, right), ElementsAre(difference("/Zone:z1/Wall:w1", {"Area"})));
    EXPECT_THAT(compare(right, left), ElementsAre(difference("/Zone:z1/Wall:w1", {"Area"})));
}

TEST(CompareTreesTest, SameEntryObjectIsNotComparedButItsSubtreeIs) {
    const ObjectPath zone("/Zone:z1");
    const ObjectPath wall("/Zone:z1/Wall:w1");
    const ModelTree left = ModelEditor(ModelTree())
                               .setParameter(zone, "Area", real(notANumber))
                               .setParameter(wall, "x", real(1.0))
                               .commit();
    const ModelTree right = ModelEditor(left).setParameter(wall, "x", real(2.0)).commit();
    // The zone's group was copied on the way to the wall, its entry object kept.
    ASSERT_NE(&vadrel::read(left.children().at("Zone")), &vadrel::read(right.children().at("Zone")));
    // The zone's Area is NaN, so the missing zone report below can only come from recognising the
    // common entry object. The walk must still go on into the subtree, where x changed from 1.0 to
    // 2.0.
    ASSERT_EQ(findEntry(left, zone), findEntry(right, zone));

    EXPECT_THAT(compare(left, right), ElementsAre(difference("/Zone:z1/Wall:w1", {"x"})));
}

TEST(CompareTreesTest, UnchangedObjectWithAChangedDescendantYieldsOnlyTheDescendant) {
    const ObjectPath zone("/Zone:z1");
    const ObjectPath wall("/Zone:z1/Wall:w1");
    const ObjectPath window("/Zone:z1/Wall:w1/Window:n1");
    const ModelTree left = ModelEditor(ModelTree())
                               .setParameter(zone, "Area", real(1.0))
                               .setParameter(wall, "x", real(1.0))
                               .setParameter(window, "y", real(1.0))
                               .commit();
    // Setting the same values again gives new entry objects equal to the old ones.
    const ModelTree right = ModelEditor(left)
                                .setParameter(zone, "Area", real(1.0))
                                .setParameter(wall, "x", real(1.0))
                                .setParameter(window, "y", real(2.0))
                                .commit();
    // Distinct entry objects force a comparison by value. The zone and the wall come out equal and
    // give no report, yet the walk has to continue through both to reach y on the window.
    ASSERT_NE(findEntry(left, zone), findEntry(right, zone));
    ASSERT_NE(findEntry(left, wall), findEntry(right, wall));

    EXPECT_THAT(compare(left, right), ElementsAre(difference("/Zone:z1/Wall:w1/Window:n1", {"y"})));
}

TEST(CompareTreesTest, ComparisonReadsEmptyHandlesWithoutStoringAnything) {
    ModelTree left;
    nodeAt(left, ObjectPath("/A:a1"));
    nodeAt(left, ObjectPath("/B:b1"));
    ModelTree right;
    nodeAt(right, ObjectPath("/A:a1")).entry = entryOf("/A:a1", {{"x", real(1.0)}});
    // These references are taken before the comparison and read after it, so the checks below look
    // at the very nodes that were compared.
    const auto& leftA = vadrel::read(left.children().at("A")).at("a1");
    const auto& leftB = vadrel::read(left.children().at("B")).at("b1");
    const auto& rightA = vadrel::read(right.children().at("A")).at("a1");

    // /B:b1 reads as a default entry, so its report has an empty path.
    EXPECT_THAT(compare(left, right), UnorderedElementsAre(difference("/A:a1", {"x"}), leftOnly("")));
    EXPECT_EQ(leftA.entry, nullptr);
    EXPECT_EQ(leftA.subtree.childrenHandle(), nullptr);
    EXPECT_EQ(leftB.entry, nullptr);
    EXPECT_EQ(leftB.subtree.childrenHandle(), nullptr);
    EXPECT_EQ(rightA.subtree.childrenHandle(), nullptr);

    // A second run with the same outcome confirms that the first left nothing behind that changes
    // the result.
    EXPECT_THAT(compare(left, right), UnorderedElementsAre(difference("/A:a1", {"x"}), leftOnly("")));
}

} // namespace
