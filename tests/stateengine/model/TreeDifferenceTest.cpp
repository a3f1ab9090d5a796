#include "model/TreeDifference.h"
#include "model/CompareTrees.h"
#include "model/ModelChangeAdapter.h"
#include "model/ModelEditor.h"
#include "model/ModelEntry.h"
#include "model/ObjectPath.h"
#include "model/ParameterValue.h"

#include "support/EditedBuilding.h"
#include "support/Shorthands.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using testing_support::real;

using Kind = TreeDifference::Kind;
using Names = std::vector<std::string>;

// A difference keeps pointers to the entries it is handed, as a comparison
// hands it the entries of trees that outlive it: each entry made here lives
// until the test program ends.
const ModelEntry& entry(const std::string& text, ModelEntry::Parameters parameters = {}) {
    static std::deque<ModelEntry> entries;
    return entries.emplace_back(ObjectPath(text), std::move(parameters));
}

std::string kindName(Kind kind) {
    switch (kind) {
    case Kind::LeftOnly:
        return "LeftOnly";
    case Kind::RightOnly:
        return "RightOnly";
    case Kind::Difference:
        return "Difference";
    }
    return "?";
}

// "Kind path" per report, so a failure shows the whole sequence.
std::vector<std::string> describe(const TreeDifference& difference) {
    std::vector<std::string> lines;
    for (const TreeDifference::Report& report : difference.reports()) {
        lines.push_back(kindName(report.kind) + " " + report.path.text());
    }
    return lines;
}

TEST(TreeDifferenceTest, StartsWithoutReports) { EXPECT_TRUE(TreeDifference().reports().empty()); }

TEST(TreeDifferenceTest, RecordsReportsInTheOrderReceived) {
    TreeDifference difference;
    difference.onRightOnly(entry("/Zone:z3"));
    difference.onLeftOnly(entry("/Zone:z1/Wall:w1"));
    difference.onDifference(entry("/Zone:z2", {{"Area", real(1.0)}}), entry("/Zone:z2", {{"Area", real(2.0)}}));
    difference.onLeftOnly(entry("/Zone:z1"));
    difference.onRightOnly(entry("/Roof:r1"));

    EXPECT_EQ(describe(difference),
              (std::vector<std::string>{"RightOnly /Zone:z3", "LeftOnly /Zone:z1/Wall:w1", "Difference /Zone:z2",
                                        "LeftOnly /Zone:z1", "RightOnly /Roof:r1"}));
}

TEST(TreeDifferenceTest, ADifferenceCarriesThePathOfTheRightEntry) {
    TreeDifference difference;
    difference.onDifference(entry("/Zone:old", {{"Area", real(1.0)}}), entry("/Zone:new", {{"Area", real(2.0)}}));

    ASSERT_EQ(difference.reports().size(), 1u);
    EXPECT_EQ(difference.reports()[0].path.text(), "/Zone:new");
}

// Names are ordered as byte strings: upper case before "_" before lower case.
TEST(TreeDifferenceTest, ChangedParametersListOneSidedAndDifferingValuesInNameOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ModelEntry left = entry("/Zone:z1", {
                                                  {"area", real(1.0)},
                                                  {"depth", real(1.0)},
                                                  {"kind", real(1.0)},
                                                  {"nan", real(nan)},
                                                  {"same", real(5.0)},
                                                  {"zero", real(0.0)},
                                                  {"Width", real(1.0)},
                                              });
    const ModelEntry right = entry("/Zone:z1", {
                                                   {"area", real(2.0)},
                                                   {"height", real(1.0)},
                                                   {"kind", IntegerParameter(1)},
                                                   {"nan", real(nan)},
                                                   {"same", real(5.0)},
                                                   {"zero", real(-0.0)},
                                                   {"_id", StringParameter(std::string("a"))},
                                               });
    TreeDifference difference;
    difference.onDifference(left, right);

    ASSERT_EQ(difference.reports().size(), 1u);
    EXPECT_EQ(difference.reports()[0].changedParameters,
              (Names{"Width", "_id", "area", "depth", "height", "kind", "nan"}));
}

TEST(TreeDifferenceTest, OneSidedReportsListNoChangedParameters) {
    TreeDifference difference;
    difference.onLeftOnly(entry("/Zone:z1", {{"Area", real(1.0)}}));
    difference.onRightOnly(entry("/Zone:z2", {{"Area", real(1.0)}}));

    ASSERT_EQ(difference.reports().size(), 2u);
    EXPECT_EQ(difference.reports()[0].changedParameters, Names{});
    EXPECT_EQ(difference.reports()[1].changedParameters, Names{});
}

