#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

using Segments = std::vector<ObjectPath::Segment>;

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
    EXPECT_EQ(ObjectPath().hash(), 0xcbf29ce484222325ULL);
    EXPECT_EQ(ObjectPath("/A:a1/B").hash(), 0x3eddd2c48522845eULL);
}

TEST(ObjectPathTest, EqualPathsAreOneSetElementWhateverTheirCache) {
    const ObjectPath hashed("/Zone:z1");
    hashed.hash();
    std::unordered_set<ObjectPath> set{hashed};
    set.insert(ObjectPath("Zone:z1"));
    EXPECT_EQ(set.size(), 1u);
}

} // namespace
