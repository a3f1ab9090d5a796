#pragma once

#include "../model/Export.h"
#include "Context.h"

#include <ostream>
#include <string>

namespace vadrel {

/// Returns the text form of context, its entries in key order:
/// `{Storey: s1, Wall: w1, Zone: z1}`, or `{}` for the empty context.
VADREL_CALLBACK_API std::string contextText(const Context& context);

/// Writes contextText(context) to out.
inline std::ostream& operator<<(std::ostream& out, const Context& context) { return out << contextText(context); }

} // namespace vadrel

// Context is a std::map, so argument-dependent lookup searches only std for
// its operators and never finds the one above. Declared here as well, it is
// found from the global namespace and from any namespace that declares no
// operator<< of its own; a host namespace that declares one writes
// `using vadrel::operator<<;` (the same function, so it never clashes with
// this declaration, also under `using namespace vadrel`).
using vadrel::operator<<;
