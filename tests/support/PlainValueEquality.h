#pragma once

#include "callback/Callback.h"

#include <boost/variant.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace testing_support {

// The equality of parameter values written out plainly, kind by kind and
// alternative by alternative, for tests that check the library's own
// equality against it.
namespace plain {

inline bool sameContent(const NoValue&, const NoValue&) { return true; }
inline bool sameContent(double left, double right) { return left == right; } // a NaN equals nothing
inline bool sameContent(std::int32_t left, std::int32_t right) { return left == right; }
inline bool sameContent(bool left, bool right) { return left == right; }
inline bool sameContent(const std::string& left, const std::string& right) { return left == right; }
inline bool sameContent(const Expression& left, const Expression& right) { return left.text == right.text; }
inline bool sameContent(const Reference& left, const Reference& right) { return left.text == right.text; }

template <class Scalar>
bool sameScalar(const Scalar& left, const Scalar& right) {
    if (left.which() != right.which()) {
        return false;
    }
    return boost::apply_visitor(
        [&right](const auto& value) {
            using Alternative = std::decay_t<decltype(value)>;
            return sameContent(value, boost::get<Alternative>(right));
        },
        left);
}

inline bool sameKindContent(const RealParameter& left, const RealParameter& right) { return sameScalar(left, right); }
inline bool sameKindContent(const IntegerParameter& left, const IntegerParameter& right) {
    return sameScalar(left, right);
}
inline bool sameKindContent(const LogicalParameter& left, const LogicalParameter& right) {
    return sameScalar(left, right);
}
inline bool sameKindContent(const StringParameter& left, const StringParameter& right) {
    return sameScalar(left, right);
}
template <class List>
auto sameKindContent(const List& left, const List& right) -> decltype(left.values, true) {
    if (left.values.size() != right.values.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.values.size(); ++i) {
        if (!sameScalar(left.values[i], right.values[i])) {
            return false;
        }
    }
    return true;
}

} // namespace plain

/// Answers whether two parameter values are equal: the same kind, the same
/// alternative, equal contents (a NaN equals nothing, 0.0 equals -0.0).
inline bool sameValue(const ParameterValue& left, const ParameterValue& right) {
    if (left.which() != right.which()) {
        return false;
    }
    return boost::apply_visitor(
        [&right](const auto& value) {
            using Kind = std::decay_t<decltype(value)>;
            return plain::sameKindContent(value, boost::get<Kind>(right));
        },
        left);
}

} // namespace testing_support
