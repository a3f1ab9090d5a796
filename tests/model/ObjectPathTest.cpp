/*
 * Checks the text form, hash, cache and segment access of an object path against fixed tables and
 * hash values worked out separately. Paths are made either by parsing text or by appending
 * segments, then read back through segments(), text() and hash(). Text and hash are cached inside
 * the object, so many tests call hash() first merely to fill that cache, then copy, assign, move
 * or append and check that no stale result shows. Equality is tested on segments, because two
 * different segment lists can share one text and one hash.
 */
#include "callback/Callback.h"

#include "support/Segments.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using testing_support::pathOf;
using testing_support::Segments;

// Parsing drops one leading slash and one trailing slash, then splits at the remaining ones, so
// empty segments survive in the middle: "Zone//Wall" gives three segments and "//Zone" gives two.
// The first colon in a segment ends the type, hence "a:b:c" is type "a" with name "b:c". Spaces
// are kept as they are.
TEST(ObjectPathTest, ParsesTheTextForm) {
    struct Case {
        std::string text;
        Segments expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"/", {}},
        {"Zone", {{"Zone", ""}}},
        {"/Zone:z1/Wall:w1", {{"Zone", "z1"}, {"Wall", "w1"}}},
        {"Zone:z1/Wall:w1", {{"Zone", "z1"}, {"Wall", "w1"}}},
        {"Zone/", {{"Zone", ""}}},
        {"Zone//Wall", {{"Zone", ""}, {"", ""}, {"Wall", ""}}},
        {"//Zone", {{"", ""}, {"Zone", ""}}},
        {"a:b:c", {{"a", "b:c"}}},
        {":b", {{"", "b"}}},
        {"a:", {{"a", ""}}},
        {" Zone:z 1", {{" Zone", "z 1"}}},
        {"A:_all_", {{"A", "_all_"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(ObjectPath(c.text).segments(), c.expected);
    }
}

// Each segment is written with a slash in front, and the colon is left out when the name is empty,
// so ("B", "") becomes "/B" and not "/B:".
TEST(ObjectPathTest, BuildsTheTextForm) {
    ObjectPath path;
    EXPECT_EQ(path.text(), "");
    path.append("A", "a1");
    path.append("B", "");
    EXPECT_EQ(path.text(), "/A:a1/B");
}

// Expected values computed independently with Python:
//   h = 0xcbf29ce484222325
//   for b in text.encode(): h = ((h ^ b) * 0x100000001b3) % 2**64
TEST(ObjectPathTest, HashesTheTextFormWithFnv1a) {
    // The root's text is empty, so no byte is mixed in and the hash stays at the FNV-1a starting
    // value.
    EXPECT_EQ(ObjectPath().hash(), 0xcbf29ce484222325ULL);
    EXPECT_EQ(ObjectPath("/A:a1/B").hash(), 0x3eddd2c48522845eULL);
}

// One element has its cache filled and the other not, and their source texts differ by the leading
// slash. The set keeps one of them only if equality and hash both ignore these differences.
TEST(ObjectPathTest, EqualPathsAreOneSetElementWhateverTheirCache) {
    const ObjectPath hashed("/Zone:z1");
    hashed.hash();
    std::unordered_set<ObjectPath> set{hashed};
    set.insert(ObjectPath("Zone:z1"));
    EXPECT_EQ(set.size(), 1u);
}

TEST(ObjectPathTest, EqualityComparesEverySegmentExactly) {
    struct Case {
        std::string left;
        std::string right;
        bool equal;
    };
    // Texts that parse to the same segments are equal: "/Zone" and "/Zone:" both give type "Zone"
    // with an empty name. Letter case counts in types and in names, and a path that is a prefix of
    // another is not equal to it.
    const std::vector<Case> cases = {
        {"/Zone:z1/Wall:w1", "Zone:z1/Wall:w1", true},
        {"", "/", true},
        {"/Zone:z1", "/zone:z1", false},
        {"/Zone:z1", "/Zone:Z1", false},
        {"/Zone:z1", "/Zone:z1/Wall:w1", false},
        {"/Zone:z1/Wall:w1", "/Zone:z1/Wall:w2", false},
        {"/Zone", "/Zone:", true},
        {"/Zone", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.left + "\" vs \"" + c.right + "\"");
        EXPECT_EQ(ObjectPath(c.left) == ObjectPath(c.right), c.equal);
        EXPECT_EQ(ObjectPath(c.left) != ObjectPath(c.right), !c.equal);
    }
}

// A colon inside a type cannot be told from the separator once the text is written, so both paths
// yield "/a:b:c" and one hash. Equality therefore has to compare the segments and may not stop at
// equal hashes or texts.
TEST(ObjectPathTest, ColonInTypeNameGivesEqualHashesButUnequalPaths) {
    const ObjectPath colonInType = pathOf({{"a:b", "c"}});
    const ObjectPath colonInName = pathOf({{"a", "b:c"}});
    EXPECT_EQ(colonInType.text(), "/a:b:c");
    EXPECT_EQ(colonInName.text(), "/a:b:c");
    EXPECT_EQ(colonInType.hash(), 0x6ff6e9210867fdfaULL);
    EXPECT_EQ(colonInName.hash(), 0x6ff6e9210867fdfaULL);
    EXPECT_FALSE(colonInType == colonInName);

    // Equal hashes put both paths in one bucket, where only the equality operator keeps them
    // apart.
    const std::unordered_set<ObjectPath> set{colonInType, colonInName};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ObjectPathTest, CopiesCarryTheCacheOfTheirSource) {
    const ObjectPath source("/Zone:z1");
    // Fills the source's cache before the copies below are taken from it.
    EXPECT_EQ(source.hash(), 0xbef1d441398ed467ULL);

    const ObjectPath constructed(source);
    EXPECT_EQ(constructed.text(), "/Zone:z1");
    EXPECT_EQ(constructed.hash(), 0xbef1d441398ed467ULL);

    // The target's own filled cache must not survive the assignment.
    ObjectPath assigned("/A:a1");
    EXPECT_EQ(assigned.hash(), 0x9a1e5d518389aed7ULL);
    assigned = source;
    EXPECT_EQ(assigned.text(), "/Zone:z1");
    EXPECT_EQ(assigned.hash(), 0xbef1d441398ed467ULL);

    // Here the target has never filled its cache, and the source is a temporary, so the assignment
    // can move.
    ObjectPath unhashedTarget("/A:a1");
    unhashedTarget = ObjectPath("/Zone:z1");
    EXPECT_EQ(unhashedTarget.hash(), 0xbef1d441398ed467ULL);

    // A source whose cache is still empty: the target's filled cache must go too.
    const ObjectPath unhashedSource("/Zone:z1");
    ObjectPath hashedTarget("/A:a1");
    EXPECT_EQ(hashedTarget.hash(), 0x9a1e5d518389aed7ULL);
    // The source has nothing cached to hand over, so an assignment that copied only a filled cache
    // would leave the hash of "/A:a1" behind in the target.
    hashedTarget = unhashedSource;
    EXPECT_EQ(hashedTarget.text(), "/Zone:z1");
    EXPECT_EQ(hashedTarget.hash(), 0xbef1d441398ed467ULL);
}

// A path moved from, by construction or assignment, with its cache filled
// or not, reads as the root: no segments, the empty text and its hash.
TEST(ObjectPathTest, AMovedFromPathReadsAsTheRoot) {
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "cache filled" : "cache empty");
        ObjectPath constructedFrom("/Zone:z1/Wall:w1");
        ObjectPath assignedFrom("/Zone:z1/Wall:w1");
        if (filled) {
            // Besides comparing the two hashes, this call fills both caches before the moves.
            EXPECT_EQ(constructedFrom.hash(), assignedFrom.hash());
        }
        const ObjectPath constructed(std::move(constructedFrom));
        ObjectPath assigned("/A:a1");
        // Fills the target's cache, so that a move assignment that kept it would show up as the
        // text "/A:a1" below.
        assigned.hash();
        assigned = std::move(assignedFrom);
        EXPECT_EQ(constructed.text(), "/Zone:z1/Wall:w1");
        EXPECT_EQ(assigned.text(), "/Zone:z1/Wall:w1");
        // Reading these objects after the move is intended: the class promises a definite state,
        // and a leftover cache would show as a text or hash that no longer fits the zero segments.
        for (const ObjectPath* movedFrom : {&constructedFrom, &assignedFrom}) {
            EXPECT_EQ(movedFrom->size(), 0u);
            EXPECT_EQ(movedFrom->text(), "");
            EXPECT_EQ(movedFrom->hash(), 0xcbf29ce484222325ULL);
            EXPECT_EQ(*movedFrom, ObjectPath());
        }
    }
}

