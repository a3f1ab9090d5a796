/*
 * Pins down what equality means for parameter values and for model entries, using tables of pairs
 * with the expected answer. A value counts as equal only if its kind, the alternative held inside
 * it and the contents all agree, with doubles compared as numbers and not bit by bit. Entries
 * build on this: they compare their parameters through the same value equality and leave out their
 * path. The table loops compare each pair in both directions, so an asymmetric comparison fails
 * too.
 */
#include "callback/Callback.h"

#include "support/Shorthands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using testing_support::real;

// NaN differs from everything under the floating-point comparison, itself included, so each value
// holding it is expected to be unequal to its twin.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// These helpers wrap a plain number, flag or string in its parameter type and then in
// ParameterValue. Cases that hold a marker or an expression of these kinds spell out both wrappers
// instead, because the helpers take plain values only.
ParameterValue integer(std::int32_t value) { return ParameterValue(IntegerParameter(value)); }
ParameterValue logical(bool value) { return ParameterValue(LogicalParameter(value)); }
ParameterValue text(const std::string& value) { return ParameterValue(StringParameter(value)); }

// The table goes from single values through mixed kinds to sequences. In a sequence, length, order
// and every element's alternative count, and so does the sequence kind itself.
TEST(ParameterValueTest, ValuesAreEqualOnlyWithTheSameKindAlternativeAndContents) {
    struct Case {
        // Shown through SCOPED_TRACE when a comparison fails, since the loop has the same source
        // line for all rows.
        std::string label;
        ParameterValue left;
        ParameterValue right;
        bool equal;
    };
    // Doubles follow numeric comparison: 0.0 equals -0.0 although their bits differ, so a bytewise
    // comparison would fail here. Alternatives never stand in for one another: the expression "x"
    // is not the reference "x", the integer expression "1" is not the number 1, and an empty
    // expression or empty string is not the NoValue marker. Empty lists are equal within one kind
    // but not across kinds. A triplet may be built with two elements, and equality then compares
    // those two.
    const std::vector<Case> cases = {
        // RealParameter
        {"real same double", real(1.5), real(1.5), true},
        {"real other double", real(1.5), real(2.5), false},
        {"real NaN against NaN", real(notANumber), real(notANumber), false},
        {"real NaN against a number", real(notANumber), real(0.0), false},
        {"real 0.0 against -0.0", real(0.0), real(-0.0), true},
        {"real markers", real(NoValue{}), real(NoValue{}), true},
        {"real marker against 0.0", real(NoValue{}), real(0.0), false},
        {"real same expression", real(Expression{"a+b"}), real(Expression{"a+b"}), true},
        {"real expression letter case", real(Expression{"a+b"}), real(Expression{"A+b"}), false},
        {"real same reference", real(Reference{"Area"}), real(Reference{"Area"}), true},
        {"real references to other parameters", real(Reference{"Area"}), real(Reference{"Height"}), false},
        {"real reference letter case", real(Reference{"Area"}), real(Reference{"area"}), false},
        {"real expression against reference of one text", real(Expression{"x"}), real(Reference{"x"}), false},
        {"real empty expression against marker", real(Expression{""}), real(NoValue{}), false},
        // IntegerParameter
        {"integer same number", integer(1), integer(1), true},
        {"integer other number", integer(1), integer(-1), false},
        {"integer markers", ParameterValue(IntegerParameter(NoValue{})), ParameterValue(IntegerParameter(NoValue{})),
         true},
        {"integer expression against number", ParameterValue(IntegerParameter(Expression{"1"})), integer(1), false},
        {"integer same expression", ParameterValue(IntegerParameter(Expression{"n"})),
         ParameterValue(IntegerParameter(Expression{"n"})), true},
        // LogicalParameter
        {"logical same flag", logical(true), logical(true), true},
        {"logical other flag", logical(true), logical(false), false},
        {"logical marker against false", ParameterValue(LogicalParameter(NoValue{})), logical(false), false},
        {"logical same expression", ParameterValue(LogicalParameter(Expression{"p"})),
         ParameterValue(LogicalParameter(Expression{"p"})), true},
        // StringParameter
        {"string same text", text("Wall"), text("Wall"), true},
        {"string letter case", text("Wall"), text("wall"), false},
        {"string prefix", text("Wal"), text("Wall"), false},
        {"string empty text against marker", text(""), ParameterValue(StringParameter(NoValue{})), false},
        {"string markers", ParameterValue(StringParameter(NoValue{})), ParameterValue(StringParameter(NoValue{})),
         true},
        // Different kinds never compare equal.
        {"integer 1 against real 1.0", integer(1), real(1.0), false},
        {"logical true against integer 1", logical(true), integer(1), false},
        {"real marker against integer marker", real(NoValue{}), ParameterValue(IntegerParameter(NoValue{})), false},
        {"string against real expression of one text", text("x"), real(Expression{"x"}), false},
        // Sequence kinds
        {"triplet same elements", ParameterValue(RealTripletParameter{{1.0, 2.0, 3.0}}),
         ParameterValue(RealTripletParameter{{1.0, 2.0, 3.0}}), true},
        {"triplet against list of the same elements", ParameterValue(RealTripletParameter{{1.0, 2.0, 3.0}}),
         ParameterValue(RealListParameter{{1.0, 2.0, 3.0}}), false},
        {"triplet of two elements", ParameterValue(RealTripletParameter{{1.0, 2.0}}),
         ParameterValue(RealTripletParameter{{1.0, 2.0}}), true},
        {"triplet with NaN", ParameterValue(RealTripletParameter{{1.0, notANumber, 3.0}}),
         ParameterValue(RealTripletParameter{{1.0, notANumber, 3.0}}), false},
        {"real list -0.0 against 0.0", ParameterValue(RealListParameter{{-0.0, 1.0}}),
         ParameterValue(RealListParameter{{0.0, 1.0}}), true},
        {"real list other order", ParameterValue(RealListParameter{{1.0, 2.0}}),
         ParameterValue(RealListParameter{{2.0, 1.0}}), false},
        {"real list other length", ParameterValue(RealListParameter{{1.0, 2.0}}),
         ParameterValue(RealListParameter{{1.0, 2.0, 3.0}}), false},
        {"real list references to other parameters", ParameterValue(RealListParameter{{Reference{"Area"}}}),
         ParameterValue(RealListParameter{{Reference{"Height"}}}), false},
        {"real list expression against reference", ParameterValue(RealListParameter{{Expression{"x"}}}),
         ParameterValue(RealListParameter{{Reference{"x"}}}), false},
        {"real lists empty", ParameterValue(RealListParameter{}), ParameterValue(RealListParameter{}), true},
        {"real list empty against one marker", ParameterValue(RealListParameter{}),
         ParameterValue(RealListParameter{{NoValue{}}}), false},
        {"integer list same elements", ParameterValue(IntegerListParameter{{1, 2}}),
         ParameterValue(IntegerListParameter{{1, 2}}), true},
        {"integer list number against expression", ParameterValue(IntegerListParameter{{1}}),
         ParameterValue(IntegerListParameter{{Expression{"1"}}}), false},
        {"integer lists empty", ParameterValue(IntegerListParameter{}), ParameterValue(IntegerListParameter{}), true},
        {"logical list same elements", ParameterValue(LogicalListParameter{{true, false}}),
         ParameterValue(LogicalListParameter{{true, false}}), true},
        {"logical list other order", ParameterValue(LogicalListParameter{{true, false}}),
         ParameterValue(LogicalListParameter{{false, true}}), false},
        {"string list same elements", ParameterValue(StringListParameter{{std::string("a"), std::string("b")}}),
         ParameterValue(StringListParameter{{std::string("a"), std::string("b")}}), true},
        {"string list other length", ParameterValue(StringListParameter{{std::string("a")}}),
         ParameterValue(StringListParameter{{std::string("a"), std::string("")}}), false},
        {"string lists empty", ParameterValue(StringListParameter{}), ParameterValue(StringListParameter{}), true},
        {"empty integer list against empty real list", ParameterValue(IntegerListParameter{}),
         ParameterValue(RealListParameter{}), false},
    };
    // Each row is checked on its own with EXPECT, so one wrong row does not hide the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.left == c.right, c.equal);
        // The swapped comparison matters for rows of unequal length: a loop over the left elements
        // alone would accept {1.0, 2.0} against {1.0, 2.0, 3.0} in one direction.
        EXPECT_EQ(c.right == c.left, c.equal);
    }
}

