/*
 * Checks a hash map whose copies share trie nodes, both as a value and as a structure. Contents
 * are judged against std::unordered_map models that receive the same edits, sharing by comparing
 * the node addresses that TrieInspection yields. Most tests build a map, copy it, change one side,
 * and then look at both sides, since a wrongly shared node shows up in the side that was left
 * alone. Where a test takes a reference into a map, it does so before copying and writes through
 * it afterwards; that order is what puts the copy under test. The typed tests repeat this under
 * hashes that collide, and the last test bounds the bytes that one edit allocates.
 */
#include "model/PersistentHashMap.h"
#include "model/detail/TrieInspection.h"

#include "support/CountingAllocator.h"
#include "support/TrieHashes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using testing_support::FewValuesHash;
using testing_support::HashNames;
using testing_support::LeadingNumberHash;
using testing_support::mapOfOldValues;
using testing_support::SharedLowBitsHash;
using testing_support::ZeroHash;
using vadrel::detail::TrieInspection;

// Hashes that force the rare shapes of the trie.

/// "b" differs from every other key in the top hash bit only; the others collide.
struct TopBitHash {
    // The shift needs a 64-bit std::size_t. The trie takes five hash bits per level, so the first
    // twelve levels read bits 0 to 59, which are alike for all keys here, and only the thirteenth,
    // reading bits 60 to 63, tells "b" from the rest.
    std::size_t operator()(const std::string& key) const { return key == "b" ? std::size_t{1} << 63 : 0; }
};

// Only the hash varies between the instantiations, so the same keys, values and edits can be
// replayed on differently shaped tries.
template <class H>
using Map = otree::PersistentHashMap<std::string, std::string, H>;
using Model = std::unordered_map<std::string, std::string>;
using Nodes = std::unordered_set<const void*>;

// The tests depend on the form "key" plus number: one of them recovers the number with substr(3),
// and makeMap pairs "key7" with "value7".
std::string keyNumber(std::size_t i) { return "key" + std::to_string(i); }

/// Returns distinct keys: plain ones, long ones, and ones that differ from
/// others only in case, in a trailing NUL byte or in being empty.
std::vector<std::string> keyPool(std::size_t plain) {
    // For plain = 150 this gives 150 + 8 + 6 = 164 keys. The s suffix matters for the ones holding
    // a NUL: as plain literals they would be cut at the first NUL, and "key1\0" would become a
    // duplicate of "key1".
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < plain; ++i) {
        keys.push_back(keyNumber(i));
    }
    for (std::size_t i = 0; i < 8; ++i) {
        keys.push_back(std::string(40, 'x') + std::to_string(i));
    }
    for (const std::string& unusual : {""s, "Key1"s, "KEY1"s, "key1\0"s, "key1\0\0"s, "\0"s}) {
        keys.push_back(unusual);
    }
    return keys;
}

// The step number makes the value of each edit distinct, so a value left over from an earlier step
// cannot pass for the current one.
std::string valueOfStep(std::size_t step) {
    return "a value long enough to live on the heap, step " + std::to_string(step);
}

// Fills through insert, which hands out no reference to a value. Copies of the result therefore
// share its root, which the sharing tests take as their starting point; filling through operator[]
// would expose the leaves and make a copy duplicate them.
template <class H>
Map<H> makeMap(std::size_t count) {
    Map<H> map;
    for (std::size_t i = 0; i < count; ++i) {
        map.insert({keyNumber(i), "value" + std::to_string(i)});
    }
    return map;
}

// Nodes are identified by address, so two sets can be compared only while both maps are alive: an
// address freed by one map could be given to a new node of another.
template <class M>
Nodes nodesOf(const M& map) {
    Nodes nodes;
    TrieInspection::forEachNode(map, [&nodes](const void* node) { nodes.insert(node); });
    return nodes;
}

// Holds the nodes that a lookup of key reads, without their order. For an absent key these are the
// nodes down to where the lookup gives up; in a trie that is one collision node, that is the root
// alone.
template <class M>
Nodes pathOf(const M& map, const std::string& key) {
    const std::vector<const void*> path = TrieInspection::nodePath(map, key);
    return Nodes(path.begin(), path.end());
}

// Works in one direction: it yields keys of mine that lie in nodes which theirs does not share,
// and says nothing of keys that only theirs holds. Callers that need both directions call it twice
// with the arguments swapped.
template <class M>
std::unordered_set<std::string> unsharedKeys(const M& mine, const M& theirs) {
    std::unordered_set<std::string> keys;
    mine.forEachUnshared(theirs, [&keys](const std::string& key, const std::string&) {
        EXPECT_TRUE(keys.insert(key).second) << "visited twice: \"" << key << "\"";
    });
    return keys;
}

/// Compares map with model: size, iteration (every key once, with its
/// value), and find and count for every probe, present or absent.
template <class M>
testing::AssertionResult sameContents(const M& map, const Model& model, const std::vector<std::string>& probes) {
    // Tests empty() besides size(), so that a disagreement between the two is caught as well.
    if (map.size() != model.size() || map.empty() != model.empty()) {
        return testing::AssertionFailure() << "size " << map.size() << ", expected " << model.size();
    }
    std::unordered_set<std::string> visited;
    for (const auto& [key, value] : map) {
        const auto expected = model.find(key);
        if (expected == model.end() || expected->second != value) {
            return testing::AssertionFailure() << "iteration yields \"" << key << "\" with a wrong or no value";
        }
        if (!visited.insert(key).second) {
            return testing::AssertionFailure() << "iteration visits \"" << key << "\" twice";
        }
    }
    // Each visited key was found in the model and none came twice, so equal counts here prove that
    // no key of the model was left out.
    if (visited.size() != model.size()) {
        return testing::AssertionFailure() << "iteration visits " << visited.size() << " keys of " << model.size();
    }
    for (const std::string& key : probes) {
        const auto found = map.find(key);
        const auto expected = model.find(key);
        // This must precede the next check: once presence agrees, a found entry implies that
        // expected is not the model's end and may be dereferenced.
        if ((found == map.end()) != (expected == model.end()) || map.count(key) != model.count(key)) {
            return testing::AssertionFailure() << "presence of \"" << key << "\" differs";
        }
        // Compares the key too, because a lookup that went by the hash alone would return some
        // other entry of a collision node.
        if (found != map.end() && (found->first != key || found->second != expected->second)) {
            return testing::AssertionFailure() << "find(\"" << key << "\") yields a wrong entry";
        }
        // findValue reports absence by a null pointer instead of an end iterator, so its presence
        // and its value are checked on their own.
        const auto* value = map.findValue(key);
        if ((value == nullptr) != (expected == model.end()) || (value != nullptr && *value != expected->second)) {
            return testing::AssertionFailure() << "findValue(\"" << key << "\") differs";
        }
    }
    return testing::AssertionSuccess();
}

