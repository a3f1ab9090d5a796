/*
 * Checks how a TypePath is made from an ObjectPath or ParameterPath and how it behaves afterwards.
 * Paths are parsed from text, reduced to their types, and read back through typesOf() as plain
 * string lists, so a failure prints the types. The equality cases instead build their paths with
 * typePathOf(), which needs no path text. Tests of parent(), lastType() and append() rest on the
 * same equality, comparing results with paths parsed separately.
 */
#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads through size() and type() alone, so these two must agree: type(i) may not throw for an
// index below size().
std::vector<std::string> typesOf(const TypePath& path) {
    std::vector<std::string> types;
    for (std::size_t i = 0; i < path.size(); ++i) {
        types.push_back(path.type(i));
    }
    return types;
}

// Starts from the path without segments and appends, so an empty list gives a path equal to
// TypePath().
TypePath typePathOf(const std::vector<std::string>& types) {
    TypePath path;
    for (const std::string& type : types) {
        path.append(type);
    }
    return path;
}

TEST(TypePathTest, KeepsTheTypesOfAnObjectPathAndDropsTheNames) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // A leading slash adds no segment, but an empty segment counts: "Zone//:x" splits into "Zone",
    // "" and ":x", whose type before the colon is empty, giving three types.
    const std::vector<Case> cases = {
        {"", {}},
        {"/Zone:_all_", {"Zone"}},
        {"/Zone:z1", {"Zone"}},
        {"/Zone", {"Zone"}},
        {"/Zone:z1/Wall:w1", {"Zone", "Wall"}},
        {"Zone//:x", {"Zone", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("object path \"" + c.text + "\"");
        EXPECT_EQ(typesOf(TypePath(ObjectPath(c.text))), c.expected);
    }
}

TEST(TypePathTest, ObjectPathsThatDifferOnlyInNamesGiveEqualTypePaths) {
    const TypePath all(ObjectPath("/Zone:_all_"));
    EXPECT_EQ(all, TypePath(ObjectPath("/Zone:z1")));
    EXPECT_EQ(all, TypePath(ObjectPath("/Zone")));
    EXPECT_EQ(TypePath(ObjectPath("A:a1/B:b7")), TypePath(ObjectPath("/A/B")));
}

TEST(TypePathTest, EndsTheTypesOfAParameterPathWithItsName) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // The last segment is the parameter's name and is kept whole; only the object segments before
    // it lose their names.
    const std::vector<Case> cases = {
        {"Area", {"Area"}},
        {"/Zone:z1/Area", {"Zone", "Area"}},
        {"/A:a/B:b/p", {"A", "B", "p"}},
        {"A/B/p", {"A", "B", "p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("parameter path \"" + c.text + "\"");
        EXPECT_EQ(typesOf(TypePath(ParameterPath(c.text))), c.expected);
    }
}

TEST(TypePathTest, ParameterBelowTheRootHasAParentWithoutSegmentsAndEmptyLastType) {
    const TypePath parameter(ParameterPath("Area"));
    ASSERT_EQ(parameter.size(), 1u);
    EXPECT_EQ(parameter.lastType(), "Area");

    // Dropping the only segment leaves size 0, where lastType() gives an empty string instead of
    // throwing.
    const TypePath parent = parameter.parent();
    EXPECT_EQ(parent.size(), 0u);
    EXPECT_EQ(parent.lastType(), "");
    EXPECT_EQ(parent, TypePath());
    EXPECT_EQ(TypePath().lastType(), "");
}

TEST(TypePathTest, ParentOfAParameterTypePathEqualsTheTypePathOfItsOwner) {
    const TypePath parent = TypePath(ParameterPath("/A:a/B:b/p")).parent();
    EXPECT_EQ(typesOf(parent), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(parent.lastType(), "B");
    EXPECT_EQ(parent, TypePath(ObjectPath("/A:x/B:y")));
    EXPECT_EQ(parent, TypePath(ObjectPath("A/B")));
    EXPECT_NE(parent, TypePath(ObjectPath("/A:x/B:y/C")));
}

TEST(TypePathTest, AppendAddsOneSegmentAtTheEnd) {
    TypePath path(ObjectPath("/Zone:z1"));
    path.append("Wall");
    EXPECT_EQ(typesOf(path), (std::vector<std::string>{"Zone", "Wall"}));
    EXPECT_EQ(path.lastType(), "Wall");
    EXPECT_EQ(path, TypePath(ObjectPath("Zone/Wall")));
}

TEST(TypePathTest, TypeOutOfRangeThrows) {
    const TypePath path(ObjectPath("/Zone:z1/Wall:w1"));
    EXPECT_EQ(path.type(1), "Wall");
    // The path has two segments, so 2 is the first index out of range.
    EXPECT_THROW(path.type(2), std::out_of_range);
    EXPECT_THROW(TypePath().type(0), std::out_of_range);
}

TEST(TypePathTest, EqualityComparesEveryTypeExactly) {
    struct Case {
        std::vector<std::string> left;
        std::vector<std::string> right;
        bool equal;
    };
    // The last case keeps one empty segment apart from no segments: the sizes are 1 and 0.
    const std::vector<Case> cases = {
        {{}, {}, true},
        {{"Zone", "Wall"}, {"Zone", "Wall"}, true},
        {{"Zone", "Wall"}, {"Zone", "wall"}, false},
        {{"Zone"}, {"Zone", "Wall"}, false},
        {{"Zone", "Wall"}, {"Wall", "Zone"}, false},
        {{"Zone"}, {"Zone "}, false},
        {{""}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.left) + " vs " + ::testing::PrintToString(c.right));
        const TypePath left = typePathOf(c.left);
        const TypePath right = typePathOf(c.right);
        // Both operators are checked, since a change to one could leave them contradicting each
        // other.
        EXPECT_EQ(left == right, c.equal);
        EXPECT_EQ(left != right, !c.equal);
    }
}

} // namespace
