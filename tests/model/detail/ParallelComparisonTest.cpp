// compareTreesInParallel against compareTrees, record for record, in arenas
// of 1, 2 and 4 threads, with the limits of a pass and with limits that make
// tasks on the smallest trees: random histories over names that share long
// prefixes and differ late (bytes of 0x80 and more among them), a chain of
// 1000 levels, wide groups, a parent of many types, and trees that share
// nothing. Also: one edit makes no task, a wide change does, and an
// exception in a task reaches the caller.

#include "model/detail/ParallelComparison.h"

#include "callback/Callback.h"

#include "support/DeepChain.h"
#include "support/NamesDifferingLate.h"
#include "support/RandomEdits.h"
#include "support/RandomValues.h"
#include "support/Segments.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::EditChoices;
using testing_support::joinedNames;
using testing_support::lateDifferingNames;
using testing_support::pathOf;
using testing_support::randomSegments;
using testing_support::Rng;
using testing_support::sharedPrefix;
using vadrel::detail::compareTreesInParallel;
using vadrel::detail::ParallelComparisonLimits;

using Record = TreeDifference::Record;

// Limits that split small trees: one item per thread is enough for tasks
// (or 64, so that the calling thread goes on splitting and walking parts),
// a group's walk leaves the rest to parts after one object (or three), and
// an arena of one thread makes its tasks too.
const std::vector<ParallelComparisonLimits> kEager{{1, 1, false}, {1, 3, false}, {64, 1, false}};

struct Case {
    std::string name;
    ModelTree left;
    ModelTree right;
};

// ---- Trees ---------------------------------------------------------------

const std::vector<std::string> kTypes = joinedNames({"A", "b"}, {sharedPrefix(30) + "1", sharedPrefix(30) + "\x80"});
const std::vector<std::string> kNames = joinedNames({"x", ""}, lateDifferingNames());
const EditChoices kChoices{{"p", "q", sharedPrefix(20) + "\xC3\xA9"}, [](Rng& rng) {
                               return randomSegments(rng, 1 + testing_support::below(rng, 4), kTypes, kNames);
                           }};

// Every object of tree again, in a tree that shares nothing with it.
ModelTree rebuilt(const ModelTree& tree) {
    ModelEditor editor{ModelTree()};
    for (const auto& [segments, entry] : testing_support::objectsOf(tree)) {
        const ObjectPath path = pathOf(segments);
        editor.addObject(path);
        for (const auto& [name, value] : entry->parameters()) {
            editor.setParameter(path, name, value);
        }
    }
    return editor.commit();
}

ObjectPath numbered(const ObjectPath& parent, const std::string& type, std::size_t number) {
    ObjectPath path = parent;
    path.append(type, sharedPrefix(24) + std::to_string(number) + (number % 3 == 0 ? "\x80" : ""));
    return path;
}

// One parent of count objects; with edited, every tenth changed, every 37th
// removed, every 50th given a child, and count / 20 objects added.
ModelTree wideGroup(std::size_t count, bool edited) {
    const ObjectPath site("/Site:s");
    ModelEditor editor{ModelTree()};
    for (std::size_t i = 0; i < count; ++i) {
        editor.setParameter(numbered(site, "Room", i), "p", RealParameter(static_cast<double>(i)));
    }
    ModelTree base = editor.commit();
    if (!edited) {
        return base;
    }
    ModelEditor edit(base);
    for (std::size_t i = 0; i < count; ++i) {
        const ObjectPath room = numbered(site, "Room", i);
        if (i % 37 == 0) {
            edit.removeObject(room);
        } else if (i % 10 == 0) {
            edit.setParameter(room, "p", RealParameter(-1.0));
        } else if (i % 50 == 0) {
            edit.addObject(numbered(room, "Wall", i));
        }
    }
    for (std::size_t i = count; i < count + count / 20; ++i) {
        edit.addObject(numbered(site, "Room", i));
    }
    return edit.commit();
}

// zones of walls walls, every zone's walls changed where wall % every == zone % every.
ModelTree building(std::size_t zones, std::size_t walls, std::size_t every, double area) {
    ModelEditor editor{ModelTree()};
    for (std::size_t z = 0; z < zones; ++z) {
        const ObjectPath zone = numbered(ObjectPath(), "Zone", z);
        for (std::size_t w = 0; w < walls; ++w) {
            const bool changed = w % every == z % every;
            editor.setParameter(numbered(zone, "Wall", w), "Area", RealParameter(changed ? area : 1.0));
        }
    }
    return editor.commit();
}

// One parent holding types types of three objects each; with edited, a
// third of the types changed in one object, every seventh type removed
// whole and ten types added.
ModelTree manyTypes(std::size_t types, bool edited) {
    const ObjectPath site("/Site:s");
    ModelEditor editor{ModelTree()};
    for (std::size_t t = 0; t < types + (edited ? 10 : 0); ++t) {
        const std::string type = sharedPrefix(18) + std::to_string(t);
        for (std::size_t o = 0; o < 3; ++o) {
            if (edited && t % 7 == 0 && t < types) {
                continue;
            }
            const double value = edited && t % 3 == 0 && o == 1 ? 2.0 : 1.0;
            editor.setParameter(numbered(site, type, o), "p", RealParameter(value));
        }
    }
    return editor.commit();
}