// The difference owns what its reports point into: the trees compareTrees
// compared (here a temporary commit), and copies of entries handed by hand
// (here temporaries); a copy made before the original goes stays valid too.
TEST(TreeDifferenceTest, ReportsStayValidAfterTheComparedTreesAndHandedEntriesAreGone) {
    TreeDifference difference;
    {
        ModelEditor editor{ModelTree()};
        editor.setParameter(ObjectPath("Zone:z1"), "Area", real(1.0));
        compareTrees(ModelTree(), editor.commit(), difference);
    }
    difference.onRightOnly(ModelEntry(ObjectPath("Roof:r1"), {}));
    difference.onDifference(ModelEntry(ObjectPath("Wall:w1"), {{"Area", real(1.0)}}),
                            ModelEntry(ObjectPath("Wall:w1"), {{"Area", real(2.0)}}));
    auto original = std::make_unique<TreeDifference>(difference);
    const TreeDifference moved(std::move(difference));
    const TreeDifference copy(*original);
    original.reset();

    const std::vector<std::string> expected{"RightOnly /Zone:z1", "RightOnly /Roof:r1", "Difference /Wall:w1"};
    EXPECT_EQ(describe(copy), expected);
    EXPECT_EQ(describe(moved), expected);
    EXPECT_EQ(copy.reports().back().changedParameters, Names{"Area"});
}

// Asked again, with or without new reports in between, reports() gives each
// report exactly once.
TEST(TreeDifferenceTest, ReportsAskedAgainListEachReportOnce) {
    TreeDifference difference;
    difference.onLeftOnly(entry("Zone:z1"));
    EXPECT_EQ(describe(difference), (std::vector<std::string>{"LeftOnly /Zone:z1"}));
    EXPECT_EQ(describe(difference), (std::vector<std::string>{"LeftOnly /Zone:z1"}));
    difference.onRightOnly(entry("Zone:z2"));
    EXPECT_EQ(describe(difference), (std::vector<std::string>{"LeftOnly /Zone:z1", "RightOnly /Zone:z2"}));
}

// Threads asking one difference for its reports at once all get the same,
// complete list, built once.
TEST(TreeDifferenceTest, ThreadsAskingForTheReportsAtOnceGetTheSameList) {
    for (int round = 0; round < 20; ++round) {
        TreeDifference difference;
        for (int i = 0; i < 200; ++i) {
            difference.onRightOnly(ModelEntry(ObjectPath("Zone:z" + std::to_string(i)), {}));
        }
        std::vector<const std::vector<TreeDifference::Report>*> seen(4);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&, t] { seen[t] = &difference.reports(); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (const auto* reports : seen) {
            ASSERT_EQ(reports, seen.front());
        }
        ASSERT_EQ(seen.front()->size(), 200U);
        EXPECT_EQ(seen.front()->back().path.text(), "/Zone:z199");
    }
}

// Past the names found by a scan, the names of the changed parameters are
// found by a hash index: the same names, in name order, every time.
TEST(TreeDifferenceTest, ManyDistinctChangedNamesAreNamedLikeFew) {
    TreeDifference difference;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 40; ++i) {
            const std::string name = "p" + std::to_string(100 + i);
            difference.onDifference(ModelEntry(ObjectPath("Zone:z1"), {{name, real(1.0)}, {"q", real(1.0)}}),
                                    ModelEntry(ObjectPath("Zone:z1"), {{name, real(2.0)}, {"q", real(1.0)}}));
        }
    }
    const auto& reports = difference.reports();
    ASSERT_EQ(reports.size(), 80U);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].changedParameters, Names{"p" + std::to_string(100 + i % 40)});
    }
}

// With as many names as a scan finds, a name met again in a later record
// keeps the id it was given first: the change finds both objects by it.
TEST(TreeDifferenceTest, WithSixteenChangedNamesANameMetAgainKeepsItsId) {
    const auto [left, right] = testing_support::sixteenChangedNamesThenOneAgain();
    TreeDifference difference;
    compareTrees(left, right, difference);
    const std::shared_ptr<const TreeDifference::ChangeRecord> record = difference.record();
    ASSERT_EQ(record->size(), 2U);
    EXPECT_EQ(record->changedNames().size(), 16U);
    const TreeDifference::Record& wall = record->records()[1];
    ASSERT_EQ(wall.right->path().text(), "/Zone:z1/Wall:w1");
    ASSERT_EQ(wall.changedCount, 1U);
    EXPECT_EQ(record->changedNameId(wall, 0), record->changedNameId("p03"));
    EXPECT_TRUE(record->changes(wall, record->changedNameId("p03")));

    const ModelChangeAdapter change(difference);
    const std::vector<ParameterPath>& changed = change.changedParameters("Wall", "p03");
    ASSERT_EQ(changed.size(), 1U);
    EXPECT_EQ(changed[0].getObjectPath().text(), "/Zone:z1/Wall:w1");
}

