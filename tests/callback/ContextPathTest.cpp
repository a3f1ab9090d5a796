#include "callback/Callback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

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
    }
}

TEST(ContextPathTest, AMissingTypeThrowsNamingTheTypeShapeAndContext) {
    const Context context{{"Wall", "w1"}, {"Zone", "z1"}};
    try {
        const ObjectPath path = contextPath(context, TypePath(ObjectPath("Storey/Zone/Wall")));
        ADD_FAILURE() << "no exception; path " << path;
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "contextPath: no type \"Storey\" of the shape \"Storey/Zone/Wall\" in the context "
                                   "{Wall: w1, Zone: z1}");
    }
    EXPECT_THROW(contextPath(Context{}, TypePath(ObjectPath("Zone"))), std::invalid_argument);
    // Type names are exact.
    EXPECT_THROW(contextPath(context, TypePath(ObjectPath("Zone/wall"))), std::invalid_argument);
}

TEST(ContextPathTest, AHugeContextIsQuotedShort) {
    const Context context{{"Zone", std::string(1000, 'z')}};
    try {
        contextPath(context, TypePath(ObjectPath("Zone/Wall")));
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_THAT(error.what(), HasSubstr("no type \"Wall\""));
        EXPECT_THAT(error.what(), HasSubstr("more bytes)"));
        EXPECT_LT(std::string(error.what()).size(), 400u);
    }
}

} // namespace