/// One version of a map and the std::unordered_map that it must equal.
template <class H>
struct Version {
    // Both members must receive the same edits and be copied, swapped and cleared together; the
    // checks read any difference between them as an error of the map.
    Map<H> map;
    Model model;
};

/// Checks that forEachUnshared from mine to theirs visits every entry of mine
/// that is absent from theirs or differs there, and only entries of mine.
template <class H>
testing::AssertionResult unsharedCoversDifferences(const Version<H>& mine, const Version<H>& theirs) {
    // The check is one-sided on purpose of the contract: visiting an entry that is equal in both
    // maps is allowed, since equal entries may sit in separate nodes, while skipping one that
    // differs is a failure.
    const std::unordered_set<std::string> visited = unsharedKeys(mine.map, theirs.map);
    // Goes by the address of the Version, not by equal contents. A copy may own duplicates of
    // exposed leaves, so two equal versions can still have entries to visit, but a map compared
    // with itself shares all its nodes.
    if (&mine == &theirs && !visited.empty()) {
        return testing::AssertionFailure() << "a map compared with itself visits " << visited.size() << " entries";
    }
    for (const std::string& key : visited) {
        if (mine.model.count(key) == 0) {
            return testing::AssertionFailure() << "visits \"" << key << "\", which is not in the map";
        }
    }
    for (const auto& [key, value] : mine.model) {
        const auto other = theirs.model.find(key);
        const bool differs = other == theirs.model.end() || other->second != value;
        if (differs && visited.count(key) == 0) {
            return testing::AssertionFailure() << "skips \"" << key << "\", which differs";
        }
    }
    return testing::AssertionSuccess();
}

// Reduces the raw engine output by modulo. The standard fixes the sequence of std::mt19937 but not
// that of its distributions, so a seed names the same run with any library. The bound must not be
// zero.
class Random {
public:
    explicit Random(std::uint32_t seed) : m_engine(seed) {}
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(m_engine()) % bound; }

private:
    std::mt19937 m_engine;
};

/// Applies one random operation to a random version (or copies one version
/// over another); returns the key that it touched.
template <class H>
std::string applyRandomEdit(std::vector<Version<H>>& versions, const std::vector<std::string>& keys, Random& random,
                            std::size_t step) {
    // Applies the same operation to the map and to its model and compares what the two return. The
    // stored contents are not compared here; the caller does that with sameContents after each
    // step.
    Version<H>& version = versions[random.below(versions.size())];
    const std::string key = keys[random.below(keys.size())];
    const std::string value = valueOfStep(step);
    // The bounds below are running sums in thousandths: 30% try_emplace, 12% operator[], 10%
    // insert_or_assign, 28% erase, 10% append in place, 9.5% copies, 0.3% swaps and 0.2% clears. A
    // draw of 850, for example, appends. Clearing stays rare, about 4 times in 2000 steps, so that
    // the maps have time to grow.
    const std::size_t choice = random.below(1000);
    if (choice < 300) {
        // The map returns a pointer to the value where std::unordered_map returns an iterator to
        // the pair, hence *stored against expected->second. For a key already present both must
        // keep the old value and report false.
        const auto [stored, inserted] = version.map.try_emplace(key, value);
        const auto [expected, expectedInserted] = version.model.try_emplace(key, value);
        EXPECT_EQ(inserted, expectedInserted);
        EXPECT_EQ(*stored, expected->second);
    } else if (choice < 420) {
        version.map[key] = value;
        version.model[key] = value;
    } else if (choice < 520) {
        EXPECT_EQ(version.map.insert_or_assign(key, value).second, version.model.insert_or_assign(key, value).second);
    } else if (choice < 800) {
        EXPECT_EQ(version.map.erase(key), version.model.erase(key));
    } else if (choice < 900) {
        // try_emplace without a value inserts an empty string for an absent key, so the append
        // yields "+", just as the model's operator[] does.
        version.map.try_emplace(key).first->append("+");
        version.model[key].append("+");
    } else if (choice < 995) {
        // The target may be the version itself, which makes this a self-assignment that must
        // change nothing. Otherwise two versions now hold equal contents, and later edits of
        // either must not reach the other.
        versions[random.below(versions.size())] = version;
    } else if (choice < 998) {
        // The same index may be drawn twice, in which case the map is swapped with itself and must
        // come out unchanged.
        std::swap(version, versions[random.below(versions.size())]);
    } else {
        version.map.clear();
        version.model.clear();
    }
    // The copy, swap and clear branches do not use the key; for them it serves the caller as one
    // more probe.
    return key;
}

