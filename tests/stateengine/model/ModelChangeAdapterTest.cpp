/*
 * Checks how a ModelChangeAdapter turns the reports in a TreeDifference into answers by object
 * type. Reports come from compareTrees on two edited states or from direct calls: onRightOnly
 * surfaces in firstKindObjects, onDifference in changedObjects and changedParameters, and
 * onLeftOnly in thirdKindObjects. Helpers turn the answers into texts so that expected values read
 * as paths. Later tests cover lifetime: a difference and its adapters share one record, the
 * references an adapter hands out keep naming the same object, and copies, moves and concurrent
 * threads see equal answers.
 */
#include "model/ModelChangeAdapter.h"
#include "model/CompareTrees.h"
#include "model/ModelEditor.h"
#include "model/ModelEntry.h"
#include "model/ObjectPath.h"
#include "model/ParameterPath.h"
#include "model/ParameterValue.h"
#include "model/TreeDifference.h"

#include "support/EditedBuilding.h"
#include "support/Shorthands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using testing_support::editedBuilding;
using testing_support::path;
using testing_support::real;

using ::testing::UnorderedElementsAre;
using Texts = std::vector<std::string>;

// A difference keeps pointers to the entries it is handed, as a comparison
// hands it the entries of trees that outlive it: each entry made here lives
// until the test program ends.
const ModelEntry& entry(const std::string& text, ModelEntry::Parameters parameters = {}) {
    // A deque does not move its elements when it grows at the end, so references handed out
    // earlier stay valid; a growing vector would leave the differences with dangling pointers.
    static std::deque<ModelEntry> entries;
    return entries.emplace_back(ObjectPath(text), std::move(parameters));
}

// The text forms of a set of objects, sorted, since the set has no order.
Texts texts(const std::unordered_set<ObjectPath>& objects) {
    Texts result;
    for (const ObjectPath& object : objects) {
        result.push_back(object.text());
    }
    std::sort(result.begin(), result.end());
    return result;
}

// "object path text/name" per parameter, in the given order.
Texts texts(const std::vector<ParameterPath>& parameters) {
    Texts result;
    for (const ParameterPath& parameter : parameters) {
        result.push_back(parameter.getObjectPath().text() + "/" + parameter.getName());
    }
    return result;
}

// Left: z1 (Area 1), z2, z3 with wall w1 (Height 1), roof r1.
// Right: z1 Area 2 and Depth added, z2 removed, z4 added with a wall,
// w1 Height 3, r1 unchanged.
TEST(ModelChangeAdapterTest, IndexesTheComparisonOfTwoEditedStates) {
    const ModelTree left = ModelEditor(ModelTree())
                               .setParameter(path("/Zone:z1"), "Area", real(1.0))
                               .addObject(path("/Zone:z2"))
                               .setParameter(path("/Zone:z3/Wall:w1"), "Height", real(1.0))
                               .addObject(path("/Roof:r1"))
                               .commit();
    // Starting from left makes these edits the only differences: z3 is not reported as changed,
    // just its wall.
    const ModelTree right = ModelEditor(left)
                                .setParameter(path("/Zone:z1"), "Area", real(2.0))
                                .setParameter(path("/Zone:z1"), "Depth", real(1.0))
                                .removeObject(path("/Zone:z2"))
                                .addObject(path("/Zone:z4/Wall:w4"))
                                .setParameter(path("/Zone:z3/Wall:w1"), "Height", real(3.0))
                                .commit();
    TreeDifference difference;
    // The order of the arguments sets the direction: z4, found only on the right, becomes
    // firstKind, and z2, found only on the left, thirdKind.
    compareTrees(left, right, difference);
    const ModelChangeAdapter change(difference);

    EXPECT_FALSE(change.empty());
    // Adding /Zone:z4/Wall:w4 also created its missing parent z4, so one edit gives two reports,
    // one under each type.
    EXPECT_EQ(texts(change.firstKindObjects("Zone")), (Texts{"/Zone:z4"}));
    EXPECT_EQ(texts(change.firstKindObjects("Wall")), (Texts{"/Zone:z4/Wall:w4"}));
    EXPECT_EQ(texts(change.changedObjects("Zone")), (Texts{"/Zone:z1"}));
    EXPECT_EQ(texts(change.changedObjects("Wall")), (Texts{"/Zone:z3/Wall:w1"}));
    EXPECT_EQ(texts(change.thirdKindObjects("Zone")), (Texts{"/Zone:z2"}));
    EXPECT_EQ(texts(change.thirdKindObjects("Wall")), Texts{});
    // Depth exists only on the right and still counts as changed. The matcher ignores order, so
    // the test does not depend on how the comparison walks the trees.
    EXPECT_THAT(texts(change.changedParameters()),
                UnorderedElementsAre("/Zone:z1/Area", "/Zone:z1/Depth", "/Zone:z3/Wall:w1/Height"));
    EXPECT_EQ(texts(change.changedParameters("Wall", "Height")), (Texts{"/Zone:z3/Wall:w1/Height"}));
    EXPECT_TRUE(change.emptyFor({"Roof"}));
}

