#pragma once

#include "Export.h"

#include <string>
#include <vector>

namespace vadrel {

/// Returns one line per thing in a path text that will not mean what it
/// seems (an empty type or segment, a ":" with no name after it, a name
/// holding ":", a blank at either end of a type or name, a leading "//", a
/// trailing "/", a last segment that the text form does not read back),
/// segments counted from 1; none for a plain text. Refuses nothing and
/// throws nothing but std::bad_alloc: the parser reads every text, and the
/// model allows all of these.
VADREL_CALLBACK_API std::vector<std::string> pathProblems(const std::string& text);

} // namespace vadrel