// Appending changes the text, so a cache filled before it must be dropped. Both text() and hash()
// are read before and after, since either one could go stale.
TEST(ObjectPathTest, AppendDropsTheCachedTextAndHash) {
    ObjectPath path("/A:a1");
    EXPECT_EQ(path.text(), "/A:a1");
    EXPECT_EQ(path.hash(), 0x9a1e5d518389aed7ULL);

    path.append("B", "b1");
    EXPECT_EQ(path.text(), "/A:a1/B:b1");
    EXPECT_EQ(path.hash(), 0x71143a9432969101ULL);

    // A copy made before the append keeps the old segments and cache.
    ObjectPath copy("/A:a1");
    // With the cache filled first, the copy below starts with a filled cache too. Its append must
    // drop only its own cache and leave the one in the source usable.
    copy.hash();
    ObjectPath extended(copy);
    extended.append("B", "b1");
    EXPECT_EQ(copy.hash(), 0x9a1e5d518389aed7ULL);
    EXPECT_EQ(extended.hash(), 0x71143a9432969101ULL);
}

// The parent of a path with one segment is the root, and the root's parent is the root again, so a
// caller may climb without checking for the end.
TEST(ObjectPathTest, ParentDropsTheLastSegment) {
    struct Case {
        std::string text;
        Segments expected;
    };
    const std::vector<Case> cases = {
        {"/A:a1/B:b1", {{"A", "a1"}}},
        {"/A:a1/B:b1/C", {{"A", "a1"}, {"B", "b1"}}},
        {"/A:a1", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        ObjectPath path(c.text);
        // Fills the child's cache before parent() is called, so a parent that took over the
        // child's text or hash would be noticed.
        path.hash();
        const ObjectPath parent = path.parent();
        EXPECT_EQ(parent.segments(), c.expected);
        EXPECT_EQ(path, ObjectPath(c.text));
    }
    // The parent has a cache of its own, not the child's.
    const ObjectPath child("/A:a1/B:b1");
    EXPECT_EQ(child.hash(), 0x71143a9432969101ULL);
    EXPECT_EQ(child.parent().hash(), 0x9a1e5d518389aed7ULL);
    EXPECT_EQ(child.parent().text(), "/A:a1");
}

// The last-segment accessors fall back to empty strings on the root, while access by index throws
// when the index is out of range.
TEST(ObjectPathTest, ReadsTheLastSegmentOrTheEmptyFallback) {
    const ObjectPath path("/Zone:z1/Wall:w1");
    EXPECT_EQ(path.lastType(), "Wall");
    EXPECT_EQ(path.lastName(), "w1");
    EXPECT_EQ(path.type(0), "Zone");
    EXPECT_EQ(path.name(0), "z1");

    const ObjectPath root;
    EXPECT_EQ(root.lastType(), "");
    EXPECT_EQ(root.lastName(), "");
}

// Valid indexes run from 0 to size() - 1. Index 2 on a path of two segments is the first invalid
// one, and on the root even index 0 is.
TEST(ObjectPathTest, SegmentAccessPastTheEndThrowsOutOfRange) {
    const ObjectPath path("/Zone:z1/Wall:w1");
    EXPECT_THROW(path.type(2), std::out_of_range);
    EXPECT_THROW(path.name(2), std::out_of_range);
    EXPECT_THROW(ObjectPath().type(0), std::out_of_range);
    EXPECT_THROW(ObjectPath().name(0), std::out_of_range);
}

// Text and back is lossless only if no type holds a colon, no type or name holds a slash, and the
// last segment is not wholly empty. For example, ("A", "x/y") is written "/A:x/y" and comes back
// as ("A", "x") and ("y", "").
TEST(ObjectPathTest, ParsingTheTextFormGivesBackTheSegmentsUnlessTheTextIsAmbiguous) {
    struct Case {
        std::string label;
        Segments segments;
        std::string text;
        Segments parsedBack;
    };
    const std::vector<Case> cases = {
        {"plain", {{"Zone", "z1"}, {"Wall", "w1"}}, "/Zone:z1/Wall:w1", {{"Zone", "z1"}, {"Wall", "w1"}}},
        {"empty name", {{"Zone", ""}}, "/Zone", {{"Zone", ""}}},
        {"colon in name", {{"a", "b:c"}}, "/a:b:c", {{"a", "b:c"}}},
        {"empty type", {{"", "b"}}, "/:b", {{"", "b"}}},
        {"empty inner segment", {{"A", ""}, {"", ""}, {"B", ""}}, "/A//B", {{"A", ""}, {"", ""}, {"B", ""}}},
        {"no segments", {}, "", {}},
        {"colon in type", {{"a:b", "c"}}, "/a:b:c", {{"a", "b:c"}}},
        {"slash in type", {{"A/B", "x"}}, "/A/B:x", {{"A", ""}, {"B", "x"}}},
        {"slash in name", {{"A", "x/y"}}, "/A:x/y", {{"A", "x"}, {"y", ""}}},
        {"empty last segment", {{"A", "a"}, {"", ""}}, "/A:a/", {{"A", "a"}}},
        {"only an empty segment", {{"", ""}}, "/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ObjectPath built = pathOf(c.segments);
        EXPECT_EQ(built.text(), c.text);
        EXPECT_EQ(ObjectPath(built.text()).segments(), c.parsedBack);
    }
}

} // namespace
