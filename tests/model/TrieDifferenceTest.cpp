// The side-by-side walk of two versions of a persistent hash map
// (forEachDifference, and forEachUnshared, which is its first pass): which
// entries it yields, in which order, with which counterparts, and that it
// skips every leaf both versions hold, wherever an edit moved it; and that
// the rest of a walk ended early, walked in parts, yields the same. This
// binary replaces the global allocation functions with counting ones.
#include "model/PersistentHashMap.h"
#include "model/detail/TrieInspection.h"

#include "support/CountingAllocator.h"
#include "support/TrieHashes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using testing_support::FewValuesHash;
using testing_support::HashNames;
using testing_support::LeadingNumberHash;
using testing_support::mapOfOldValues;
using testing_support::SharedLowBitsHash;
using testing_support::ZeroHash;
using vadrel::detail::TrieInspection;

template <class H>
using Map = otree::PersistentHashMap<std::string, std::string, H>;
using NumberMap = Map<LeadingNumberHash>;

/// One call of forEachDifference's visit: the key, this map's value and the
/// other map's (nullopt where a map lacks the key).
struct Visit {
    std::string key;
    std::optional<std::string> mine;
    std::optional<std::string> theirs;

    bool operator==(const Visit& other) const {
        return key == other.key && mine == other.mine && theirs == other.theirs;
    }
};

void PrintTo(const Visit& visit, std::ostream* out) {
    *out << "{\"" << visit.key << "\", " << visit.mine.value_or("-") << ", " << visit.theirs.value_or("-") << "}";
}

// Copies the value out, so that a recorded visit does not depend on the map's pointer after the
// walk. Null, meaning the map lacks the key, becomes nullopt.
std::optional<std::string> valueOf(const std::string* value) {
    return value == nullptr ? std::nullopt : std::optional<std::string>(*value);
}

// Records the visits in call order, since the tests compare the order as well as the content. The
// walk is not symmetric: swapping the arguments swaps the two values and can change the order.
template <class M>
std::vector<Visit> differences(const M& mine, const M& theirs) {
    std::vector<Visit> visits;
    mine.forEachDifference(theirs,
                           [&visits](const std::string& key, const std::string* value, const std::string* other) {
                               visits.push_back({key, valueOf(value), valueOf(other)});
                           });
    return visits;
}

// Runs the first pass alone, so keys that only theirs holds do not appear in the result.
template <class M>
std::vector<std::string> unsharedKeys(const M& mine, const M& theirs) {
    std::vector<std::string> keys;
    mine.forEachUnshared(theirs, [&keys](const std::string& key, const std::string&) { keys.push_back(key); });
    return keys;
}

const std::nullopt_t none = std::nullopt;

/// A copy of a map and one edit of it; the visits expected from the copy
/// against the original and from the original against the copy, written
/// out from where LeadingNumberHash puts the keys.
struct EditCase {
    std::string name;
    // The keys are inserted in this order, but the visits follow the map's iteration order, which
    // comes from the hashes.
    std::vector<std::string> original; // each with the value "old"
    std::function<void(NumberMap&)> edit;
    std::vector<Visit> fromCopy;
    std::vector<Visit> fromOriginal;
};

// Serves both for adding and for overwriting, because operator[] creates a missing key. The keys
// are captured by value, as the returned function outlives the parameter.
std::function<void(NumberMap&)> inserting(std::vector<std::string> keys) {
    return [keys](NumberMap& map) {
        for (const std::string& key : keys) {
            map[key] = "new";
        }
    };
}

std::function<void(NumberMap&)> erasing(std::string key) {
    return [key](NumberMap& map) { map.erase(key); };
}

