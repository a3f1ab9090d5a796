#pragma once

#include "../model/Export.h"
#include "Context.h"

#include <string>

namespace vadrel {

/// Returns the text form of context, its entries in key order:
/// `{Storey: s1, Wall: w1, Zone: z1}`, or `{}` for the empty context.
VADREL_CALLBACK_API std::string contextText(const Context& context);

} // namespace vadrel
