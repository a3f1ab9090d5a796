/*
 * Turns draws from one shared engine into parameter values taken from small fixed sets. The value
 * functions choose a case with a uniform draw and build on each other: scalars come first, lists
 * and triplets are made of scalars, and randomValue picks among them all. The engine is passed by
 * reference and advances with the draws, so adding, removing or reordering a draw changes the
 * values that later calls get from the same seed.
 */
#pragma once

#include "callback/Callback.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

// Seeded randomness for the randomized tests, and random parameter values of
// every kind that make equal values, NaN, -0.0 and letter-case variants meet often.
using Rng = std::mt19937;

inline const double notANumber = std::numeric_limits<double>::quiet_NaN();

/// Returns a number from 0 to count - 1.
inline std::size_t below(Rng& rng, std::size_t count) {
    // Both bounds are inclusive, so count must be at least 1: for 0, count - 1 would wrap to the
    // largest std::size_t.
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng);
}

/// Answers true with the given probability.
inline bool chance(Rng& rng, double probability) { return std::bernoulli_distribution(probability)(rng); }

/// Returns one of choices.
template <class T>
const T& pick(Rng& rng, const std::vector<T>& choices) {
    // Needs a non-empty vector, because below needs a count of at least 1. The result refers into
    // choices and is valid only as long as that element is.
    return choices[below(rng, choices.size())];
}

// The text "1" comes both as an Expression and as a Reference, so that values with the same text
// but different alternatives meet; sameValue holds these unequal, while 0.0 and -0.0 are equal to
// it.
inline RealParameter randomReal(Rng& rng) {
    switch (below(rng, 8)) {
    case 0:
        return RealParameter(notANumber);
    case 1:
        return RealParameter(0.0);
    case 2:
        return RealParameter(-0.0);
    case 3:
        return RealParameter(1.0);
    case 4:
        return RealParameter(Expression{"1"});
    case 5:
        return RealParameter(Reference{"1"});
    case 6:
        return RealParameter(Reference{"2"});
    default:
        return RealParameter(NoValue{});
    }
}

inline IntegerParameter randomInteger(Rng& rng) {
    switch (below(rng, 5)) {
    case 0:
        return IntegerParameter(std::int32_t{1});
    case 1:
        return IntegerParameter(std::int32_t{0});
    case 2:
        return IntegerParameter(Expression{"1"});
    case 3:
        return IntegerParameter(Expression{"2"});
    default:
        return IntegerParameter(NoValue{});
    }
}

inline LogicalParameter randomLogical(Rng& rng) {
    switch (below(rng, 4)) {
    case 0:
        return LogicalParameter(true);
    case 1:
        return LogicalParameter(false);
    case 2:
        return LogicalParameter(Expression{"1"});
    default:
        return LogicalParameter(NoValue{});
    }
}

inline StringParameter randomString(Rng& rng) {
    switch (below(rng, 4)) {
    case 0:
        return StringParameter(std::string("1"));
    case 1:
        return StringParameter(std::string("a"));
    case 2:
        return StringParameter(std::string("A"));
    default:
        return StringParameter(NoValue{});
    }
}

/// Returns the results of up to most calls of draw, their number drawn first.
template <class Draw>
auto drawUpTo(Rng& rng, std::size_t most, const Draw& draw) -> std::vector<decltype(draw(rng))> {
    std::vector<decltype(draw(rng))> results;
    // The upper end is included: a most of 2 draws from below(rng, 3), giving 0, 1 or 2, so empty
    // results are ordinary.
    const std::size_t count = below(rng, most + 1);
    for (std::size_t i = 0; i < count; ++i) {
        results.push_back(draw(rng));
    }
    return results;
}

// List is named by the caller and Element is deduced from the function pointer.
template <class List, class Element>
List randomList(Rng& rng, Element (*element)(Rng&)) {
    List list;
    list.values = drawUpTo(rng, 2, element);
    return list;
}

// The editor takes a triplet of exactly three values.
inline RealTripletParameter randomTriplet(Rng& rng) {
    // The elements of a braced list are evaluated from left to right, which fixes the order of the
    // three draws; function arguments would not.
    return RealTripletParameter{{randomReal(rng), randomReal(rng), randomReal(rng)}};
}

inline ParameterValue randomValue(Rng& rng) {
    switch (below(rng, 12)) {
    case 0:
    case 1:
    case 2:
        return randomReal(rng);
    case 3:
        return randomInteger(rng);
    case 4:
        return randomLogical(rng);
    case 5:
        return randomString(rng);
    case 6:
        return randomTriplet(rng);
    case 7:
        return randomList<RealListParameter>(rng, &randomReal);
    case 8:
        return randomList<IntegerListParameter>(rng, &randomInteger);
    case 9:
        return randomList<LogicalListParameter>(rng, &randomLogical);
    case 10:
        return randomList<StringListParameter>(rng, &randomString);
    default:
        // Case 11 adds a fixed value to make equal pairs likelier: integer 1 comes up with 1/12
        // here plus 1/12 * 1/5 through randomInteger, together 1/10.
        return IntegerParameter(std::int32_t{1});
    }
}

} // namespace testing_support