// The expected orders follow from the hash being consumed five bits at a time, lowest first. 0x21
// has 1 in its lowest five bits and 1 in the next five, so it shares a root branch with 1 and
// comes after it there. Keys with the same leading number, such as 0:a and 0:b, have equal hashes
// and end up in a collision node.
std::vector<EditCase> editCases() {
    return {
        {"an unchanged copy", {"1", "2", "0x21"}, [](NumberMap&) {}, {}, {}},
        {"a changed value below a shared sibling",
         {"1", "2", "0x21"},
         inserting({"0x21"}),
         {{"0x21", "new", "old"}},
         {{"0x21", "old", "new"}}},
        {"keys added and removed across two levels",
         {"1", "2", "3", "0x21", "0x22"},
         [](NumberMap& map) {
             // With 2 gone, 0x22 is alone in its branch, so no inner node is needed there. Its
             // leaf is still the one the original holds, which is why 0x22 is absent from both
             // expected lists.
             map.erase("2"); // 0x22 moves up into the root
             map["3"] = "new";
             map["0x23"] = "new"; // pushes 3 one level down
             map["4"] = "new";
         },
         // The copy's order: 1, 0x21 (shared), 0x22 (shared, moved up), 3, 0x23, 4.
         {{"3", "new", "old"}, {"0x23", "new", none}, {"4", "new", none}, {"2", none, "old"}},
         // The original's order: 1, 0x21 (shared), 2, 0x22 (shared), 3; then the copy's keys of its own.
         {{"2", "old", none}, {"3", "old", "new"}, {"0x23", none, "new"}, {"4", none, "new"}}},
        {"a root leaf pushed two levels down",
         {"0"},
         inserting({"0x20"}),
         {{"0x20", "new", none}},
         {{"0x20", none, "new"}}},
        {"a root leaf pushed below thirteen branches",
         {"0"},
         inserting({"0x8000000000000000"}),
         {{"0x8000000000000000", "new", none}},
         {{"0x8000000000000000", none, "new"}}},
        {"a leaf below the root pushed two levels down",
         {"0", "1"},
         inserting({"0x401"}),
         {{"0x401", "new", none}},
         {{"0x401", none, "new"}}},
        {"a leaf moved up two levels by an erasure",
         {"0", "0x20"},
         erasing("0x20"),
         {{"0x20", none, "old"}},
         {{"0x20", "old", none}}},
        {"a collision node pushed two levels down",
         {"0", "0:b"},
         inserting({"0x20"}),
         {{"0x20", "new", none}},
         {{"0x20", none, "new"}}},
        {"a collision node moved up three levels by an erasure",
         {"0", "0:b", "0x400"},
         erasing("0x400"),
         {{"0x400", none, "old"}},
         {{"0x400", "old", none}}},
        {"a key added to a collision node",
         {"0:a", "0:b", "1"},
         inserting({"0:c"}),
         {{"0:c", "new", none}},
         {{"0:c", none, "new"}}},
        {"a changed value in a collision node",
         {"0:a", "0:b", "0:c"},
         inserting({"0:b"}),
         {{"0:b", "new", "old"}},
         {{"0:b", "old", "new"}}},
        {"a collision node against the one leaf left of it",
         {"0:a", "0:b"},
         erasing("0:a"),
         {{"0:a", none, "old"}},
         {{"0:a", "old", none}}},
        {"a collision node that lost one key and gained another",
         {"0:a", "0:b", "1"},
         [](NumberMap& map) {
             // The order matters: erasing first shrinks the collision node to the single leaf 0:a,
             // and the insertion then builds a new node around it. The leaf 0:a stays shared
             // throughout and must not be visited, although the nodes holding it differ.
             map.erase("0:b"); // 0:a is left as a leaf, then joins 0:c in a new collision node
             map["0:c"] = "new";
         },
         {{"0:c", "new", none}, {"0:b", none, "old"}},
         {{"0:b", "old", none}, {"0:c", none, "new"}}},
        {"a collision node against a leaf of another hash",
         {"0:a", "0:b"},
         [](NumberMap& map) {
             map.erase("0:a");
             map.erase("0:b");
             map["0x20"] = "new";
         },
         {{"0x20", "new", none}, {"0:a", none, "old"}, {"0:b", none, "old"}},
         {{"0:a", "old", none}, {"0:b", "old", none}, {"0x20", none, "new"}}},
    };
}

TEST(TrieDifferenceTest, YieldsTheUnsharedEntriesOfMineInItsOrderThenTheKeysOnlyTheOtherHolds) {
    for (const EditCase& edit : editCases()) {
        SCOPED_TRACE(edit.name);
        NumberMap original = mapOfOldValues<NumberMap>(edit.original);
        NumberMap copy = original;
        edit.edit(copy);
        EXPECT_EQ(differences(copy, original), edit.fromCopy);
        EXPECT_EQ(differences(original, copy), edit.fromOriginal);
        EXPECT_TRUE(differences(copy, copy).empty());
    }
}

