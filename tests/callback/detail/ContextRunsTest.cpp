// The delivery of ContextRuns: each distinct context once, in the order of
// std::set<Context>, however long the names and types are, how far they
// agree, and whatever bytes they hold (0x80 and more, NUL, none at all).

#include "callback/detail/ContextRuns.h"

#include "callback/Callback.h"
#include "support/CallRecorder.h"
#include "support/NamesDifferingLate.h"
#include "support/RandomEdits.h"
#include "support/RandomValues.h"
#include "support/Segments.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::Call;
using testing_support::contextOf;
using testing_support::namesDifferingAfter;
using testing_support::pathOf;
using testing_support::recordingCallback;
using testing_support::Rng;
using testing_support::Segments;
using testing_support::sharedPrefix;
using testing_support::Sink;
using vadrel::detail::ContextRuns;

using Contexts = std::vector<Context>;
using Paths = std::vector<Segments>;

// Delivers what runs holds and returns the contexts of the calls, checking
// that the count of delivered calls grew by as many.
Contexts delivery(ContextRuns& runs) {
    std::vector<Call> calls;
    Sink sink{"runs", &calls};
    const std::size_t before = runs.delivered();
    runs.deliver(recordingCallback(sink));
    EXPECT_EQ(runs.delivered() - before, calls.size());
    return contextsOf(calls);
}

// Adds the contexts of paths, first to last and then last to first, so
// that every context comes twice and meets the others in both orders.
Contexts deliveredTwice(const Paths& paths) {
    ContextRuns runs;
    for (const Segments& path : paths) {
        runs.add(pathOf(path));
    }
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
        runs.add(pathOf(*path));
    }
    return delivery(runs);
}

Contexts inSetOrder(const std::set<Context>& contexts) { return Contexts(contexts.begin(), contexts.end()); }

Contexts setOrderOf(const Paths& paths) {
    std::set<Context> contexts;
    for (const Segments& path : paths) {
        contexts.insert(contextOf(path));
    }
    return inSetOrder(contexts);
}

// Every parent of parents with every child of children: the first pair
// ranges over the parents, the second over the children.
Paths grid(const std::string& parentType, const std::vector<std::string>& parents, const std::string& childType,
           const std::vector<std::string>& children) {
    Paths paths;
    for (const std::string& child : children) {
        for (const std::string& parent : parents) {
            paths.push_back({{parentType, parent}, {childType, child}});
        }
    }
    return paths;
}

// Names that agree in their first shared bytes, each with a second pair
// that orders the other way, and the prefix alone with the greatest.
Paths laterPairTheOtherWay(std::size_t shared) {
    const std::string prefix = sharedPrefix(shared);
    return {
        {{"A", prefix + "1"}, {"B", "y"}},    {{"A", prefix + "2"}, {"B", "x"}}, {{"A", prefix + "\x80"}, {"B", "w"}},
        {{"A", prefix + "\x7f"}, {"B", "x"}}, {{"A", prefix}, {"B", "z"}},       {{"A", prefix + "1"}},
    };
}

// Six pairs that agree but for the last name, long names first, then
// short ones that tell the runs apart only in the fifth or sixth pair.
Paths manyPairs() {
    const std::string longName = sharedPrefix(20);
    Paths paths;
    for (const std::string last : {"a", "b", "\x80"}) {
        paths.push_back(
            {{"T1", longName}, {"T2", longName}, {"T3", longName}, {"T4", longName}, {"T5", longName}, {"T6", last}});
        paths.push_back({{"T1", "a"}, {"T2", "a"}, {"T3", "a"}, {"T4", "a"}, {"T5", last}, {"T6", "z"}});
        paths.push_back({{"T1", "a"}, {"T2", "a"}, {"T3", "a"}, {"T4", "a"}, {"T5", "b"}, {"T6", last}});
    }
    paths.push_back({{"T1", "a"}, {"T2", "a"}, {"T3", "a"}, {"T4", "a"}});
    paths.push_back({{"T1", "a"}, {"T2", "a"}, {"T3", "a"}, {"T4", "a"}, {"T5", "b"}});
    return paths;
}

// Three hundred types that agree in their first 30 bytes, so that their
// ranks pass what one byte holds; each context pairs one of them with C.
Paths manyTypesSharingAPrefix() {
    Paths paths;
    for (std::size_t i = 0; i < 300; ++i) {
        const std::string type = sharedPrefix(30) + std::to_string(1000 + (i * 7) % 300);
        paths.push_back({{type, "a"}, {"C", i % 2 == 0 ? "y" : "x"}});
        paths.push_back({{type, i % 3 == 0 ? "a" : "b"}});
    }
    return paths;
}

