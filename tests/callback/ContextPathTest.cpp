/*
 * Checks how a context, which maps type names to object names, is turned into an object path along
 * a given shape. The shape decides which entries are taken and in what order, and it may be passed
 * as a TypePath or as text. A shape type that the context lacks must raise std::invalid_argument,
 * with a message that quotes shape and context but stays short for a huge context.
 */
#include "callback/Callback.h"

#include "support/ThrownMessage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using vadrel::contextPath;
using vadrel::contextText;

namespace {

using ::testing::HasSubstr;
using testing_support::expectThrowsWithMessage;

// "Wall/Zone" puts the wall first although a zone holds it elsewhere, so the shape's order wins.
// "Zone/Zone" uses the same entry twice, entries outside the shape are left out, and an empty
// shape gives the empty path whatever the context holds.
TEST(ContextPathTest, NamesTheObjectOfTheShapeInTheShapesOrder) {
    struct Case {
        Context context;
        std::string shape;
        std::string path;
    };
    const std::vector<Case> cases = {
        {{{"Storey", "s1"}, {"Wall", "w1"}, {"Zone", "z1"}}, "Storey/Zone/Wall", "/Storey:s1/Zone:z1/Wall:w1"},
        {{{"Storey", "s1"}, {"Wall", "w1"}, {"Zone", "z1"}}, "Zone/Wall", "/Zone:z1/Wall:w1"},
        {{{"Storey", "s1"}, {"Wall", "w1"}, {"Zone", "z1"}}, "Wall/Zone", "/Wall:w1/Zone:z1"},
        {{{"Zone", "z1"}}, "Zone/Zone", "/Zone:z1/Zone:z1"},
        {{{"Zone", "z1"}}, "", ""},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(contextText(c.context) + " for \"" + c.shape + "\"");
        const ObjectPath path = contextPath(c.context, TypePath(ObjectPath(c.shape)));
        EXPECT_EQ(path.text(), c.path);
        EXPECT_EQ(path, ObjectPath(c.path));
        EXPECT_EQ(contextPath(c.context, c.shape).text(), c.path) << "the text overload";
    }
}

TEST(ContextPathTest, AMissingTypeThrowsNamingTheTypeShapeAndContext) {
    const Context context{{"Wall", "w1"}, {"Zone", "z1"}};
    expectThrowsWithMessage<std::invalid_argument>(
        [&] { (void)contextPath(context, TypePath(ObjectPath("Storey/Zone/Wall"))); },
        "contextPath: no type \"Storey\" of the shape \"Storey/Zone/Wall\" in the context {Wall: w1, Zone: z1}");
    EXPECT_THROW(contextPath(Context{}, TypePath(ObjectPath("Zone"))), std::invalid_argument);
    // The shape text carries the name "s1", but the message quotes the bare types, just as for the
    // TypePath above.
    expectThrowsWithMessage<std::invalid_argument>(
        [&] { (void)contextPath(context, "Storey:s1/Zone/Wall"); },
        "contextPath: no type \"Storey\" of the shape \"Storey/Zone/Wall\" in the context {Wall: w1, Zone: z1}");
    // Type names are exact.
    EXPECT_THROW(contextPath(context, TypePath(ObjectPath("Zone/wall"))), std::invalid_argument);
}

// The name alone has 1000 bytes, so a message under 400 bytes proves that the context was cut.
TEST(ContextPathTest, AHugeContextIsQuotedShort) {
    const Context context{{"Zone", std::string(1000, 'z')}};
    expectThrowsWithMessage<std::invalid_argument>(
        [&] { (void)contextPath(context, TypePath(ObjectPath("Zone/Wall"))); },
        testing::AllOf(HasSubstr("no type \"Wall\""), HasSubstr("more bytes)"), testing::SizeIs(testing::Lt(400u))));
}

} // namespace