// Entries are reported directly here, so an object can be reported while its parent is not:
// /Zone:z1/Wall:w1 is found under Wall, and z1 does not turn up under Zone.
TEST(ModelChangeAdapterTest, SortsReportsByKindUnderTheTypeOfTheLastSegment) {
    TreeDifference difference;
    difference.onRightOnly(entry("/Zone:z1/Wall:w1"));
    difference.onRightOnly(entry("/Zone:z2"));
    difference.onDifference(entry("/Zone:z3/Wall:w3"), entry("/Zone:z3/Wall:w3", {{"Area", real(1.0)}}));
    difference.onLeftOnly(entry("/Zone:z4/Wall:w4"));
    difference.onLeftOnly(entry("/Zone:z5/Wall:w5"));
    const ModelChangeAdapter change(difference);

    EXPECT_EQ(texts(change.firstKindObjects("Wall")), (Texts{"/Zone:z1/Wall:w1"}));
    EXPECT_EQ(texts(change.firstKindObjects("Zone")), (Texts{"/Zone:z2"}));
    EXPECT_EQ(texts(change.changedObjects("Wall")), (Texts{"/Zone:z3/Wall:w3"}));
    EXPECT_EQ(texts(change.changedObjects("Zone")), Texts{});
    EXPECT_EQ(texts(change.thirdKindObjects("Wall")), (Texts{"/Zone:z4/Wall:w4", "/Zone:z5/Wall:w5"}));
    EXPECT_EQ(texts(change.thirdKindObjects("Zone")), Texts{});
}

TEST(ModelChangeAdapterTest, ChangedParametersFollowReportOrderAndNameOrderWithinAnObject) {
    TreeDifference difference;
    // Within z2, b is given before a but listed after it; z2 still comes before z1 because it was
    // reported first.
    difference.onDifference(entry("/Zone:z2", {{"b", real(1.0)}, {"a", real(1.0)}}),
                            entry("/Zone:z2", {{"b", real(2.0)}, {"a", real(2.0)}}));
    // A parameter held on one side only counts as changed: here a is lost, in the next report c is
    // gained.
    difference.onDifference(entry("/Zone:z1/Wall:w1", {{"a", real(1.0)}}), entry("/Zone:z1/Wall:w1"));
    difference.onDifference(entry("/Zone:z1"), entry("/Zone:z1", {{"c", real(1.0)}}));
    const ModelChangeAdapter change(difference);

    EXPECT_EQ(texts(change.changedParameters()),
              (Texts{"/Zone:z2/a", "/Zone:z2/b", "/Zone:z1/Wall:w1/a", "/Zone:z1/c"}));
}