TEST(ContextRunsTest, StoreysWhoseNamesBeginAlikeDeliverEachStoreysWallsInTurn) {
    const Paths paths = grid("Storey", {"Level 11", "Level 1", "Level 10"}, "Wall", {"W-b", "W-a"});
    EXPECT_EQ(deliveredTwice(paths), (Contexts{
                                         {{"Storey", "Level 1"}, {"Wall", "W-a"}},
                                         {{"Storey", "Level 1"}, {"Wall", "W-b"}},
                                         {{"Storey", "Level 10"}, {"Wall", "W-a"}},
                                         {{"Storey", "Level 10"}, {"Wall", "W-b"}},
                                         {{"Storey", "Level 11"}, {"Wall", "W-a"}},
                                         {{"Storey", "Level 11"}, {"Wall", "W-b"}},
                                     }));
}

TEST(ContextRunsTest, BuildingsSharingSevenBytesDeliverEachBuildingsDoorsInTurn) {
    const Paths paths = grid("Building", {"aaaaaaa1", "aaaaaaa2"}, "Door", {"x", "y"});
    EXPECT_EQ(deliveredTwice(paths), (Contexts{
                                         {{"Building", "aaaaaaa1"}, {"Door", "x"}},
                                         {{"Building", "aaaaaaa1"}, {"Door", "y"}},
                                         {{"Building", "aaaaaaa2"}, {"Door", "x"}},
                                         {{"Building", "aaaaaaa2"}, {"Door", "y"}},
                                     }));
}

