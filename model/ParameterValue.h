#pragma once

#include "detail/ExactNumber.h"
#include "detail/VariantTypes.h"

#include <boost/type_traits/integral_constant.hpp>
#include <boost/variant.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

/// Marks a parameter without a value; alternative 0 of every scalar kind. All markers are equal.
struct NoValue {};

/// A formula still to be evaluated by the engine.
struct Expression {
    /// The formula, as the host wrote it.
    std::string text;
};

/// Names the parameter whose value this one takes.
struct Reference {
    /// The text that names the parameter.
    std::string text;
};

/// Answers true: any two markers are equal.
inline bool operator==(const NoValue&, const NoValue&) { return true; }

/// Compares two expressions by their text, byte for byte.
inline bool operator==(const Expression& left, const Expression& right) { return left.text == right.text; }

/// Compares two references by their text, byte for byte.
inline bool operator==(const Reference& left, const Reference& right) { return left.text == right.text; }

/// A real parameter: no value, a real number, an expression or a reference.
using RealParameter = boost::variant<NoValue, double, Expression, Reference>;
/// An integer parameter: no value, a 32-bit integer or an expression.
using IntegerParameter = boost::variant<NoValue, std::int32_t, Expression>;
/// A logical parameter: no value, true or false, or an expression.
using LogicalParameter = boost::variant<NoValue, bool, Expression>;
/// A string parameter: no value or a text.
using StringParameter = boost::variant<NoValue, std::string>;

/// Three real values; stored and compared exactly like a real list.
struct RealTripletParameter {
    /// The elements, in order.
    std::vector<RealParameter> values;
};

/// A sequence of real values.
struct RealListParameter {
    /// The elements, in order.
    std::vector<RealParameter> values;
};

/// A sequence of integer values.
struct IntegerListParameter {
    /// The elements, in order.
    std::vector<IntegerParameter> values;
};

/// A sequence of logical values.
struct LogicalListParameter {
    /// The elements, in order.
    std::vector<LogicalParameter> values;
};

/// A sequence of string values.
struct StringListParameter {
    /// The elements, in order.
    std::vector<StringParameter> values;
};

/// Compares two real triplets element by element, in order.
inline bool operator==(const RealTripletParameter& left, const RealTripletParameter& right) {
    return left.values == right.values;
}

/// Compares two real lists element by element, in order.
inline bool operator==(const RealListParameter& left, const RealListParameter& right) {
    return left.values == right.values;
}

/// Compares two integer lists element by element, in order.
inline bool operator==(const IntegerListParameter& left, const IntegerListParameter& right) {
    return left.values == right.values;
}

/// Compares two logical lists element by element, in order.
inline bool operator==(const LogicalListParameter& left, const LogicalListParameter& right) {
    return left.values == right.values;
}

/// Compares two string lists element by element, in order.
inline bool operator==(const StringListParameter& left, const StringListParameter& right) {
    return left.values == right.values;
}

/// The value of one parameter. boost::variant's == compares the alternative
/// index first and then the contents with the operators above, which is
/// exactly the model's equality: a NaN equals nothing, 0.0 equals -0.0, and
/// the two text alternatives of a real never equal each other.
///
/// Threads: a value: any number of threads may read one at once; a thread
/// may change its own copy while others read theirs.
using ParameterValue =
    boost::variant<RealParameter, IntegerParameter, LogicalParameter, StringParameter, RealTripletParameter,
                   RealListParameter, IntegerListParameter, LogicalListParameter, StringListParameter>;