TEST(ModelChangeAdapterTest, ChangedParametersByTypeAndNameSelectOnBoth) {
    TreeDifference difference;
    // With no parameters on the right, each one on the left is a change: z2 contributes a and b,
    // w1 and z1 one a each.
    difference.onDifference(entry("/Zone:z2", {{"a", real(1.0)}, {"b", real(1.0)}}), entry("/Zone:z2"));
    difference.onDifference(entry("/Zone:z1/Wall:w1", {{"a", real(1.0)}}), entry("/Zone:z1/Wall:w1"));
    difference.onDifference(entry("/Zone:z1", {{"a", real(1.0)}}), entry("/Zone:z1"));
    const ModelChangeAdapter change(difference);

    struct Case {
        std::string type;
        std::string name;
        Texts expected;
    };
    // Three objects changed a parameter named a, yet Zone with a gives just z2 and z1, in report
    // order, since w1 is a Wall. In the last three cases either the name or the type has no match,
    // which gives an empty list.
    const std::vector<Case> cases = {
        {"Zone", "a", {"/Zone:z2/a", "/Zone:z1/a"}},
        {"Zone", "b", {"/Zone:z2/b"}},
        {"Wall", "a", {"/Zone:z1/Wall:w1/a"}},
        {"Wall", "b", {}},
        {"Zone", "c", {}},
        {"Roof", "a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + c.name);
        EXPECT_EQ(texts(change.changedParameters(c.type, c.name)), c.expected);
    }
}

// An object present on one side only is reported as a whole, so its parameters appear neither in
// the full list nor in the lookup by type and name. Code that needs every change must also read
// firstKindObjects and thirdKindObjects.
TEST(ModelChangeAdapterTest, ParametersOfAddedOrRemovedObjectsAreNotListed) {
    TreeDifference difference;
    difference.onRightOnly(entry("/Zone:z1", {{"a", real(1.0)}}));
    difference.onLeftOnly(entry("/Zone:z2", {{"a", real(1.0)}}));
    const ModelChangeAdapter change(difference);

    EXPECT_EQ(texts(change.changedParameters()), Texts{});
    EXPECT_EQ(texts(change.changedParameters("Zone", "a")), Texts{});
}

TEST(ModelChangeAdapterTest, EmptyForAnswersWhetherAnyReportHasOneOfTheTypes) {
    TreeDifference difference;
    difference.onRightOnly(entry("/Zone:z1/Wall:w1"));
    difference.onDifference(entry("/Roof:r1"), entry("/Roof:r1", {{"a", real(1.0)}}));
    difference.onLeftOnly(entry("/Door:d1"));
    const ModelChangeAdapter change(difference);

    struct Case {
        std::set<std::string> types;
        bool expected;
    };
    // No types at all gives true. Zone gives true although z1 is part of a reported path, because
    // only the wall itself was reported. Window with Wall gives false, since one matching type is
    // enough.
    const std::vector<Case> cases = {
        {{}, true},        {{"Zone"}, true},  {{"Window", "Zone"}, true},  {{"Wall"}, false},
        {{"Roof"}, false}, {{"Door"}, false}, {{"Window", "Wall"}, false},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& type : c.types) {
            label += type + " ";
        }
        SCOPED_TRACE("types { " + label + "}");
        EXPECT_EQ(change.emptyFor(c.types), c.expected);
    }
}

// Each kind of report is tried alone, since any one of them must make the adapter non-empty.
TEST(ModelChangeAdapterTest, EmptyOnlyWithoutAnyReport) {
    EXPECT_TRUE(ModelChangeAdapter(TreeDifference()).empty());

    TreeDifference added;
    added.onRightOnly(entry("/Zone:z1"));
    EXPECT_FALSE(ModelChangeAdapter(added).empty());

    TreeDifference changed;
    changed.onDifference(entry("/Zone:z1"), entry("/Zone:z1", {{"a", real(1.0)}}));
    EXPECT_FALSE(ModelChangeAdapter(changed).empty());

    TreeDifference removed;
    removed.onLeftOnly(entry("/Zone:z1"));
    EXPECT_FALSE(ModelChangeAdapter(removed).empty());
}

TEST(ModelChangeAdapterTest, UnknownTypeGivesOneLastingEmptySet) {
    TreeDifference difference;
    difference.onRightOnly(entry("/Zone:z1"));
    difference.onDifference(entry("/Zone:z2"), entry("/Zone:z2", {{"a", real(1.0)}}));
    difference.onLeftOnly(entry("/Zone:z3"));
    const ModelChangeAdapter change(difference);

    const auto& added = change.firstKindObjects("Roof");
    const auto& changed = change.changedObjects("Roof");
    const auto& removed = change.thirdKindObjects("Roof");
    const auto& parametersOfType = change.changedParameters("Roof", "a");
    // This misses in another way than Roof does: Zone was reported with a changed parameter, but
    // the name b was not among its changes.
    const auto& parametersOfName = change.changedParameters("Zone", "b");
    // Lookups that find something run between the two rounds of misses, to show that they neither
    // move nor fill the empty answers already handed out.
    change.firstKindObjects("Zone");
    change.changedParameters("Zone", "a");

    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(parametersOfType.empty());
    EXPECT_TRUE(parametersOfName.empty());
    EXPECT_EQ(&change.firstKindObjects("Roof"), &added);
    EXPECT_EQ(&change.changedObjects("Roof"), &changed);
    EXPECT_EQ(&change.thirdKindObjects("Roof"), &removed);
    EXPECT_EQ(&change.changedParameters("Roof", "a"), &parametersOfType);
    EXPECT_EQ(&change.changedParameters("Zone", "b"), &parametersOfName);
}

// Every answer of one change, as texts.
Texts answersOf(const ModelChangeAdapter& change) {
    // The answers are joined in a fixed order: added, changed, removed, all parameters, then the
    // Area parameters of zones. Two results can therefore be compared as plain vectors.
    Texts answers = texts(change.firstKindObjects("Zone"));
    for (const Texts& more : {texts(change.changedObjects("Zone")), texts(change.thirdKindObjects("Zone")),
                              texts(change.changedParameters()), texts(change.changedParameters("Zone", "Area"))}) {
        answers.insert(answers.end(), more.begin(), more.end());
    }
    return answers;
}

