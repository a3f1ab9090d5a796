/*
 * Checks how single values are read out of a model. valueAs turns a ParameterValue into an
 * optional of a plain C++ type, and findParameter looks a value up in a ModelTree by path and
 * answers a pointer. The first test runs a table through valueAs; the others share one small tree
 * from a fixture. They hold the pointer against nullptr before dereferencing it, because absence
 * is an ordinary answer, whereas a path text without a parameter name throws.
 */
#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using vadrel::findParameter;
using vadrel::valueAs;
using vadrel::valueText;

namespace {

TEST(ValueAccessTest, ValueAsGivesThePlainValueOfItsOwnKindOnly) {
    // What valueAs answers for each of the four plain types.
    struct Case {
        ParameterValue value;
        // An empty optional means that valueAs must refuse that type for the row, so a row fills
        // at most one of these four fields.
        std::optional<double> real;
        std::optional<std::int32_t> integer;
        std::optional<bool> logical;
        std::optional<std::string> text;
    };
    // Zero, false and the empty string stand beside the NoValue rows because they must not pass
    // for missing: IntegerParameter(0) answers 0, IntegerParameter(NoValue{}) answers nothing.
    // Kinds are not converted into each other, so IntegerParameter(3) is empty when asked for as a
    // double, and a list of one element is not unwrapped.
    const std::vector<Case> cases = {
        {RealParameter(12.5), 12.5, std::nullopt, std::nullopt, std::nullopt},
        {RealParameter(1e-300), 1e-300, std::nullopt, std::nullopt, std::nullopt},
        {RealParameter(NoValue{}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {RealParameter(Expression{"a+b"}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {RealParameter(Reference{"Zone/Wall/Area"}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {IntegerParameter(3), std::nullopt, 3, std::nullopt, std::nullopt},
        {IntegerParameter(0), std::nullopt, 0, std::nullopt, std::nullopt},
        {IntegerParameter(NoValue{}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {IntegerParameter(Expression{"n"}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {LogicalParameter(false), std::nullopt, std::nullopt, false, std::nullopt},
        {LogicalParameter(true), std::nullopt, std::nullopt, true, std::nullopt},
        {LogicalParameter(NoValue{}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {LogicalParameter(Expression{"p"}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {StringParameter(std::string("brick")), std::nullopt, std::nullopt, std::nullopt, "brick"},
        {StringParameter(std::string()), std::nullopt, std::nullopt, std::nullopt, ""},
        {StringParameter(NoValue{}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {RealTripletParameter{{1.0, 2.0, 3.0}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {RealListParameter{{1.0}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {IntegerListParameter{{1}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {LogicalListParameter{{true}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {StringListParameter{{std::string("brick")}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(valueText(c.value));
        // Comparing optionals also compares whether they hold a value, and the doubles must match
        // exactly, with no tolerance.
        EXPECT_EQ(valueAs<double>(c.value), c.real);
        EXPECT_EQ(valueAs<std::int32_t>(c.value), c.integer);
        EXPECT_EQ(valueAs<bool>(c.value), c.logical);
        EXPECT_EQ(valueAs<std::string>(c.value), c.text);
    }
}

// A zone with one wall; the wall holds an area and a material.
class FindParameterTest : public testing::Test {
protected:
    // Setting a parameter on the wall's path is enough to make the zone and the wall; neither is
    // added by a call of its own. GoogleTest builds a new fixture for each test, so no test sees
    // another's tree.
    const ModelTree state =
        ModelEditor(ModelTree())
            .setParameter(ObjectPath("/Zone:z1/Wall:w1"), "Area", RealParameter(12.5))
            .setParameter(ObjectPath("/Zone:z1/Wall:w1"), "Material", StringParameter(std::string("brick")))
            .commit();
};

TEST_F(FindParameterTest, FindsTheValueOfAPresentParameter) {
    const ParameterValue* area = findParameter(state, ParameterPath("/Zone:z1/Wall:w1/Area"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(*area, ParameterValue(RealParameter(12.5)));
    // The path is put together from an object path and a name here, and lacks the leading slash;
    // it must still reach the same wall as the full text does.
    const ParameterValue* material = findParameter(state, ParameterPath(ObjectPath("Zone:z1/Wall:w1"), "Material"));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(*material, ParameterValue(StringParameter(std::string("brick"))));
}

TEST_F(FindParameterTest, TakesTheParameterPathAsAText) {
    const ParameterValue* area = findParameter(state, "Zone:z1/Wall:w1/Area");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(*area, ParameterValue(RealParameter(12.5)));
    EXPECT_EQ(findParameter(state, "/Zone:z1/Wall:w1/Height"), nullptr);
    // The text ends after the slash, which leaves no name, so the path is malformed and throws.
    // The Height lookup above is well formed and merely finds nothing.
    EXPECT_THROW(findParameter(state, "Zone:z1/"), std::invalid_argument) << "no parameter name";
}

TEST_F(FindParameterTest, AnswersNullptrForAnAbsentObjectOrParameter) {
    const std::vector<std::string> absent = {
        "/Zone:z1/Wall:w2/Area",   // no such wall
        "/Zone:z2/Wall:w1/Area",   // no such zone
        "/Wall:w1/Area",           // the wall lies below the zone, not the root
        "/Zone:z1/Window:w1/Area", // no object of that type
        "/Zone:z1/Wall:w1/area",   // names are exact
        "/Zone:z1/Wall:w1/Height", // no such parameter
        "/Zone:z1/Area",           // the zone holds no parameters
        "/Area",                   // the root holds no parameters
    };
    for (const std::string& text : absent) {
        SCOPED_TRACE(text);
        EXPECT_EQ(findParameter(state, ParameterPath(text)), nullptr);
    }
}

TEST_F(FindParameterTest, ReadsTheStateItIsGivenOnly) {
    // The commit makes a second tree and must leave state untouched, so one path reads 12.5 in the
    // old tree and 14.0 in the new one.
    const ModelTree edited =
        ModelEditor(state).setParameter(ObjectPath("/Zone:z1/Wall:w1"), "Area", RealParameter(14.0)).commit();
    const ParameterPath area("/Zone:z1/Wall:w1/Area");
    ASSERT_NE(findParameter(state, area), nullptr);
    ASSERT_NE(findParameter(edited, area), nullptr);
    EXPECT_EQ(valueAs<double>(*findParameter(state, area)), 12.5);
    EXPECT_EQ(valueAs<double>(*findParameter(edited, area)), 14.0);
    // The temporary tree lives until the end of this statement, so the pointer is compared at once
    // and not kept.
    EXPECT_EQ(findParameter(ModelTree(), area), nullptr);
}

} // namespace