TEST(ContextRunsTest, DeliveryFollowsTheOrderOfContextSetsOverAdversarialNames) {
    const std::string nul(1, '\0');
    const std::string p7 = sharedPrefix(7);
    const std::string p31 = sharedPrefix(31);
    struct Case {
        std::string name;
        Paths paths;
    };
    const std::vector<Case> cases = {
        {"storeys Level 1, 10, 11", grid("Storey", {"Level 1", "Level 10", "Level 11"}, "Wall", {"W-a", "W-b"})},
        {"buildings aaaaaaa1, aaaaaaa2", grid("Building", {"aaaaaaa2", "aaaaaaa1"}, "Door", {"y", "x"})},
        {"7 shared bytes", laterPairTheOtherWay(7)},
        {"8 shared bytes", laterPairTheOtherWay(8)},
        {"15 shared bytes", laterPairTheOtherWay(15)},
        {"16 shared bytes", laterPairTheOtherWay(16)},
        {"28 shared bytes", laterPairTheOtherWay(28)},
        {"30 shared bytes", laterPairTheOtherWay(30)},
        {"31 shared bytes", laterPairTheOtherWay(31)},
        {"40 shared bytes", laterPairTheOtherWay(40)},
        {"0x80 and more against less at one place",
         grid("A", {"a\x7f", "a\x80", "a\xff", "a\x01", p7 + "\x80", p7 + "\x7f", p31 + "\xff", p31 + "\x01"}, "B",
              {"y", "x"})},
        {"NUL bytes", grid("A",
                           {"ab", "ab" + nul, "ab" + nul + nul, "ab" + nul + "c", "ab\x01", p7 + nul + "x", p7,
                            p7 + nul, std::string(30, '\0'), std::string(31, '\0'), std::string(30, '\0') + "\x01"},
                           "B", {"y", "x" + nul, "x"})},
        {"empty names and the empty type",
         {{{"A", ""}, {"B", "x"}},
          {{"A", "a"}, {"B", ""}},
          {{"A", ""}, {"B", ""}},
          {{"", "e"}, {"B", "x"}},
          {{"", "e"}},
          {{"A", "a"}, {"B", "x"}},
          {{"A", "a"}, {"A", ""}},
          {}}},
        {"a name that begins another",
         grid("A", {"Level 1", "Level 10", "Level 1 ", p31, p31 + "0", p31 + nul, sharedPrefix(32)}, "B", {"y", "x"})},
        {"more pairs than the key holds", manyPairs()},
        {"types that share prefixes",
         {{{"Wall", p7 + "1"}, {"Wall2", "y"}},
          {{"Wall", p7 + "1"}, {"Wal", "z"}},
          {{"Wall", p7 + "2"}, {"Wall\x80", "x"}},
          {{"Wall", p7 + "2"}, {"Wall" + nul, "x"}},
          {{p31 + "T", "a"}, {p31 + "U", "b"}},
          {{p31 + "T", "a"}, {p31 + "T" + nul, "a"}},
          {{p31 + "T", "b"}, {p31 + "TT", "a"}}}},
        {"300 types that share 30 bytes", manyTypesSharingAPrefix()},
        {"a deeper segment overrides a higher one",
         {{{"A", p31 + "1"}, {"B", "x"}, {"A", "a"}}, {{"A", "a"}, {"B", "w"}}, {{"A", "b"}, {"B", "x"}, {"A", p7}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deliveredTwice(c.paths), setOrderOf(c.paths));
    }
}

// What the random contexts draw from: types and names that agree far and
// differ late, NUL and high bytes, empty names.
struct Alphabet {
    std::vector<std::string> types;
    std::vector<std::string> names;
};

Alphabet adversarialAlphabet() {
    const std::string nul(1, '\0');
    Alphabet alphabet;
    alphabet.types = {"A", "B", "Ab", "A\x80", "", sharedPrefix(30) + "T", sharedPrefix(30) + "U", "A" + nul};
    alphabet.names = {"", "x", "y", nul, "x" + nul, "\x80", std::string(30, '\0')};
    for (const std::size_t shared : {7U, 8U, 15U, 16U, 30U, 31U, 32U}) {
        const std::vector<std::string> names = namesDifferingAfter(shared);
        alphabet.names.insert(alphabet.names.end(), names.begin(), names.end());
    }
    return alphabet;
}

// One random round: paths of one to six segments, some added as a sibling
// with another last name; add(path, sibling or nullptr) adds each one.
template <class Add>
std::set<Context> randomRound(Rng& rng, const Alphabet& alphabet, Add&& add) {
    std::set<Context> expected;
    const std::size_t count = 1 + testing_support::below(rng, 40);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t depth = 1 + testing_support::below(rng, 6);
        Segments path = testing_support::randomSegments(rng, depth, alphabet.types, alphabet.names);
        const std::string* sibling =
            testing_support::chance(rng, 0.2) ? &testing_support::pick(rng, alphabet.names) : nullptr;
        add(path, sibling);
        if (sibling != nullptr) {
            path.back().second = *sibling;
        }
        expected.insert(contextOf(path));
    }
    return expected;
}

// Random rounds delivered through one ContextRuns that each round clears.
TEST(ContextRunsTest, RandomContextsOfLateDifferingNamesArriveInSetOrder) {
    const Alphabet alphabet = adversarialAlphabet();
    Rng rng(4117);
    ContextRuns runs;
    for (std::size_t round = 0; round < 1500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        runs.clear();
        const std::set<Context> expected =
            randomRound(rng, alphabet, [&](const Segments& path, const std::string* sibling) {
                if (sibling != nullptr) {
                    runs.addSibling(pathOf(path), *sibling);
                } else {
                    runs.add(pathOf(path));
                }
            });
        ASSERT_EQ(delivery(runs), inSetOrder(expected));
    }
}

// Enough contexts that a parallel pass sorts them on several threads (ranked,
// encoded and sorted in tasks): over the adversarial names they still arrive
// in set order.
TEST(ContextRunsTest, ManyContextsSortedOnSeveralThreadsArriveInSetOrder) {
    const Alphabet alphabet = adversarialAlphabet();
    Rng rng(5209);
    ContextRuns runs;
    std::set<Context> expected;
    std::size_t added = 0;
    while (added < 40000) {
        const std::set<Context> round =
            randomRound(rng, alphabet, [&](const Segments& path, const std::string* sibling) {
                ++added;
                if (sibling != nullptr) {
                    runs.addSibling(pathOf(path), *sibling);
                } else {
                    runs.add(pathOf(path));
                }
            });
        expected.insert(round.begin(), round.end());
    }
    tbb::task_arena(4).execute([&runs] { runs.sort(true); });
    EXPECT_EQ(delivery(runs), inSetOrder(expected));
}

// As a pass reads them: each round's paths are the reports of a pass,
// gathered by two executions in turn (the second reads what the first
// copied), each added as the report it is or as a sibling of it.
TEST(ContextRunsTest, RandomContextsReadFromTheReportedPathsOfAPassArriveInSetOrder) {
    const Alphabet alphabet = adversarialAlphabet();
    Rng rng(5119);
    vadrel::detail::ReportedPaths reported;
    ContextRuns runs;
    runs.readReportedFrom(&reported);
    for (std::size_t round = 0; round < 500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<ObjectPath> reports;
        std::vector<const std::string*> siblings;
        const std::set<Context> expected =
            randomRound(rng, alphabet, [&](const Segments& path, const std::string* sibling) {
                reports.push_back(pathOf(path));
                siblings.push_back(sibling);
            });
        reported.reset(reports.size());
        for (std::size_t execution = 0; execution < 2; ++execution) {
            runs.clear();
            for (std::size_t i = reports.size(); i-- > 0;) {
                if (siblings[i] != nullptr) {
                    runs.addReportedSibling(i, reports[i], *siblings[i]);
                } else {
                    runs.addReported(i, reports[i]);
                }
            }
            ASSERT_EQ(delivery(runs), inSetOrder(expected));
        }
    }
}

// One type byte and eight name bytes: the names differ in the first byte
// of the second word of their keys.
TEST(ContextRunsTest, NamesOfEightBytesDifferingInTheLastAreBothDeliveredInByteOrder) {
    const Paths paths{{{"Zone", "zone-ab2"}}, {{"Zone", "zone-ab1"}}};
    EXPECT_EQ(deliveredTwice(paths), (Contexts{{{"Zone", "zone-ab1"}}, {{"Zone", "zone-ab2"}}}));
}

} // namespace
