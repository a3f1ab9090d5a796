#pragma once

#include "model/ObjectPath.h"
#include "model/ParameterValue.h"

#include <string>
#include <utility>

namespace testing_support {

/// Returns the object path of text.
inline ObjectPath path(const std::string& text) { return ObjectPath(text); }

/// Returns value as a parameter value of the real kind.
inline ParameterValue real(double value) { return RealParameter(value); }

/// Returns a real of any alternative (no value, an expression, a reference) as a parameter value.
inline ParameterValue real(RealParameter value) { return ParameterValue(std::move(value)); }

} // namespace testing_support