TEST(TrieDifferenceTest, SkipsASharedLeafThatTheOtherMapHoldsSeveralLevelsDeeper) {
    struct Case {
        std::string name;
        std::vector<std::string> keys;
        std::string added; // pushes moved down in the copy
        std::string moved; // a leaf both maps hold
        std::size_t depthInCopy;
    };
    const std::vector<Case> cases = {
        {"two levels", {"0"}, "0x20", "0", 3},
        {"three levels", {"0"}, "0x400", "0", 4},
        {"thirteen levels", {"0"}, "0x8000000000000000", "0", 14},
        {"three levels, below a root branch", {"0", "1"}, "0x401", "1", 4},
        {"a collision node, two levels", {"0", "0:b"}, "0x20", "0:b", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberMap original = mapOfOldValues<NumberMap>(c.keys);
        NumberMap copy = original;
        copy[c.added] = "new";
        const std::vector<const void*> before = TrieInspection::nodePath(original, c.moved);
        const std::vector<const void*> after = TrieInspection::nodePath(copy, c.moved);
        ASSERT_EQ(after.size(), c.depthInCopy);
        ASSERT_GE(after.size(), before.size() + 2);
        ASSERT_EQ(before.back(), after.back()) << "both maps hold the same leaf";
        EXPECT_EQ(unsharedKeys(original, copy), std::vector<std::string>{});
        EXPECT_EQ(unsharedKeys(copy, original), std::vector<std::string>{c.added});
        EXPECT_EQ(differences(original, copy), (std::vector<Visit>{{c.added, none, "new"}}));
    }
}

// ---- Random versions under every hash ------------------------------------

template <class H>
struct Version {
    // The map and the model must receive the same edits, and copying a Version copies both
    // together, so the model remains a plain record of what the map should hold.
    Map<H> map;
    std::unordered_map<std::string, std::string> model;
};

/// Returns the keys of map in its iteration order.
template <class H>
std::vector<std::string> iterationOrder(const Map<H>& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

/// Answers whether keys appear in order in sequence (not necessarily next to each other).
bool inOrderWithin(const std::vector<std::string>& keys, const std::vector<std::string>& sequence) {
    std::size_t at = 0;
    for (const std::string& key : keys) {
        while (at < sequence.size() && sequence[at] != key) {
            ++at;
        }
        if (at == sequence.size()) {
            return false;
        }
        ++at;
    }
    return true;
}

/// Checks forEachDifference of mine against theirs with the models: the
/// first pass yields, in mine's order, each key of mine at most once with
/// both values, every key that differs among them; the second exactly the
/// keys only theirs holds, in theirs' order.
template <class H>
testing::AssertionResult differenceMatchesTheModels(const Version<H>& mine, const Version<H>& theirs) {
    std::vector<std::string> firstPass;
    std::vector<std::string> secondPass;
    std::unordered_set<std::string> seen;
    for (const Visit& visit : differences(mine.map, theirs.map)) {
        // One set serves both passes, so a key yielded in the first and again in the second is
        // caught too.
        if (!seen.insert(visit.key).second) {
            return testing::AssertionFailure() << "\"" << visit.key << "\" visited twice";
        }
        const auto here = mine.model.find(visit.key);
        const auto there = theirs.model.find(visit.key);
        // The expected values come from the models, so an error in the maps' own lookup cannot
        // hide a wrong visit.
        const std::optional<std::string> expectedMine =
            here == mine.model.end() ? std::nullopt : std::optional<std::string>(here->second);
        const std::optional<std::string> expectedTheirs =
            there == theirs.model.end() ? std::nullopt : std::optional<std::string>(there->second);
        if (visit.mine != expectedMine || visit.theirs != expectedTheirs) {
            return testing::AssertionFailure() << "\"" << visit.key << "\" with wrong values";
        }
        if (visit.mine) {
            // Once a key that mine lacks has been seen, the second pass has begun and no key of
            // mine may follow.
            if (!secondPass.empty()) {
                return testing::AssertionFailure() << "\"" << visit.key << "\" of mine after a key only theirs holds";
            }
            firstPass.push_back(visit.key);
        } else {
            secondPass.push_back(visit.key);
        }
    }
    // Only differing entries are required to be visited. An entry with equal values may be visited
    // or skipped, since equal values can sit in separate leaves, and the walk skips by shared
    // leaf.
    for (const auto& [key, value] : mine.model) {
        const auto there = theirs.model.find(key);
        if ((there == theirs.model.end() || there->second != value) && seen.count(key) == 0) {
            return testing::AssertionFailure() << "skips \"" << key << "\", which differs";
        }
    }
    std::size_t onlyTheirs = 0;
    for (const auto& entry : theirs.model) {
        // count is 0 or 1 here, so this adds 1 for each key that mine lacks.
        onlyTheirs += 1 - mine.model.count(entry.first);
    }
    // The keys of the second pass are already known to be distinct and absent from mine. Together
    // with the check below that they occur in theirs, an equal count means that none is missing.
    if (secondPass.size() != onlyTheirs) {
        return testing::AssertionFailure() << secondPass.size() << " keys only theirs, expected " << onlyTheirs;
    }
    if (!inOrderWithin(firstPass, iterationOrder(mine.map)) || !inOrderWithin(secondPass, iterationOrder(theirs.map))) {
        return testing::AssertionFailure() << "a pass is not in its map's iteration order";
    }
    return testing::AssertionSuccess();
}

// The fixture holds no state; it only carries the hash type, so that the test below runs once for
// each type in Hashes.
template <class H>
class TrieDifferenceHashTest : public testing::Test {};

using Hashes = testing::Types<std::hash<std::string>, ZeroHash, FewValuesHash, SharedLowBitsHash, LeadingNumberHash>;
TYPED_TEST_SUITE(TrieDifferenceHashTest, Hashes, HashNames);

TYPED_TEST(TrieDifferenceHashTest, RandomVersionsDifferAsTheirModels) {
    // The seed is fixed and the generator's output is set by the standard, so a failing step can
    // be reproduced by running the test again.
    std::mt19937 random(20240611);
    // The bound must not be zero because of the modulo; the calls below pass 4, 120 and 100.
    const auto below = [&random](std::size_t bound) { return static_cast<std::size_t>(random()) % bound; };
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < 120; ++i) {
        // The leading number scatters the keys over 0 to 1023, and the index after the colon keeps
        // them distinct. For i = 28 it is 1036 % 1024 = 12, which gives "12:28".
        keys.push_back(std::to_string(i * 37 % 1024) + ":" + std::to_string(i));
    }
    // All four versions start empty and unrelated. They come to share leaves only through the
    // copying branch below, so the compared pairs range from unrelated maps to recent copies.
    std::vector<Version<TypeParam>> versions(4);
    std::size_t checks = 0;
    for (std::size_t step = 0; step < 3000; ++step) {
        Version<TypeParam>& version = versions[below(versions.size())];
        const std::string& key = keys[below(keys.size())];
        const std::size_t choice = below(100);
        // Out of 100 choices, 45 write a key, 40 erase one and 15 copy a version over another.
        // Erasing a key that is absent is a valid step and must change nothing.
        if (choice < 45) {
            // With only seven values, a write often repeats a value that another version already
            // has for the key, so equal values also occur in leaves that are not shared.
            const std::string value = "v" + std::to_string(step % 7);
            version.map[key] = value;
            version.model[key] = value;
        } else if (choice < 85) {
            version.map.erase(key);
            version.model.erase(key);
        } else {
            // The target may be the version itself, in which case the assignment must leave it as
            // it was.
            versions[below(versions.size())] = version;
        }
        // The two picks are independent of each other and of the version just edited, so a version
        // is sometimes compared with itself.
        const Version<TypeParam>& mine = versions[below(versions.size())];
        const Version<TypeParam>& theirs = versions[below(versions.size())];
        ASSERT_TRUE(differenceMatchesTheModels(mine, theirs)) << "step " << step;
        ++checks;
    }
    EXPECT_EQ(checks, 3000u);
}

// The steps of a walk as keys and values, whatever walk yields them.
template <class Step>
Visit visitOf(const Step& step) {
    const auto& key = step.left != nullptr ? step.left->first : step.right->first;
    return {key, step.left == nullptr ? none : std::optional<std::string>(step.left->second),
            step.right == nullptr ? none : std::optional<std::string>(step.right->second)};
}

// Walks part, splitting it one trie level further first while depth allows.
template <class Difference>
void walkPart(const vadrel::detail::TrieDifferencePart& part, unsigned depth, std::vector<Visit>& out) {
    const auto walkBelow = [&](const vadrel::detail::TrieDifferencePart& below) {
        walkPart<Difference>(below, depth - 1, out);
    };
    if (depth > 0 && Difference::splitPart(part, walkBelow)) {
        return;
    }
    vadrel::detail::TrieWalkFrames frames;
    const typename Difference::PartWalk walk(part, frames);
    typename Difference::Step step{};
    while (walk.next(frames, step)) {
        out.push_back(visitOf(step));
    }
}

// Takes steps steps of the walk of mine against theirs (and on to a place
// where it can be split), then walks the rest as parts, each split up to
// depth trie levels further.
template <class M>
std::vector<Visit> differencesInParts(const M& mine, const M& theirs, std::size_t steps, unsigned depth) {
    using Difference = typename M::Difference;
    vadrel::detail::TrieWalkFrames frames;
    Difference walk = mine.difference(theirs, frames);
    typename Difference::Step step{};
    std::vector<Visit> visits;
    while ((visits.size() < steps || !walk.splittable(frames)) && walk.next(frames, step)) {
        visits.push_back(visitOf(step));
    }
    std::vector<vadrel::detail::TrieDifferencePart> parts;
    walk.splitRest(frames, [&parts](const vadrel::detail::TrieDifferencePart& part) { parts.push_back(part); });
    EXPECT_FALSE(walk.next(frames, step));
    for (const auto& part : parts) {
        walkPart<Difference>(part, depth, visits);
    }
    return visits;
}

// Hash collisions too: the walk is split after a collision node is done.
TYPED_TEST(TrieDifferenceHashTest, TheRestOfAWalkInPartsYieldsWhatTheWalkYields) {
    std::mt19937 random(20240612);
    const auto below = [&random](std::size_t bound) { return static_cast<std::size_t>(random()) % bound; };
    std::vector<Map<TypeParam>> versions(3);
    for (std::size_t step = 0; step < 400; ++step) {
        Map<TypeParam>& version = versions[below(versions.size())];
        const std::string key = std::to_string(below(1024)) + ":" + std::to_string(below(4));
        if (below(100) < 60) {
            version[key] = "v" + std::to_string(step % 5);
        } else if (below(100) < 80) {
            version.erase(key);
        } else {
            versions[below(versions.size())] = version;
        }
        const Map<TypeParam>& mine = versions[below(versions.size())];
        const Map<TypeParam>& theirs = versions[below(versions.size())];
        const std::vector<Visit> whole = differences(mine, theirs);
        for (const std::size_t taken : {std::size_t{0}, std::size_t{1}, std::size_t{5}, whole.size()}) {
            for (const unsigned depth : {0U, 2U}) {
                ASSERT_EQ(differencesInParts(mine, theirs, taken, depth), whole)
                    << "step " << step << ", " << taken << " steps first, split " << depth << " levels";
            }
        }
    }
}

TEST(TrieDifferenceTest, WalksMapsBuiltApartWithoutAllocating) {
    SKIP_UNLESS_COUNTING();
    Map<std::hash<std::string>> map;
    Map<std::hash<std::string>> twin;
    // Filling the maps separately gives them equal entries but no shared leaves, so the walk can
    // skip nothing and has to look up every key.
    for (std::size_t i = 0; i < 100000; ++i) {
        map[std::to_string(i)] = "value";
        twin[std::to_string(i)] = "value";
    }
    twin["fresh"] = "value";
    std::size_t visits = 0;
    // Only the walk runs inside the counted function; the maps are built before it. The visitor
    // just increments a counter, because copying keys or values there could allocate and spoil the
    // count.
    const std::size_t allocations = testing_support::allocationsOf([&] {
        map.forEachDifference(twin,
                              [&visits](const std::string&, const std::string*, const std::string*) { ++visits; });
    });
    EXPECT_EQ(allocations, 0u);
    // The first pass visits all 100000 entries of map, although their values equal those in twin,
    // and the second adds the single key "fresh".
    EXPECT_EQ(visits, 100001u);
}

} // namespace