template <class H>
void runRandomEdits(std::uint32_t seed) {
    // Keeps four versions that descend from each other through the random copies. After each step
    // all four are checked, not just the edited one, because an edit that leaks through a shared
    // node shows up in a version that nobody touched.
    Random random(seed);
    const std::vector<std::string> keys = keyPool(150);
    // None of these is in the pool, yet three come close to keys that are: one NUL more than the
    // longest "key1" variant, another mix of case, and the forty "x" without the digit that
    // follows them in the pool.
    const std::vector<std::string> neverInserted = {"absent", "key1\0\0\0"s, "kEy1", std::string(40, 'x')};
    std::vector<Version<H>> versions(4);
    for (std::size_t step = 0; step < 2000; ++step) {
        std::vector<std::string> probes = neverInserted;
        probes.push_back(applyRandomEdit(versions, keys, random, step));
        for (std::size_t i = 0; i < 6; ++i) {
            probes.push_back(keys[random.below(keys.size())]);
        }
        // Probing all 164 keys in four maps at each step would be slow, so the full sweep runs at
        // steps 0, 100, 200 and so on, and the other steps make do with eleven probes.
        if (step % 100 == 0) {
            probes.insert(probes.end(), keys.begin(), keys.end());
        }
        for (const Version<H>& version : versions) {
            ASSERT_TRUE(sameContents(version.map, version.model, probes)) << "step " << step;
        }
        const Version<H>& mine = versions[random.below(versions.size())];
        ASSERT_TRUE(unsharedCoversDifferences(mine, versions[random.below(versions.size())])) << "step " << step;
        ASSERT_TRUE(unsharedCoversDifferences(mine, mine)) << "step " << step;
    }
}

/// Checks that before and after share every node off key's path, and that
/// the nodes on key's path in after are all new.
template <class M>
void expectSharesEveryNodeOffThePath(const M& before, const M& after, const std::string& key) {
    // Takes all four sets before comparing, while both maps are alive. The two loops are both
    // needed: the first finds nodes that were copied or dropped without need, the second finds new
    // nodes off the path and path nodes that are still shared with the old version.
    const Nodes nodesBefore = nodesOf(before);
    const Nodes nodesAfter = nodesOf(after);
    const Nodes pathBefore = pathOf(before, key);
    const Nodes pathAfter = pathOf(after, key);
    std::size_t sharedCount = 0;
    for (const void* node : nodesBefore) {
        if (pathBefore.count(node) == 0) {
            EXPECT_EQ(nodesAfter.count(node), 1u) << "a node off the path was copied or dropped";
            ++sharedCount;
        }
    }
    for (const void* node : nodesAfter) {
        if (pathAfter.count(node) == 0) {
            EXPECT_EQ(nodesBefore.count(node), 1u) << "a new node off the path";
        } else {
            EXPECT_EQ(nodesBefore.count(node), 0u) << "a node on the changed path is shared";
        }
    }
    // Keeps the check from passing on tries where the path is the whole trie. With 2000 keys of
    // one hash, the path of an existing key is the collision node and a leaf, which leaves 1999
    // shared leaves.
    EXPECT_GT(sharedCount, 0u);
}

// ---------------------------------------------------------------------------
// Behaviour under every hash, the degenerate ones included.

template <class H>
class PersistentHashMapHashTest : public testing::Test {};

using Hashes = testing::Types<std::hash<std::string>, ZeroHash, FewValuesHash, SharedLowBitsHash>;
// Each TYPED_TEST of this suite runs once per hash in the list, with the hash as TypeParam.
TYPED_TEST_SUITE(PersistentHashMapHashTest, Hashes, HashNames);

