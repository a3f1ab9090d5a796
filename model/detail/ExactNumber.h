#pragma once

#include <limits>
#include <type_traits>

namespace vadrel::detail {

/// Answers whether Number is a character type: a letter, not a number.
template <class Number>
constexpr bool isCharacter = std::is_same_v<Number, char> || std::is_same_v<Number, wchar_t> ||
#if defined(__cpp_char8_t)
                             std::is_same_v<Number, char8_t> ||
#endif
                             std::is_same_v<Number, char16_t> || std::is_same_v<Number, char32_t>;

/// Answers whether Number is an integer or floating type, neither bool nor a character type.
template <class Number>
constexpr bool isPlainNumber = std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool> && !isCharacter<Number>;

/// Answers whether Target holds every value of Number exactly, as a reader
/// of a value of Number in a Target expects: a bool only a bool, a number
/// only when it is neither cut (2.7 to an integer, 2^40 to 32 bits) nor
/// rounded (2^53 + 1 to a double) nor read as a truth value.
template <class Target, class Number>
constexpr bool holdsEveryValueOf = [] {
    using Limits = std::numeric_limits<Number>;
    if constexpr (std::is_same_v<Target, bool> || std::is_same_v<Number, bool>) {
        return std::is_same_v<Target, Number>;
    } else if constexpr (!isPlainNumber<Number>) {
        return false;
    } else if constexpr (std::is_floating_point_v<Target>) {
        return Limits::digits <= std::numeric_limits<Target>::digits &&
               Limits::max_exponent <= std::numeric_limits<Target>::max_exponent;
    } else {
        return std::is_integral_v<Number> && Limits::digits <= std::numeric_limits<Target>::digits &&
               (std::is_signed_v<Target> || std::is_unsigned_v<Number>);
    }
}();

} // namespace vadrel::detail