ObjectPath prefixOf(const ObjectPath& path, std::size_t size) {
    ObjectPath prefix;
    for (std::size_t i = 0; i < size; ++i) {
        prefix.append(path.type(i), path.name(i));
    }
    return prefix;
}

// A chain 1000 levels deep; then the object at level 700 changed, 30
// objects added at level 500 and the levels from 800 down removed.
std::pair<ModelTree, ModelTree> deepChainAndEdit() {
    auto [chain, deepest] = testing_support::deepChain(1000);
    ModelEditor editor(chain);
    editor.setParameter(prefixOf(deepest, 700), "p", RealParameter(1.0));
    for (std::size_t k = 0; k < 30; ++k) {
        editor.addObject(numbered(prefixOf(deepest, 500), "Branch", k));
    }
    editor.removeObject(prefixOf(deepest, 800));
    return {std::move(chain), editor.commit()};
}

std::vector<Case> randomCases() {
    Rng rng(20240611);
    std::vector<Case> cases;
    for (int history = 0; history < 6; ++history) {
        const ModelTree first = testing_support::randomState(rng, 40, kChoices);
        const ModelTree next = testing_support::nextState(rng, first, kChoices);
        const ModelTree large = testing_support::largeEdit(rng, next, kChoices);
        const std::string name = "history " + std::to_string(history);
        cases.push_back({name + ", one step", first, next});
        cases.push_back({name + ", a large edit", next, large});
        cases.push_back({name + ", a large edit backwards", large, first});
        cases.push_back({name + ", from nothing", ModelTree(), large});
        cases.push_back({name + ", rebuilt", large, rebuilt(next)});
    }
    return cases;
}

std::vector<Case> allCases() {
    std::vector<Case> cases = randomCases();
    const ModelTree wide = wideGroup(10000, false);
    const ModelTree wideEdited = wideGroup(10000, true);
    cases.push_back({"a wide group edited", wide, wideEdited});
    cases.push_back({"a wide group edited backwards", wideEdited, wide});
    cases.push_back({"a wide group rebuilt", wide, rebuilt(wide)});
    cases.push_back({"a wide group emptied", wide, ModelTree()});
    const ModelTree zones = building(60, 40, 5, 1.0);
    cases.push_back({"a building edited", zones, building(60, 40, 5, 2.0)});
    cases.push_back({"many types edited", manyTypes(200, false), manyTypes(200, true)});
    auto [chain, chainEdited] = deepChainAndEdit();
    cases.push_back({"a deep chain edited", chain, chainEdited});
    cases.push_back({"a deep chain edited backwards", chainEdited, chain});
    return cases;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = allCases();
    return all;
}

// ---- Checks ----------------------------------------------------------------

std::string kindName(TreeDifference::Kind kind) {
    const char* const names[] = {"LeftOnly", "RightOnly", "Difference"};
    return names[static_cast<int>(kind)];
}

std::string describe(const TreeDifference::ChangeRecord& record, std::size_t i) {
    const Record& at = record.records()[i];
    std::string text = "record " + std::to_string(i) + " of " + std::to_string(record.size()) + ": " +
                       kindName(at.kind) + " " + at.reported().path().text() + " type " + std::to_string(at.type);
    for (std::size_t k = 0; k < at.changedCount; ++k) {
        text += " " + std::to_string(record.changedNameId(at, k));
    }
    return text;
}

bool sameRecord(const TreeDifference::ChangeRecord& left, std::size_t i, const TreeDifference::ChangeRecord& right) {
    const Record& a = left.records()[i];
    const Record& b = right.records()[i];
    if (a.kind != b.kind || a.type != b.type || a.left != b.left || a.right != b.right ||
        a.firstChanged != b.firstChanged || a.changedCount != b.changedCount) {
        return false;
    }
    for (std::size_t k = 0; k < a.changedCount; ++k) {
        if (left.changedNameId(a, k) != right.changedNameId(b, k)) {
            return false;
        }
    }
    return true;
}

// Returns where actual's record differs from expected's, or "".
std::string recordFault(const TreeDifference& expected, const TreeDifference& actual) {
    const auto want = expected.record();
    const auto got = actual.record();
    if (got->types() != want->types()) {
        return "the types differ";
    }
    if (got->changedNames() != want->changedNames()) {
        return "the changed names differ";
    }
    for (std::size_t i = 0; i < std::min(want->size(), got->size()); ++i) {
        if (!sameRecord(*want, i, *got)) {
            return "expected " + describe(*want, i) + "\n  got " + describe(*got, i);
        }
    }
    if (got->size() != want->size()) {
        return std::to_string(want->size()) + " records expected, " + std::to_string(got->size()) + " made";
    }
    return "";
}