// A character string must not become a logical value: a pointer converts to
// bool, so LogicalParameter("brick") would hold true. The variant offers its
// converting constructors only for operands that boost's trait
// is_variant_constructible_from accepts; it refuses character arrays and
// pointers for LogicalParameter alone, so such a construction does not
// compile while the alias stays a plain variant.
namespace boost::detail::variant {
template <std::size_t N>
struct is_variant_constructible_from<const char (&)[N], vadrel::detail::VariantInternalTypes<LogicalParameter>>
    : boost::false_type {};
template <std::size_t N>
struct is_variant_constructible_from<char (&)[N], vadrel::detail::VariantInternalTypes<LogicalParameter>>
    : boost::false_type {};
template <>
struct is_variant_constructible_from<const char* const&, vadrel::detail::VariantInternalTypes<LogicalParameter>>
    : boost::false_type {};
template <>
struct is_variant_constructible_from<const char*&, vadrel::detail::VariantInternalTypes<LogicalParameter>>
    : boost::false_type {};
template <>
struct is_variant_constructible_from<const char*&&, vadrel::detail::VariantInternalTypes<LogicalParameter>>
    : boost::false_type {};
template <>
struct is_variant_constructible_from<char* const&, vadrel::detail::VariantInternalTypes<LogicalParameter>>
    : boost::false_type {};
template <>
struct is_variant_constructible_from<char*&, vadrel::detail::VariantInternalTypes<LogicalParameter>>
    : boost::false_type {};
template <>
struct is_variant_constructible_from<char*&&, vadrel::detail::VariantInternalTypes<LogicalParameter>>
    : boost::false_type {};

// std::string's constructor from a character pointer would read through a
// null one: StringParameter(nullptr) does not compile.
template <>
struct is_variant_constructible_from<const std::nullptr_t&, vadrel::detail::VariantInternalTypes<StringParameter>>
    : boost::false_type {};
template <>
struct is_variant_constructible_from<std::nullptr_t&, vadrel::detail::VariantInternalTypes<StringParameter>>
    : boost::false_type {};
template <>
struct is_variant_constructible_from<std::nullptr_t&&, vadrel::detail::VariantInternalTypes<StringParameter>>
    : boost::false_type {};

// A number becomes a real, integer or logical kind only when the kind's value
// alternative holds every value of its type exactly (holdsEveryValueOf):
// IntegerParameter(2.7), LogicalParameter(0.4), LogicalParameter(1),
// IntegerParameter(true) and RealParameter(std::int64_t{}) do not compile,
// while RealParameter(3) and IntegerParameter(std::int16_t{}) do. The
// variant's converting constructors and assignments ask the trait with the
// operand as const T&, T& or T&&; the rule answers for every arithmetic type
// in each of the three forms.
#define VADREL_DETAIL_NUMBER_RULE_FORM(Kind, Alternative, Operand)                                                     \
    template <>                                                                                                        \
    struct is_variant_constructible_from<Operand, vadrel::detail::VariantInternalTypes<Kind>>                          \
        : boost::integral_constant<bool, vadrel::detail::holdsEveryValueOf<                                            \
                                             Alternative, std::remove_cv_t<std::remove_reference_t<Operand>>>> {};
#define VADREL_DETAIL_NUMBER_RULE_KIND(Kind, Alternative, Number)                                                      \
    VADREL_DETAIL_NUMBER_RULE_FORM(Kind, Alternative, const Number&)                                                   \
    VADREL_DETAIL_NUMBER_RULE_FORM(Kind, Alternative, Number&)                                                         \
    VADREL_DETAIL_NUMBER_RULE_FORM(Kind, Alternative, Number&&)
#define VADREL_DETAIL_NUMBER_RULE(Number)                                                                              \
    VADREL_DETAIL_NUMBER_RULE_KIND(RealParameter, double, Number)                                                      \
    VADREL_DETAIL_NUMBER_RULE_KIND(IntegerParameter, std::int32_t, Number)                                             \
    VADREL_DETAIL_NUMBER_RULE_KIND(LogicalParameter, bool, Number)
VADREL_DETAIL_NUMBER_RULE(bool)
VADREL_DETAIL_NUMBER_RULE(char)
VADREL_DETAIL_NUMBER_RULE(signed char)
VADREL_DETAIL_NUMBER_RULE(unsigned char)
VADREL_DETAIL_NUMBER_RULE(wchar_t)
#if defined(__cpp_char8_t)
VADREL_DETAIL_NUMBER_RULE(char8_t)
#endif
VADREL_DETAIL_NUMBER_RULE(char16_t)
VADREL_DETAIL_NUMBER_RULE(char32_t)
VADREL_DETAIL_NUMBER_RULE(short)
VADREL_DETAIL_NUMBER_RULE(unsigned short)
VADREL_DETAIL_NUMBER_RULE(int)
VADREL_DETAIL_NUMBER_RULE(unsigned int)
VADREL_DETAIL_NUMBER_RULE(long)
VADREL_DETAIL_NUMBER_RULE(unsigned long)
VADREL_DETAIL_NUMBER_RULE(long long)
VADREL_DETAIL_NUMBER_RULE(unsigned long long)
VADREL_DETAIL_NUMBER_RULE(float)
VADREL_DETAIL_NUMBER_RULE(double)
VADREL_DETAIL_NUMBER_RULE(long double)
#undef VADREL_DETAIL_NUMBER_RULE
#undef VADREL_DETAIL_NUMBER_RULE_KIND
#undef VADREL_DETAIL_NUMBER_RULE_FORM
} // namespace boost::detail::variant
