/*
 * Checks a parameter path from four sides: reading it from text, building it from an object path
 * and a name, comparing it, and writing it back as text. The parsed form serves as the yardstick
 * for the others, so built paths and printed texts are compared with paths parsed from literals.
 * Tables of cases run under SCOPED_TRACE, so a failure names the text it came from. The tests
 * share no state.
 */
#include "model/ParameterPath.h"
#include "model/ObjectPath.h"

#include "support/ThrownMessage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using testing_support::expectThrowsWithMessage;

TEST(ParameterPathTest, ParsesTheObjectLevelsAndTheName) {
    struct Case {
        std::string text;
        std::size_t size;
        std::vector<std::string> types;
        std::string name;
        std::string objectText;
    };
    // The leading slash is optional on input, but the object's text comes back with one, except
    // above a lone name, where it is empty. The size counts the parameter level too:
    // "Zone:z1/Area" has one object level and size 2.
    const std::vector<Case> cases = {
        {"/Zone:z1/Wall:w1/Area", 3, {"Zone", "Wall"}, "Area", "/Zone:z1/Wall:w1"},
        {"Zone:z1/Wall:w1/Area", 3, {"Zone", "Wall"}, "Area", "/Zone:z1/Wall:w1"},
        {"Zone:z1/Area", 2, {"Zone"}, "Area", "/Zone:z1"},
        {"/Zone/Area", 2, {"Zone"}, "Area", "/Zone"},
        {"Area", 1, {}, "Area", ""},
        {"/Area", 1, {}, "Area", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        const ParameterPath path(c.text);
        EXPECT_EQ(path.size(), c.size);
        for (std::size_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(path.getType(i), c.types[i]);
        }
        EXPECT_EQ(path.getName(), c.name);
        EXPECT_EQ(path.getObjectPath().text(), c.objectText);
    }
}

TEST(ParameterPathTest, TextWithoutParameterNameThrowsQuotingTheText) {
    // Each text ends in an empty level or in one with a colon, and neither can be a parameter
    // name.
    const std::vector<std::string> texts = {
        "",           "/",      "Zone:z1/",       "Zone:z1/Area:",  "Zone:z1/Area:/",
        "Zone:z1/:x", "Zone//", "Zone:z1/Area:x", "Storey/Window/", "Area/"};
    for (const std::string& text : texts) {
        SCOPED_TRACE("text \"" + text + "\"");
        // The cast makes this an expression; a bare ParameterPath(text); would declare a variable
        // named text. The quotes in the expected message keep the empty text's case meaningful, as
        // every message contains an empty substring.
        expectThrowsWithMessage<std::invalid_argument>([&] { (void)ParameterPath(text); },
                                                       HasSubstr("\"" + text + "\""));
    }
}

TEST(ParameterPathTest, GetTypeOfTheParameterLevelThrowsOutOfRange) {
    EXPECT_THROW(ParameterPath("Area").getType(0), std::out_of_range);
    // The size is 2 here, so index 1 is within the path yet has no type, while 7 lies past its
    // end.
    EXPECT_THROW(ParameterPath("/Zone:z1/Area").getType(1), std::out_of_range);
    EXPECT_THROW(ParameterPath("/Zone:z1/Area").getType(7), std::out_of_range);
}

TEST(ParameterPathTest, ObjectAndNameConstructorMatchesTheParsedText) {
    const ParameterPath made(ObjectPath("/Zone:z1/Wall:w1"), "Area");
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(made.getType(0), "Zone");
    EXPECT_EQ(made.getType(1), "Wall");
    EXPECT_EQ(made.getName(), "Area");
    EXPECT_EQ(made.getObjectPath(), ObjectPath("/Zone:z1/Wall:w1"));
    EXPECT_TRUE(made == ParameterPath("Zone:z1/Wall:w1/Area"));

    const ParameterPath belowRoot(ObjectPath(), "Area");
    EXPECT_EQ(belowRoot.size(), 1u);
    EXPECT_TRUE(belowRoot == ParameterPath("Area"));
}

TEST(ParameterPathTest, EqualityComparesTheObjectAndTheName) {
    struct Case {
        std::string left;
        std::string right;
        bool equal;
    };
    // After the first row, which differs only in the leading slash, the rows vary the name's case,
    // the object's name, its type and the depth.
    const std::vector<Case> cases = {
        {"/Zone:z1/Area", "Zone:z1/Area", true},           {"/Zone:z1/Area", "/Zone:z1/area", false},
        {"/Zone:z1/Area", "/Zone:z2/Area", false},         {"/Zone:z1/Area", "/Room:z1/Area", false},
        {"/Zone:z1/Area", "/Zone:z1/Wall:w1/Area", false}, {"/Zone:z1/Area", "Area", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.left + "\" == \"" + c.right + "\"");
        EXPECT_EQ(ParameterPath(c.left) == ParameterPath(c.right), c.equal);
        // Asked both ways round, so that equality must be symmetric, also between paths of
        // different depth.
        EXPECT_EQ(ParameterPath(c.right) == ParameterPath(c.left), c.equal);
    }
}

} // namespace

namespace {

TEST(ParameterPathTest, TextIsTheObjectTextAndTheNameAndParsesBackToAnEqualPath) {
    struct Case {
        ParameterPath path;
        std::string text;
    };
    const std::vector<Case> cases = {
        {ParameterPath("Zone:z1/Wall:w1/Area"), "/Zone:z1/Wall:w1/Area"},
        {ParameterPath(ObjectPath("/Zone:z1/Wall:w1"), "Area"), "/Zone:z1/Wall:w1/Area"},
        {ParameterPath("/Zone/Wall/Area"), "/Zone/Wall/Area"},
        {ParameterPath("Area"), "/Area"},
        {ParameterPath(ObjectPath(), "Area"), "/Area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.path.text(), c.text);
        EXPECT_TRUE(ParameterPath(c.path.text()) == c.path);
        EXPECT_EQ(::testing::PrintToString(c.path), c.text); // through operator<<
    }
}

} // namespace