// Rules out a shortcut that returns true when both operands have the same address. Such a shortcut
// would make a NaN value equal to itself here but unequal to a copy of it.
TEST(ParameterValueTest, NanIsUnequalEvenToTheSameValueObject) {
    const ParameterValue value = real(notANumber);
    EXPECT_FALSE(value == value);
}

// An entry's path plays no part in its equality, so two entries at different places with the same
// parameters are equal. Names are matched with letter case, and each parameter's value by the
// rules of the test above, which carries NaN and signed zero over to whole entries.
TEST(ParameterValueTest, EntriesAreEqualWhenTheirParametersAreWhateverTheirPaths) {
    using Parameters = ModelEntry::Parameters;
    struct Case {
        std::string label;
        ModelEntry left;
        ModelEntry right;
        bool equal;
    };
    // Used as the differing path in the first row. The other rows keep the same path or use a
    // default entry, so that only the parameters can decide the result.
    const ObjectPath wall("/Zone:z1/Wall:w1");
    const ObjectPath door("/Zone:z1/Door:d1");
    // Added and removed parameters are separate rows because one side's names are then a subset of
    // the other's; looking up only the smaller side's parameters would find them all and wrongly
    // report equality. A change of kind, integer 1 to real 1.0, is a difference as well, although
    // the numbers agree.
    const std::vector<Case> cases = {
        {"same parameters, other paths", ModelEntry(wall, Parameters{{"Area", real(2.0)}, {"Name", text("w")}}),
         ModelEntry(door, Parameters{{"Area", real(2.0)}, {"Name", text("w")}}), true},
        {"default entry against entry without parameters", ModelEntry(), ModelEntry(wall, Parameters{}), true},
        {"default entry against entry with a parameter", ModelEntry(),
         ModelEntry(wall, Parameters{{"Area", real(2.0)}}), false},
        {"parameter added", ModelEntry(wall, Parameters{{"Area", real(2.0)}}),
         ModelEntry(wall, Parameters{{"Area", real(2.0)}, {"Height", real(3.0)}}), false},
        {"parameter removed", ModelEntry(wall, Parameters{{"Area", real(2.0)}, {"Height", real(3.0)}}),
         ModelEntry(wall, Parameters{{"Height", real(3.0)}}), false},
        {"parameter renamed", ModelEntry(wall, Parameters{{"Area", real(2.0)}}),
         ModelEntry(wall, Parameters{{"area", real(2.0)}}), false},
        {"parameter changes kind", ModelEntry(wall, Parameters{{"Area", integer(1)}}),
         ModelEntry(wall, Parameters{{"Area", real(1.0)}}), false},
        {"parameter -0.0 against 0.0", ModelEntry(wall, Parameters{{"Area", real(-0.0)}}),
         ModelEntry(wall, Parameters{{"Area", real(0.0)}}), true},
        {"parameter NaN in both", ModelEntry(wall, Parameters{{"Area", real(notANumber)}}),
         ModelEntry(wall, Parameters{{"Area", real(notANumber)}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.left == c.right, c.equal);
        // Together with the line above, this asks the added and removed rows from the smaller side
        // and from the larger one.
        EXPECT_EQ(c.right == c.left, c.equal);
        // Inequality must be the exact opposite of equality, also for NaN, where == yields false
        // and != must therefore yield true.
        EXPECT_EQ(c.left != c.right, !c.equal);
    }
}

} // namespace
