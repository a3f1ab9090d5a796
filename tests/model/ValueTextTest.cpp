/*
 * Pins down the exact texts that parameter values, object paths and model entries are written as.
 * Tables pair an input with its expected text, and streamed captures what the output operator
 * writes, so that it can be held against the same text as valueText. Reals get tables of their
 * own, one for the usual route through valueText and one for the stream fallback, which is called
 * directly.
 */
#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

using vadrel::valueText;

namespace {

const double infinity = std::numeric_limits<double>::infinity();
// NaN is unequal even to itself, so its row can be checked by its text but not by comparing
// values.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Each call uses a new stream, so no earlier text or format setting carries over into the result.
template <class Streamed>
std::string streamed(const Streamed& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(ValueTextTest, NamesTheKindAndWritesEveryAlternative) {
    struct Case {
        ParameterValue value;
        std::string text;
    };
    // Quotes keep a string apart from the markers: the string <no value> is written in quotes, a
    // NoValue without them. Quotes and backslashes inside a string are escaped, and a control byte
    // without a short escape becomes \x and two hex digits, as byte 1 becomes \x01. A list names
    // its kind once, in front, and its elements carry none. The kind is also what tells Real -3
    // from an integer.
    const std::vector<Case> cases = {
        {RealParameter(12.5), "Real 12.5"},
        {RealParameter(-3.0), "Real -3"},
        {RealParameter(0.1), "Real 0.1"},
        {RealParameter(1.0 / 3.0), "Real 0.3333333333333333"},
        {RealParameter(1e20), "Real 1e+20"},
        {RealParameter(-0.0), "Real -0"},
        {RealParameter(infinity), "Real inf"},
        {RealParameter(-infinity), "Real -inf"},
        {RealParameter(notANumber), "Real nan"},
        {RealParameter(NoValue{}), "Real <no value>"},
        {RealParameter(Expression{"a+b"}), "Real expression \"a+b\""},
        {RealParameter(Reference{"Zone/Wall/Area"}), "Real reference \"Zone/Wall/Area\""},
        {IntegerParameter(3), "Integer 3"},
        {IntegerParameter(std::numeric_limits<std::int32_t>::min()), "Integer -2147483648"},
        {IntegerParameter(NoValue{}), "Integer <no value>"},
        {IntegerParameter(Expression{"n + 1"}), "Integer expression \"n + 1\""},
        {LogicalParameter(true), "Logical true"},
        {LogicalParameter(false), "Logical false"},
        {LogicalParameter(NoValue{}), "Logical <no value>"},
        {LogicalParameter(Expression{"x > 1"}), "Logical expression \"x > 1\""},
        {StringParameter(std::string("brick")), "String \"brick\""},
        {StringParameter(std::string()), "String \"\""},
        {StringParameter(std::string("<no value>")), "String \"<no value>\""},
        {StringParameter(std::string("say \"hi\"\\\n\t\r\x01\x7f")), R"(String "say \"hi\"\\\n\t\r\x01\x7f")"},
        {StringParameter(NoValue{}), "String <no value>"},
        {RealTripletParameter{{1.0, 2.5, NoValue{}}}, "RealTriplet [1, 2.5, <no value>]"},
        {RealTripletParameter{{Expression{"w"}, Reference{"Zone/Depth"}, -1e-7}},
         "RealTriplet [expression \"w\", reference \"Zone/Depth\", -1e-07]"},
        {RealListParameter{}, "RealList []"},
        {RealListParameter{{0.5}}, "RealList [0.5]"},
        {RealListParameter{{0.5, NoValue{}, Expression{"x"}, Reference{"Area"}}},
         "RealList [0.5, <no value>, expression \"x\", reference \"Area\"]"},
        {IntegerListParameter{{1, -2, NoValue{}, Expression{"k"}}},
         "IntegerList [1, -2, <no value>, expression \"k\"]"},
        {IntegerListParameter{}, "IntegerList []"},
        {LogicalListParameter{{true, false, NoValue{}, Expression{"p"}}},
         "LogicalList [true, false, <no value>, expression \"p\"]"},
        {StringListParameter{{std::string("a"), NoValue{}, std::string(), std::string("b, c")}},
         "StringList [\"a\", <no value>, \"\", \"b, c\"]"},
        {StringListParameter{}, "StringList []"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(valueText(c.value), c.text);
        // A new stream prints doubles with six significant digits, yet 1.0 / 3.0 must come out as
        // 0.3333333333333333 here too. The output operator therefore cannot rely on the precision
        // of the stream it is given.
        EXPECT_EQ(streamed(c.value), c.text);
    }
}

TEST(ValueTextTest, DistinctRealsGetDistinctShortestTexts) {
    struct Case {
        double value;
        std::string text;
    };
    // nextafter gives the adjacent double, so the first three rows are direct neighbours. With 15
    // significant digits all three would read 0.1, and with a fixed 17 the first would become
    // 0.10000000000000001; the number of digits has to depend on the value. The rows
    // 1.7976931348623157e+308 and 5e-324 are the largest finite and the smallest positive double.
    const std::vector<Case> cases = {
        {0.1, "0.1"},
        {std::nextafter(0.1, 1.0), "0.10000000000000002"},
        {std::nextafter(0.1, 0.0), "0.09999999999999999"},
        {100.0, "100"},
        {123456789012.0, "123456789012"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {0.0, "0"},
        {-0.0, "-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(valueText(RealParameter(c.value)), "Real " + c.text);
    }
}

// Where the standard library lacks std::to_chars for double, reals are
// written through a stream; its texts must read back just as exactly, and
// keep the "." whatever the global locale.
TEST(ValueTextTest, StreamFallbackWritesTextsThatReadBackExactly) {
    struct Case {
        double value;
        std::string text;
    };
    // The fewest digits that read back are not enough as a rule: 100.0 with a precision of one
    // digit gives 1e+02, which reads back exactly, but the table wants 100. 0.0001 has the
    // smallest decimal exponent, -4, that the general format still writes without an e, and
    // -2.5e-310 lies in the subnormal range.
    const std::vector<Case> cases = {
        {12.5, "12.5"},
        {0.1, "0.1"},
        {std::nextafter(0.1, 1.0), "0.10000000000000002"},
        {1.0 / 3.0, "0.3333333333333333"},
        {100.0, "100"},
        {0.0001, "0.0001"},
        {1e20, "1e+20"},
        {-2.5e-310, "-2.5e-310"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-0.0, "-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Calling the fallback by name tests it even where valueText has no need of it. It returns
        // the number alone, without the Real prefix.
        EXPECT_EQ(vadrel::detail::realTextByStream(c.value), c.text);
    }
}

// The template deduces the scalar kind itself here, not ParameterValue, so a bare kind must be
// streamable and still write its prefix.
TEST(ValueTextTest, ScalarKindsStreamAsTheirParameterValue) {
    EXPECT_EQ(streamed(RealParameter(Reference{"Area"})), "Real reference \"Area\"");
    EXPECT_EQ(streamed(IntegerParameter(-7)), "Integer -7");
    EXPECT_EQ(streamed(LogicalParameter(NoValue{})), "Logical <no value>");
    EXPECT_EQ(streamed(StringParameter(std::string("brick"))), "String \"brick\"");
}

TEST(ValueTextTest, ObjectPathStreamsItsText) {
    struct Case {
        ObjectPath path;
        std::string text;
    };
    // The root has an empty text, and a path given without a leading slash gains one: Zone:z1
    // becomes /Zone:z1. A segment without a name stays as it is, with no colon added.
    const std::vector<Case> cases = {
        {ObjectPath(), ""},
        {ObjectPath("Zone:z1"), "/Zone:z1"},
        {ObjectPath("/Storey:s1/Zone:z1/Wall:w1"), "/Storey:s1/Zone:z1/Wall:w1"},
        {ObjectPath("/Zone/Wall:_all_"), "/Zone/Wall:_all_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(streamed(c.path), c.text);
    }
}

TEST(ValueTextTest, EntryStreamsItsPathAndItsParametersInNameOrder) {
    struct Case {
        ModelEntry entry;
        std::string text;
    };
    // At the root the path text is empty and the space before the brace goes with it, which gives
    // {} and not a leading blank. The wall's parameters are passed as Material, Area, Corners and
    // must come out sorted by name. The quotes around B are escaped just as in valueText.
    const std::vector<Case> cases = {
        {ModelEntry(), "{}"},
        {ModelEntry(ObjectPath("Zone:z1"), {}), "/Zone:z1 {}"},
        {ModelEntry(ObjectPath("/Zone:z1/Wall:w1"),
                    {{"Material", StringParameter(std::string("brick \"B\""))},
                     {"Area", RealParameter(12.5)},
                     {"Corners", RealTripletParameter{{RealParameter(1.0), RealParameter(NoValue{})}}}}),
         "/Zone:z1/Wall:w1 {Area: Real 12.5, Corners: RealTriplet [1, <no value>], Material: String \"brick "
         "\\\"B\\\"\"}"},
        {ModelEntry(ObjectPath(), {{"Origin", IntegerParameter(0)}}), "{Origin: Integer 0}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(streamed(c.entry), c.text);
    }
}

} // namespace