// z2 is added, z1 changed and z3 removed; /Zone:z1/Area stands twice because both parameter
// queries return it.
const Texts editedBuildingAnswers{"/Zone:z2", "/Zone:z1", "/Zone:z3", "/Zone:z1/Area", "/Zone:z1/Area"};

// The adapter outlives the difference and the compared states; copies and
// moves made after the original answered (a vector of adapters growing)
// answer on their own once the original is gone.
// The comparison writes one change record: the difference, its copies, the
// adapters made from either and their copies read that one value in place.
// Recording into a difference whose record is shared leaves the shared one
// as it was.
TEST(ModelChangeAdapterTest, ADifferenceItsCopiesAndTheirAdaptersShareOneRecord) {
    const ModelTree before = ModelEditor(ModelTree()).addObject(path("/Zone:z1")).commit();
    const ModelTree after = ModelEditor(before).addObject(path("/Zone:z2")).commit();
    TreeDifference difference;
    compareTrees(before, after, difference);
    const TreeDifference copy(difference);
    const ModelChangeAdapter adapter(difference);
    const ModelChangeAdapter adapterCopy(adapter);
    const ModelChangeAdapter adapterOfCopy(copy);

    // This raw pointer stays valid after difference switches to another record below, since copy
    // and the adapters still hold this one.
    const TreeDifference::ChangeRecord* record = difference.record().get();
    EXPECT_EQ(copy.record().get(), record);
    EXPECT_EQ(&adapter.record(), record);
    EXPECT_EQ(&adapterCopy.record(), record);
    EXPECT_EQ(&adapterOfCopy.record(), record);

    difference.onRightOnly(entry("/Zone:z3"));
    EXPECT_NE(difference.record().get(), record);
    // The new record carries over the report of z2 and adds z3, which makes 2; the shared one
    // still has z2 alone.
    EXPECT_EQ(difference.record()->size(), 2u);
    EXPECT_EQ(record->size(), 1u);
    EXPECT_EQ(adapter.size(), 1u);
    EXPECT_THAT(texts(adapter.firstKindObjects("Zone")), UnorderedElementsAre("/Zone:z2"));
}

TEST(ModelChangeAdapterTest, CopiesAndMovesAnswerAfterTheOriginalTheDifferenceAndTheStatesAreGone) {
    auto original = std::make_unique<ModelChangeAdapter>(editedBuilding());
    EXPECT_EQ(answersOf(*original), editedBuildingAnswers);
    std::vector<ModelChangeAdapter> adapters;
    // No capacity is reserved, so growing to nine elements relocates earlier adapters, which are
    // asked again after the loop.
    for (int i = 0; i < 9; ++i) {
        adapters.push_back(*original);
        EXPECT_EQ(answersOf(adapters.back()), editedBuildingAnswers);
    }
    // The moved-from adapter is destroyed before the next question, so no answer may lead back
    // into it.
    const ModelChangeAdapter moved(std::move(*original));
    original.reset();
    EXPECT_EQ(answersOf(moved), editedBuildingAnswers);
    for (const ModelChangeAdapter& adapter : adapters) {
        EXPECT_EQ(answersOf(adapter), editedBuildingAnswers);
    }
}

// Threads asking one adapter at once all get the same answers, each built once.
TEST(ModelChangeAdapterTest, ThreadsAskingAtOnceGetTheSameAnswers) {
    // A new adapter per round makes these threads the first to ask it, and repeating gives their
    // first questions more chances to overlap.
    for (int round = 0; round < 20; ++round) {
        const ModelChangeAdapter change(editedBuilding());
        std::vector<Texts> seen(4);
        std::vector<const std::unordered_set<ObjectPath>*> sets(seen.size());
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            // t is captured by value because the loop goes on changing it. The rest is captured by
            // reference, which holds because the threads are joined before these locals end. Each
            // thread writes only to its own slot t, so the vectors need no lock.
            threads.emplace_back([&, t] {
                EXPECT_FALSE(change.emptyFor({"Zone"}));
                sets[t] = &change.changedObjects("Zone");
                seen[t] = answersOf(change);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (std::size_t t = 0; t < seen.size(); ++t) {
            EXPECT_EQ(seen[t], editedBuildingAnswers);
            // Equal addresses mean that the threads all got one and the same set, not equal sets
            // built by each.
            EXPECT_EQ(sets[t], sets.front());
        }
    }
}

} // namespace