// The reports of recordAll's tests: two differences that hold three of them each.
void recordFirstHalf(TreeDifference& difference) {
    difference.onDifference(entry("/Zone:z1", {{"Area", real(1.0)}}), entry("/Zone:z1", {{"Area", real(2.0)}}));
    difference.onRightOnly(entry("/Zone:z1/Wall:w1"));
    difference.onDifference(entry("/Zone:z2", {{"Height", real(1.0)}}), entry("/Zone:z2", {{"Height", real(3.0)}}));
}

void recordSecondHalf(TreeDifference& difference) {
    difference.onDifference(ModelEntry(ObjectPath("/Roof:r1"), {{"Area", real(1.0)}, {"Tilt", real(1.0)}}),
                            ModelEntry(ObjectPath("/Roof:r1"), {{"Area", real(5.0)}, {"Tilt", real(2.0)}}));
    difference.onLeftOnly(ModelEntry(ObjectPath("/Zone:z2/Wall:w2"), {}));
    difference.onDifference(ModelEntry(ObjectPath("/Zone:z3"), {{"Height", real(1.0)}}),
                            ModelEntry(ObjectPath("/Zone:z3"), {{"Height", real(2.0)}}));
}

// Types and changed names new to the whole difference get their ids in the
// order of their first report, as when every report is recorded in one
// difference; what the appended difference held outlives it.
TEST(TreeDifferenceTest, RecordingAllOfAnotherDifferenceGivesTheIdsOfRecordingItsReportsHere) {
    TreeDifference whole;
    recordFirstHalf(whole);
    recordSecondHalf(whole);
    TreeDifference appended;
    recordFirstHalf(appended);
    {
        TreeDifference part;
        recordSecondHalf(part);
        appended.recordAll(part);
    }
    EXPECT_EQ(describe(appended), describe(whole));
    const auto expected = whole.record();
    const auto actual = appended.record();
    EXPECT_EQ(actual->types(), (Names{"Zone", "Wall", "Roof"}));
    EXPECT_EQ(actual->types(), expected->types());
    EXPECT_EQ(actual->changedNames(), (Names{"Area", "Height", "Tilt"}));
    ASSERT_EQ(actual->size(), 6U);
    for (std::size_t i = 0; i < actual->size(); ++i) {
        SCOPED_TRACE(i);
        const TreeDifference::Record& want = expected->records()[i];
        const TreeDifference::Record& got = actual->records()[i];
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.type, want.type);
        EXPECT_EQ(got.firstChanged, want.firstChanged);
        ASSERT_EQ(got.changedCount, want.changedCount);
        for (std::size_t k = 0; k < got.changedCount; ++k) {
            EXPECT_EQ(actual->changedNameId(got, k), expected->changedNameId(want, k));
        }
    }
}

TEST(TreeDifferenceTest, RecordingAllOfAnEmptyDifferenceChangesNothing) {
    TreeDifference difference;
    recordFirstHalf(difference);
    const auto before = difference.record();
    difference.recordAll(TreeDifference());
    EXPECT_EQ(difference.record(), before);
}

// The record handed out before stays as it was: the appended one is a copy.
TEST(TreeDifferenceTest, RecordingAllOfItselfRepeatsItsReports) {
    TreeDifference difference;
    recordFirstHalf(difference);
    const auto before = difference.record();
    difference.recordAll(difference);
    EXPECT_EQ(describe(difference),
              (std::vector<std::string>{"Difference /Zone:z1", "RightOnly /Zone:z1/Wall:w1", "Difference /Zone:z2",
                                        "Difference /Zone:z1", "RightOnly /Zone:z1/Wall:w1", "Difference /Zone:z2"}));
    EXPECT_EQ(before->size(), 3U);
    EXPECT_EQ(difference.record()->changedNames(), (Names{"Area", "Height"}));
}

} // namespace
