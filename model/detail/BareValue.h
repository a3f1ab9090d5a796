#pragma once

#include <type_traits>

namespace vadrel::detail {

/// Answers whether Value is a bare number, bool or character pointer (a string
/// literal decays to one): a value that does not say which parameter kind it is.
template <class Value>
constexpr bool isBareValue =
    std::is_arithmetic_v<std::decay_t<Value>> || std::is_same_v<std::decay_t<Value>, const char*> ||
    std::is_same_v<std::decay_t<Value>, char*>;

} // namespace vadrel::detail