// The seeds are constants, so a failure repeats; the trace and the step in the message locate it.
// A failed ASSERT in runRandomEdits leaves only that run, and the next seed still starts.
TYPED_TEST(PersistentHashMapHashTest, DivergentCopiesMatchUnorderedMapsUnderRandomEdits) {
    for (const std::uint32_t seed : {7u, 1234u, 99991u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        runRandomEdits<TypeParam>(seed);
    }
}

// Erases 300 keys in shuffled order from a map that at first shares its whole trie with full. The
// trie must shrink along with its contents, and full must keep what it had.
TYPED_TEST(PersistentHashMapHashTest, ErasureDownToEmptyLeavesACopyAsItWas) {
    const std::size_t count = 300;
    const Map<TypeParam> full = makeMap<TypeParam>(count);
    Map<TypeParam> map = full;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < count; ++i) {
        order.push_back(keyNumber(i));
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    Model model;
    for (const auto& [key, value] : full) {
        model.emplace(key, value);
    }
    for (const std::string& key : order) {
        ASSERT_EQ(map.erase(key), 1u) << key;
        // The second erasure finds the key gone and must return 0 without disturbing the size,
        // which sameContents checks next.
        ASSERT_EQ(map.erase(key), 0u) << key;
        model.erase(key);
        ASSERT_TRUE(sameContents(map, model, {key, order.front(), order.back()})) << key;
        // The one key left is the last of the order. Its path must be the root alone, which shows
        // that branches and collision nodes left with one leaf give way to that leaf.
        if (map.size() == 1) {
            EXPECT_EQ(TrieInspection::nodePath(map, order.back()),
                      std::vector<const void*>{TrieInspection::rootNode(map)})
                << "the last entry's leaf is the root";
        }
    }
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_EQ(TrieInspection::rootNode(map), nullptr);
    EXPECT_TRUE(nodesOf(map).empty());
    EXPECT_EQ(full.size(), count);
    // Dropping the three letters "key" leaves the number, so "key42" is expected to hold
    // "value42".
    EXPECT_EQ(full.at(order.front()), "value" + order.front().substr(3));
}

// An iterator made by find must know its place as well as one that walked there from begin.
// Starting from each of the 200 entries and walking to the end takes 200 + 199 + ... + 1 = 20100
// steps, which cover each possible start.
TYPED_TEST(PersistentHashMapHashTest, AnIteratorFromFindContinuesInIterationOrder) {
    const Map<TypeParam> map = makeMap<TypeParam>(200);
    std::vector<std::string> order;
    for (const auto& entry : map) {
        order.push_back(entry.first);
    }
    ASSERT_EQ(order.size(), map.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto it = map.find(order[i]);
        for (std::size_t j = i; j < order.size(); ++j, ++it) {
            ASSERT_NE(it, map.end());
            ASSERT_EQ(it->first, order[j]) << "from " << order[i];
        }
        EXPECT_EQ(it, map.end());
    }
}

/// One edit of a copy, with the keys that forEachUnshared must visit from the
/// edited copy to the original and back.
template <class H>
struct EditCase {
    // An inserted key is visited only from the copy, an erased one only from the original, and a
    // changed value from both sides, since each side holds its own leaf for it.
    std::string name;
    std::string key;
    std::function<void(Map<H>&)> apply;
    std::unordered_set<std::string> visitedFromCopy;
    std::unordered_set<std::string> visitedFromOriginal;
};

// Expects a map from makeMap with more than seven entries, where "key7" exists and "fresh" does
// not. The lambdas capture existing by value because they outlive this function.
template <class H>
std::vector<EditCase<H>> editCases() {
    const std::string existing = keyNumber(7);
    return {
        {"insert a new key", "fresh", [](Map<H>& map) { map.try_emplace("fresh", "new"); }, {"fresh"}, {}},
        {"assign through operator[]",
         existing,
         [existing](Map<H>& map) { map[existing] = "changed"; },
         {existing},
         {existing}},
        {"insert_or_assign an existing key",
         existing,
         [existing](Map<H>& map) { map.insert_or_assign(existing, "changed"); },
         {existing},
         {existing}},
        {"change a value in place",
         existing,
         [existing](Map<H>& map) { map.try_emplace(existing).first->append("+"); },
         {existing},
         {existing}},
        {"erase an existing key", existing, [existing](Map<H>& map) { map.erase(existing); }, {}, {existing}},
    };
}

TYPED_TEST(PersistentHashMapHashTest, OneEditOfACopySharesEveryNodeOffItsPath) {
    const Map<TypeParam> original = makeMap<TypeParam>(2000);
    for (const EditCase<TypeParam>& edit : editCases<TypeParam>()) {
        SCOPED_TRACE(edit.name);
        Map<TypeParam> copy = original;
        // Makes sure that the copy starts out sharing the root; otherwise the comparison after the
        // edit would say nothing about what the edit itself copied.
        ASSERT_EQ(TrieInspection::rootNode(copy), TrieInspection::rootNode(original));
        edit.apply(copy);
        expectSharesEveryNodeOffThePath(original, copy, edit.key);
        EXPECT_EQ(original.size(), 2000u);
        EXPECT_EQ(original.at(keyNumber(7)), "value7");
        EXPECT_EQ(original.count("fresh"), 0u);
    }
}

// Demands the exact keys, which is stricter than the random test. Under ZeroHash it means more
// than it seems: the edit replaces the one collision node above all 2000 leaves, and the walk must
// still recognise the 1999 untouched leaves as shared.
TYPED_TEST(PersistentHashMapHashTest, ForEachUnsharedAfterOneEditVisitsOnlyTheEditedEntry) {
    const Map<TypeParam> original = makeMap<TypeParam>(2000);
    for (const EditCase<TypeParam>& edit : editCases<TypeParam>()) {
        SCOPED_TRACE(edit.name);
        Map<TypeParam> copy = original;
        edit.apply(copy);
        EXPECT_EQ(unsharedKeys(copy, original), edit.visitedFromCopy);
        EXPECT_EQ(unsharedKeys(original, copy), edit.visitedFromOriginal);
    }
}

// The first assignment copies the path away from original. From then on the copy is the sole owner
// of these nodes, and further edits of the key must reuse them instead of copying again.
TYPED_TEST(PersistentHashMapHashTest, EditsOfAPathThisMapOwnsChangeItsNodesInPlace) {
    const Map<TypeParam> original = makeMap<TypeParam>(500);
    Map<TypeParam> copy = original;
    copy[keyNumber(7)] = "first";
    const std::vector<const void*> ownedPath = TrieInspection::nodePath(copy, keyNumber(7));
    const void* ownedRoot = TrieInspection::rootNode(copy);

    copy[keyNumber(7)] = "second";
    copy.insert_or_assign(keyNumber(7), "third");
    copy.try_emplace(keyNumber(7)).first->append("+");
    // Only the root and the path of key 7 are compared after this edit. Nodes further down the
    // path of key 8 may still be shared with original, and those have to be copied.
    copy[keyNumber(8)] = "other";

    EXPECT_EQ(TrieInspection::nodePath(copy, keyNumber(7)), ownedPath);
    EXPECT_EQ(TrieInspection::rootNode(copy), ownedRoot);
    EXPECT_EQ(copy.at(keyNumber(7)), "third+");
    EXPECT_EQ(original.at(keyNumber(7)), "value7");
    EXPECT_EQ(original.at(keyNumber(8)), "value8");
}

// The lookup has to come before any copying of the path; an erase that copied on its way down
// would leave the map with a root of its own and nothing changed.
TYPED_TEST(PersistentHashMapHashTest, ErasingAnAbsentKeyCopiesNothing) {
    const Map<TypeParam> original = makeMap<TypeParam>(500);
    Map<TypeParam> copy = original;
    EXPECT_EQ(copy.erase("absent"), 0u);
    EXPECT_EQ(TrieInspection::rootNode(copy), TrieInspection::rootNode(original));
}

// ---------------------------------------------------------------------------
// Copies are values of their own; a moved-from map is empty.

/// A non-const access that hands out a reference to key's value: the
/// reference, and whether the access inserted key.
template <class H>
struct ExposingAccess {
    // The reference points into a leaf of the map passed in, so that map must outlive its use.
    std::string name;
    std::string key;
    std::function<std::string&(Map<H>&)> access;
};

// Crosses three kinds of access with an existing and a new key. The return type std::string& must
// be spelled out, as a deduced one would drop the reference and yield a copy of the value.
template <class H>
std::vector<ExposingAccess<H>> exposingAccesses() {
    const std::string existing = keyNumber(7);
    return {
        {"operator[] of an existing key", existing, [existing](Map<H>& map) -> std::string& { return map[existing]; }},
        {"operator[] of a new key", "fresh", [](Map<H>& map) -> std::string& { return map["fresh"]; }},
        {"try_emplace of an existing key", existing,
         [existing](Map<H>& map) -> std::string& { return *map.try_emplace(existing, "ignored").first; }},
        {"try_emplace of a new key", "fresh",
         [](Map<H>& map) -> std::string& { return *map.try_emplace("fresh", "new").first; }},
        {"insert_or_assign of an existing key", existing,
         [existing](Map<H>& map) -> std::string& { return *map.insert_or_assign(existing, "assigned").first; }},
        {"insert_or_assign of a new key", "fresh",
         [](Map<H>& map) -> std::string& { return *map.insert_or_assign("fresh", "new").first; }},
    };
}

// The reference is taken from a map that shares every node with another
// version, and the copies are made after it: a write through it must reach
// this map alone, however the copy is made, as with std::unordered_map.
TYPED_TEST(PersistentHashMapHashTest, AReferenceHandedOutBeforeACopyWritesOnlyTheMapItCameFrom) {
    const Map<TypeParam> original = makeMap<TypeParam>(300);
    for (const ExposingAccess<TypeParam>& exposing : exposingAccesses<TypeParam>()) {
        SCOPED_TRACE(exposing.name);
        Map<TypeParam> map = original;
        std::string& value = exposing.access(map);
        // Read after the access, as some of them change the value: it is "value7" for operator[]
        // of the existing key, "assigned" for insert_or_assign of it, and empty for operator[] of
        // a new key.
        const std::string before = value;
        const Map<TypeParam> constructed = map;
        // Starts with two entries, so that the assignment replaces contents and is not just
        // another construction.
        Map<TypeParam> assigned = makeMap<TypeParam>(2);
        assigned = map;
        const std::pair<int, Map<TypeParam>> held{1, map}; // a value that holds a map

        // Must come after the three copies. A copy that shared the exposed leaf would change along
        // with map here, because a write through a plain reference gives the map no chance to copy
        // first.
        value = "written through the reference";

        EXPECT_EQ(map.at(exposing.key), "written through the reference");
        EXPECT_EQ(constructed.at(exposing.key), before);
        EXPECT_EQ(assigned.at(exposing.key), before);
        EXPECT_EQ(held.second.at(exposing.key), before);
        EXPECT_EQ(original.count("fresh"), 0u);
        EXPECT_EQ(original.at(keyNumber(7)), "value7");
        EXPECT_EQ(constructed.size(), map.size());
    }
}

// A copy of a map with an exposed leaf copies that leaf and the nodes above
// it, shares every other node, and carries no mark: copying the copy again
// shares its root.
TYPED_TEST(PersistentHashMapHashTest, ACopySharesEveryNodeOffTheExposedPath) {
    Map<TypeParam> map = makeMap<TypeParam>(2000);
    // The temporary copy is gone after this statement; its root address stays meaningful only
    // because map is expected to share that node.
    const void* unexposedRoot = TrieInspection::rootNode(Map<TypeParam>(map));
    EXPECT_EQ(unexposedRoot, TrieInspection::rootNode(map)) << "a map filled through insert copies its root";

    // operator[] returns a reference that the map cannot track, so it has to treat the leaf as
    // writable from outside from here on, even though this statement is done with it.
    map[keyNumber(7)] = "exposed";
    const Map<TypeParam> copy = map;
    expectSharesEveryNodeOffThePath(map, copy, keyNumber(7));
    const Map<TypeParam> copyOfTheCopy = copy;
    EXPECT_EQ(TrieInspection::rootNode(copyOfTheCopy), TrieInspection::rootNode(copy));
    EXPECT_EQ(copy.at(keyNumber(7)), "exposed");
}

/// A leaf exposed, then moved by edits that hand out no reference: the node
/// that takes its place or comes above it must keep it from being shared.
struct ReshapedCase {
    std::string name;
    std::vector<std::string> keys; // each with the value "old"
    std::function<void(Map<LeadingNumberHash>&)> reshape;
    std::size_t pathAfter; // nodes that a lookup of "0" reads after the reshaping
};

// Order matters in each case: the reference is taken, the trie is reshaped around its leaf, the
// map is copied, and only then is the reference written. If the reshaping lost the mark on the
// leaf or on a node above it, the copy would share the leaf and read "written".
TEST(PersistentHashMapTest, AnExposedLeafStaysUnsharedWhenEditsReshapeTheTrieAroundIt) {
    using NumberMap = Map<LeadingNumberHash>;
    // Uses insert, which exposes nothing, so the only mark in the trie is the one that map["0"]
    // made. With operator[] the new leaves would carry marks too and could hide a lost one.
    const auto insert = [](std::vector<std::string> keys) {
        return [keys](NumberMap& map) {
            for (const std::string& key : keys) {
                map.insert({key, "new"});
            }
        };
    };
    const auto erase = [](std::vector<std::string> keys) {
        return [keys](NumberMap& map) {
            for (const std::string& key : keys) {
                map.erase(key);
            }
        };
    };
    // The path lengths follow from five hash bits per level. "0" and "0x20" (32) agree in the low
    // five bits and part in the next five, which gives two branches; with the collision node of
    // "0" and "0:b" and the leaf, that makes 4. "0x21" (33) shares its low five bits with "1", so
    // it deepens the trie beside "0" and the path of "0" stays at 2.
    const std::vector<ReshapedCase> cases = {
        {"a root leaf pushed below a new branch", {"0"}, insert({"1"}), 2},
        {"a root leaf pushed below thirteen branches", {"0"}, insert({"0x8000000000000000"}), 14},
        {"a branch above the leaf gains a child", {"0", "1"}, insert({"2", "0x21"}), 2},
        {"a leaf taken into a collision node", {"0"}, insert({"0:b"}), 2},
        {"a collision node pushed two levels down", {"0", "0:b"}, insert({"0x20"}), 4},
        {"a collision node that grows", {"0", "0:b"}, insert({"0:c"}), 2},
        {"a branch above the leaf loses a child", {"0", "1", "2"}, erase({"2"}), 2},
        {"a leaf moved up into the root", {"0", "1"}, erase({"1"}), 1},
        {"a leaf moved up out of a collision node", {"0", "0:b", "1"}, erase({"0:b"}), 2},
        {"a leaf moved up two levels", {"0", "0x20"}, erase({"0x20"}), 1},
    };
    for (const ReshapedCase& c : cases) {
        SCOPED_TRACE(c.name);
        NumberMap map = mapOfOldValues<NumberMap>(c.keys);
        std::string& value = map["0"];
        c.reshape(map);
        // Pins each case to the shape that its name promises; with another shape the rest would
        // pass without testing the reshaping.
        ASSERT_EQ(TrieInspection::nodePath(map, "0").size(), c.pathAfter);
        const NumberMap copy = map;

        value = "written";

        EXPECT_EQ(map.at("0"), "written");
        EXPECT_EQ(copy.at("0"), "old");
        // The last node of each path is the leaf of "0", and the two maps must hold separate ones.
        EXPECT_NE(TrieInspection::nodePath(copy, "0").back(), TrieInspection::nodePath(map, "0").back());
    }
}

// One copy is made before the move and one after it from the new owner. Making the first copy must
// not use up the mark, and the move has to carry it along, or second would share the leaf that
// value still refers to.
TEST(PersistentHashMapTest, AReferenceStaysPrivateAcrossSeveralCopiesAndAMove) {
    Map<std::hash<std::string>> map = makeMap<std::hash<std::string>>(100);
    std::string& value = map[keyNumber(3)];
    const Map<std::hash<std::string>> first = map;
    Map<std::hash<std::string>> moved = std::move(map);
    const Map<std::hash<std::string>> second = moved;

    value = "written";

    EXPECT_EQ(moved.at(keyNumber(3)), "written") << "a move takes the leaf over";
    EXPECT_EQ(first.at(keyNumber(3)), "value3");
    EXPECT_EQ(second.at(keyNumber(3)), "value3");
}

// A moved-from map reads as a new one and takes inserts and assignments; the
// map that took its contents holds them all.
TEST(PersistentHashMapTest, AMovedFromMapIsEmptyAndUsable) {
    using StdMap = Map<std::hash<std::string>>;
    struct Case {
        std::string name;
        std::function<StdMap(StdMap&)> move;
    };
    const std::vector<Case> cases = {
        {"move construction", [](StdMap& source) { return StdMap(std::move(source)); }},
        {"move assignment",
         [](StdMap& source) {
             StdMap target = makeMap<std::hash<std::string>>(5);
             // The target holds five entries beforehand, of which "key3" and "key4" must vanish;
             // the size and the probe for "key3" below would show them.
             target = std::move(source);
             return target;
         }},
    };
    const Model expected = {{keyNumber(0), "value0"}, {keyNumber(1), "value1"}, {keyNumber(2), "value2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StdMap source = makeMap<std::hash<std::string>>(3);

        const StdMap target = c.move(source);

        EXPECT_TRUE(sameContents(target, expected, {keyNumber(0), keyNumber(3)}));
        // Reading source after the move is intended. The map promises to be empty then, which is
        // more than the valid but unspecified state that the standard asks of its own containers
        // in general.
        EXPECT_TRUE(sameContents(source, {}, {keyNumber(0), keyNumber(1)}));
        EXPECT_EQ(source.size(), 0u);
        EXPECT_TRUE(source.empty());
        EXPECT_EQ(source.begin(), source.end());
        source["again"] = "1";
        EXPECT_TRUE(sameContents(source, {{"again", "1"}}, {"again", keyNumber(0)}));
        // Assigns over a map in use: "again" must be gone afterwards, and target must lend its
        // contents without losing them.
        source = target;
        EXPECT_TRUE(sameContents(source, expected, {"again", keyNumber(0)}));
    }
}

// ---------------------------------------------------------------------------
// Shapes, keys and values.

TEST(PersistentHashMapTest, KeysOfOneHashShareACollisionNode) {
    const Map<ZeroHash> map = makeMap<ZeroHash>(5);
    EXPECT_EQ(nodesOf(map).size(), 6u) << "one collision node and five leaves";
    for (std::size_t i = 0; i < 5; ++i) {
        const std::vector<const void*> path = TrieInspection::nodePath(map, keyNumber(i));
        ASSERT_EQ(path.size(), 2u);
        EXPECT_EQ(path.front(), TrieInspection::rootNode(map));
        EXPECT_EQ(map.at(keyNumber(i)), "value" + std::to_string(i));
    }
    // The lookup of an absent key reads the collision node, finds no equal key among its leaves
    // and stops there, so no leaf appears in the path.
    EXPECT_EQ(TrieInspection::nodePath(map, "absent"), std::vector<const void*>{TrieInspection::rootNode(map)});
}

// "a" and "c" collide; "b" differs from them in the top hash bit only, so the
// three sit below 13 branches, the deepest shape a 64-bit hash allows.
TEST(PersistentHashMapTest, KeysThatDifferInTheTopHashBitOnlySitThirteenBranchesDeep) {
    // "a" is first a root leaf, "b" then pushes it below the thirteen branches, and "c" turns it
    // into a collision node at the bottom. That extra node is why the path of "a" is one longer
    // than that of "b".
    Map<TopBitHash> map;
    map["a"] = "1";
    map["b"] = "2";
    map["c"] = "3";
    EXPECT_EQ(TrieInspection::nodePath(map, "b").size(), 14u) << "13 branches and a leaf";
    EXPECT_EQ(TrieInspection::nodePath(map, "a").size(), 15u) << "13 branches, a collision node and a leaf";
    const Model model = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    EXPECT_TRUE(sameContents(map, model, {"a", "b", "c", "d"}));

    // Without "b" the branches have nothing left to tell apart. The chain must fold up completely,
    // leaving the collision node as root and a leaf below it, hence 2.
    map.erase("b");
    EXPECT_EQ(TrieInspection::nodePath(map, "a").size(), 2u) << "the collision node moves up to the root";
    // A collision node with one leaf left gives way to that leaf, so the path shrinks from 2 to 1.
    map.erase("c");
    EXPECT_EQ(TrieInspection::nodePath(map, "a"), std::vector<const void*>{TrieInspection::rootNode(map)});
    EXPECT_TRUE(sameContents(map, {{"a", "1"}}, {"a", "b", "c"}));
}

TEST(PersistentHashMapTest, KeysMatchAsExactByteStrings) {
    const std::vector<std::string> keys = {""s, "a"s, "A"s, "a\0"s, "a\0b"s, "a "s, "ab"s, "\0"s};
    Map<std::hash<std::string>> map;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        map[keys[i]] = std::to_string(i);
    }
    ASSERT_EQ(map.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        // Builds the key anew from pointer and length, which keeps bytes after a NUL and gives the
        // string storage of its own, so the match rests on the bytes.
        const std::string sameBytes(keys[i].data(), keys[i].size());
        EXPECT_EQ(map.at(sameBytes), std::to_string(i));
    }
    EXPECT_EQ(map.count("B"), 0u);
    EXPECT_EQ(map.count("a\0\0"s), 0u);
}

TEST(PersistentHashMapTest, AtThrowsOutOfRangeForAnAbsentKey) {
    const Map<std::hash<std::string>> map = makeMap<std::hash<std::string>>(3);
    EXPECT_THROW(map.at("absent"), std::out_of_range);
    EXPECT_EQ(map.at(keyNumber(2)), "value2");
}

// The empty value made by operator[] counts as an entry: try_emplace finds the key present,
// ignores its argument and returns the stored value.
TEST(PersistentHashMapTest, OperatorBracketsInsertsADefaultValue) {
    Map<std::hash<std::string>> map;
    EXPECT_EQ(map["new"], "");
    EXPECT_EQ(map.size(), 1u);
    const auto [value, inserted] = map.try_emplace("new", "ignored");
    EXPECT_FALSE(inserted);
    EXPECT_EQ(*value, "");
}

TEST(PersistentHashMapTest, IteratorsIncrementBothWaysAndCountTheEntries) {
    const Map<std::hash<std::string>> map = makeMap<std::hash<std::string>>(100);
    EXPECT_EQ(static_cast<std::size_t>(std::distance(map.begin(), map.end())), 100u);
    auto it = map.begin();
    // The postfix form must return an independent iterator that stays at the first entry while it
    // moves on.
    const auto first = it++;
    EXPECT_EQ(first, map.begin());
    EXPECT_NE(it, first);
    EXPECT_EQ(++map.begin(), it);
    // The two temporaries are different maps, so iterators at the end must compare equal without
    // regard to the map they came from.
    EXPECT_EQ(Map<std::hash<std::string>>().begin(), Map<std::hash<std::string>>().end());
}

/// A value like the model's: shared handles, changed in place through the
/// pointer that try_emplace returns.
struct Handles {
    std::shared_ptr<int> count;
    std::shared_ptr<std::string> label;
};

// Edits go both ways, "a" in the copy and "b" in the original. They replace the handle instead of
// writing to what it points at: the pointees are shared between versions, and a write to *count
// would be seen through both.
TEST(PersistentHashMapTest, AValueChangedInPlaceIsUnseenByTheOtherVersion) {
    using HandleMap = otree::PersistentHashMap<std::string, Handles>;
    HandleMap original;
    original["a"] = Handles{std::make_shared<int>(1), std::make_shared<std::string>("x")};
    original["b"] = Handles{std::make_shared<int>(5), std::make_shared<std::string>("y")};

    HandleMap copy = original;
    copy.try_emplace("a").first->count = std::make_shared<int>(2);
    original["b"].label = std::make_shared<std::string>("z");

    EXPECT_EQ(*original.at("a").count, 1);
    EXPECT_EQ(*copy.at("a").count, 2);
    EXPECT_EQ(*original.at("b").label, "z");
    EXPECT_EQ(*copy.at("b").label, "y");
    EXPECT_EQ(original.at("a").label, copy.at("a").label) << "an untouched handle stays shared";
}

TEST(PersistentHashMapTest, DroppingEveryVersionReleasesEveryValue) {
    using HandleMap = otree::PersistentHashMap<std::string, Handles>;
    // Weak pointers watch the values without keeping them alive, so expired() tells whether any
    // version still holds one.
    std::vector<std::weak_ptr<int>> released;
    {
        HandleMap map;
        for (int i = 0; i < 300; ++i) {
            auto count = std::make_shared<int>(i);
            released.push_back(count);
            map[keyNumber(static_cast<std::size_t>(i))].count = std::move(count);
        }
        HandleMap copy = map;
        copy.erase(keyNumber(3));
        copy[keyNumber(4)].count = std::make_shared<int>(-1);
        // Until this point the map still owned values 3 and 4, although the copy had erased one
        // and replaced the other. Clearing it drops their last owner, while the rest live on in
        // the copy.
        map.clear();
        EXPECT_TRUE(released[3].expired()) << "the copy erased it and the map dropped it";
        EXPECT_TRUE(released[4].expired()) << "the copy replaced it and the map dropped it";
        EXPECT_FALSE(released[5].expired()) << "the copy still holds every other value";
    }
    for (std::size_t i = 0; i < released.size(); ++i) {
        EXPECT_TRUE(released[i].expired()) << i;
    }
}

TEST(PersistentHashMapTest, ForEachUnsharedVisitsNothingOfTheSameOrACopiedMap) {
    const Map<std::hash<std::string>> map = makeMap<std::hash<std::string>>(1000);
    const Map<std::hash<std::string>> copy = map;
    EXPECT_TRUE(unsharedKeys(map, map).empty());
    EXPECT_TRUE(unsharedKeys(map, copy).empty());
}

// The twin has equal keys and values but no common node, and sharing is what the walk goes by, so
// all 300 entries are visited although none differs. Against an empty map the walk visits
// everything, and from an empty map nothing.
TEST(PersistentHashMapTest, ForEachUnsharedVisitsEveryEntryOfMapsBuiltApart) {
    const Map<std::hash<std::string>> map = makeMap<std::hash<std::string>>(300);
    const Map<std::hash<std::string>> twin = makeMap<std::hash<std::string>>(300);
    const Map<std::hash<std::string>> empty;
    EXPECT_EQ(unsharedKeys(map, twin).size(), 300u);
    EXPECT_EQ(unsharedKeys(map, empty).size(), 300u);
    EXPECT_TRUE(unsharedKeys(empty, map).empty());
}

/// A copy whose edit moves the leaf (or collision node) of moved, which the
/// copy still shares with the original, to another depth: each map's walk
/// must skip moved however far it went, and visit only the edited entry.
struct MovedLeafCase {
    // The path lengths count the leaf: 1 means that it is the root, and a leaf below thirteen
    // branches has 14.
    std::string name;
    std::vector<std::string> original;
    std::function<void(Map<LeadingNumberHash>&)> edit;
    std::string moved;
    std::size_t pathInOriginal; // nodes that a lookup of moved reads
    std::size_t pathInCopy;
    std::unordered_set<std::string> visitedFromCopy;
    std::unordered_set<std::string> visitedFromOriginal;
};

// Two walks in step would meet a moved leaf at different depths and could take it for unshared.
// The cases move it down and up by one to thirteen levels, alone or inside a collision node, and
// compare in both directions.
TEST(PersistentHashMapTest, ForEachUnsharedSkipsASharedLeafThatAnEditMovedToAnotherDepth) {
    using NumberMap = Map<LeadingNumberHash>;
    const auto insert = [](const std::string& key) { return [key](NumberMap& map) { map[key] = "new"; }; };
    const auto erase = [](const std::string& key) { return [key](NumberMap& map) { map.erase(key); }; };
    // "1" and "0x401" (1025) show how the depths arise: their low five bits are both 1, the next
    // five both 0, and the third group is 0 against 1. Three branches are needed to part them, so
    // with the leaf the path of "1" grows from 2 to 4.
    const std::vector<MovedLeafCase> cases = {
        {"a root leaf pushed one level down", {"0"}, insert("1"), "0", 1, 2, {"1"}, {}},
        {"a root leaf pushed two levels down", {"0"}, insert("0x20"), "0", 1, 3, {"0x20"}, {}},
        {"a root leaf pushed three levels down", {"0"}, insert("0x400"), "0", 1, 4, {"0x400"}, {}},
        {"a root leaf pushed below thirteen branches",
         {"0"},
         insert("0x8000000000000000"),
         "0",
         1,
         14,
         {"0x8000000000000000"},
         {}},
        {"a leaf below the root pushed two levels down", {"0", "1"}, insert("0x401"), "1", 2, 4, {"0x401"}, {}},
        {"a deep leaf taken into a collision node", {"0", "0x400"}, insert("0:b"), "0", 4, 5, {"0:b"}, {}},
        {"a collision node pushed two levels down", {"0", "0:b"}, insert("0x20"), "0:b", 2, 4, {"0x20"}, {}},
        {"a leaf moved up two levels by an erasure", {"0", "0x20"}, erase("0x20"), "0", 3, 1, {}, {"0x20"}},
        {"a collision node moved up three levels by an erasure",
         {"0", "0:b", "0x400"},
         erase("0x400"),
         "0:b",
         5,
         2,
         {},
         {"0x400"}},
    };
    for (const MovedLeafCase& move : cases) {
        SCOPED_TRACE(move.name);
        NumberMap original = mapOfOldValues<NumberMap>(move.original);
        NumberMap copy = original;
        move.edit(copy);
        const std::vector<const void*> before = TrieInspection::nodePath(original, move.moved);
        const std::vector<const void*> after = TrieInspection::nodePath(copy, move.moved);
        ASSERT_EQ(before.size(), move.pathInOriginal);
        ASSERT_EQ(after.size(), move.pathInCopy);
        // The leaf must be the same node in both maps, not an equal one. Otherwise a visit to it
        // would be right, and the expected sets below would be wrong.
        ASSERT_EQ(before.back(), after.back()) << "both maps hold the same leaf";
        EXPECT_EQ(unsharedKeys(copy, original), move.visitedFromCopy);
        EXPECT_EQ(unsharedKeys(original, copy), move.visitedFromOriginal);
    }
}

// An edit should copy the few nodes on one path, whatever the size of the map. With up to 32
// children per branch, 100000 entries need only about four levels, whereas copying all entries
// would exceed the limit many times over.
TEST(PersistentHashMapTest, OneEditOfALargeSharedMapAllocatesAtMostFourKibibytes) {
    SKIP_UNLESS_COUNTING();
    const Map<std::hash<std::string>> original = makeMap<std::hash<std::string>>(100000);
    const std::vector<std::function<void(Map<std::hash<std::string>>&)>> edits = {
        [](Map<std::hash<std::string>>& map) { map.try_emplace("fresh", "new"); },
        [](Map<std::hash<std::string>>& map) { map[keyNumber(7)] = "changed"; },
        [](Map<std::hash<std::string>>& map) { map.erase(keyNumber(7)); },
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        // Copied outside the measured call, so the bytes counted are those of the edit alone. Each
        // edit gets a fresh copy, as one that already owned its path would allocate less.
        Map<std::hash<std::string>> copy = original;
        const std::size_t bytes = testing_support::bytesOf([&] { edits[i](copy); });
        EXPECT_LE(bytes, 4096u);
        // An edit of a shared map has to allocate its new path, so zero would mean that nothing
        // was counted or that the shared nodes were changed in place.
        EXPECT_GT(bytes, 0u);
    }
}

} // namespace
