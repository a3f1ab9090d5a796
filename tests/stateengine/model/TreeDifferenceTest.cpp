#include "model/TreeDifference.h"
#include "model/ModelEntry.h"
#include "model/ObjectPath.h"
#include "model/ParameterValue.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using Kind = TreeDifference::Kind;
using Names = std::vector<std::string>;

ParameterValue real(double value) { return RealParameter(value); }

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

} // namespace
