#pragma once

#include "../ParameterValue.h"

#include <string>
#include <type_traits>

namespace vadrel::detail {

/// Answers whether Value is a bare number, bool, character pointer (a string
/// literal decays to one) or std::string, or an alternative of the scalar
/// kinds on its own (NoValue, Expression, Reference): a value that does not
/// say which parameter kind it is.
template <class Value>
constexpr bool isBareValue =
    std::is_arithmetic_v<std::decay_t<Value>> || std::is_same_v<std::decay_t<Value>, const char*> ||
    std::is_same_v<std::decay_t<Value>, char*> || std::is_same_v<std::decay_t<Value>, std::string> ||
    std::is_same_v<std::decay_t<Value>, NoValue> || std::is_same_v<std::decay_t<Value>, Expression> ||
    std::is_same_v<std::decay_t<Value>, Reference>;

} // namespace vadrel::detail