bool sameReports(const TreeDifference& expected, const TreeDifference& actual) {
    const auto& want = expected.reports();
    const auto& got = actual.reports();
    return std::equal(want.begin(), want.end(), got.begin(), got.end(), [](const auto& a, const auto& b) {
        return a.kind == b.kind && a.path == b.path && a.changedParameters == b.changedParameters;
    });
}

long holders(const ModelTree& tree) { return tree.childrenHandle().use_count(); }

// Compares the case both ways and checks that the parallel comparison
// recorded what the sequential one did and holds the trees as it does.
void expectSameAsSequential(const Case& given, int threads, const ParallelComparisonLimits& limits) {
    SCOPED_TRACE(given.name + ", " + std::to_string(threads) + " threads");
    const long leftBefore = holders(given.left);
    const long rightBefore = holders(given.right);
    TreeDifference expected;
    compareTrees(given.left, given.right, expected);
    const long leftHeld = holders(given.left) - leftBefore;
    const long rightHeld = holders(given.right) - rightBefore;
    TreeDifference actual;
    tbb::task_arena arena(threads);
    arena.execute([&] { compareTreesInParallel(given.left, given.right, actual, nullptr, limits); });
    EXPECT_EQ(recordFault(expected, actual), "");
    EXPECT_TRUE(sameReports(expected, actual));
    EXPECT_EQ(holders(given.left) - leftBefore, 2 * leftHeld);
    EXPECT_EQ(holders(given.right) - rightBefore, 2 * rightHeld);
}

// Returns how many tasks a comparison of left and right in an arena of four threads makes.
std::size_t tasksOf(const ModelTree& left, const ModelTree& right, const ParallelComparisonLimits& limits) {
    std::atomic<std::size_t> tasks{0};
    const std::function<void()> onTask = [&tasks] { tasks.fetch_add(1); };
    TreeDifference difference;
    tbb::task_arena arena(4);
    arena.execute([&] { compareTreesInParallel(left, right, difference, &onTask, limits); });
    TreeDifference sequential;
    compareTrees(left, right, sequential);
    EXPECT_EQ(recordFault(sequential, difference), "");
    return tasks.load();
}

TEST(ParallelComparisonTest, RecordsWhatTheSequentialComparisonRecordsWithThePassLimits) {
    for (const Case& given : cases()) {
        for (const int threads : {1, 2, 4}) {
            expectSameAsSequential(given, threads, ParallelComparisonLimits{});
        }
    }
}

TEST(ParallelComparisonTest, RecordsWhatTheSequentialComparisonRecordsWhenTasksSplitEverything) {
    for (const Case& given : cases()) {
        for (const int threads : {1, 2, 4}) {
            for (const ParallelComparisonLimits& limits : kEager) {
                expectSameAsSequential(given, threads, limits);
            }
        }
    }
}

TEST(ParallelComparisonTest, OneEditMakesNoTask) {
    const ModelTree wide = wideGroup(10000, false);
    const ModelTree oneRoom =
        ModelEditor(wide).setParameter(numbered(ObjectPath("/Site:s"), "Room", 77), "p", RealParameter(-1.0)).commit();
    EXPECT_EQ(tasksOf(wide, oneRoom, ParallelComparisonLimits{}), 0U);
    const auto [chain, deepest] = testing_support::deepChain(1000);
    const ModelTree deepEdit = ModelEditor(chain).setParameter(deepest, "p", RealParameter(1.0)).commit();
    EXPECT_EQ(tasksOf(chain, deepEdit, ParallelComparisonLimits{}), 0U);
}

TEST(ParallelComparisonTest, AChangeAcrossManySubtreesMakesTasks) {
    EXPECT_GT(tasksOf(building(60, 40, 5, 1.0), building(60, 40, 5, 2.0), ParallelComparisonLimits{}), 0U);
    EXPECT_GT(tasksOf(wideGroup(10000, false), wideGroup(10000, true), ParallelComparisonLimits{}), 0U);
}

// The third task fails; the difference keeps a prefix of the records and stays readable.
TEST(ParallelComparisonTest, AnExceptionInATaskReachesTheCaller) {
    const ModelTree left = wideGroup(10000, false);
    const ModelTree right = wideGroup(10000, true);
    std::atomic<int> tasks{0};
    const std::function<void()> failThird = [&tasks] {
        if (tasks.fetch_add(1) == 2) {
            throw std::bad_alloc();
        }
    };
    TreeDifference partial;
    tbb::task_arena arena(4);
    EXPECT_THROW(arena.execute([&] { compareTreesInParallel(left, right, partial, &failThird, kEager[0]); }),
                 std::bad_alloc);
    TreeDifference whole;
    compareTrees(left, right, whole);
    const auto made = partial.record();
    ASSERT_LT(made->size(), whole.record()->size());
    for (std::size_t i = 0; i < made->size(); ++i) {
        ASSERT_EQ(made->records()[i].right, whole.record()->records()[i].right) << i;
    }
    EXPECT_EQ(partial.reports().size(), made->size());
}

} // namespace
