#pragma once

#include "../model/Export.h"
#include "../model/ObjectPath.h"
#include "Context.h"
#include "TypePath.h"

#include <string>

namespace vadrel {

/// Returns the object path that context names for a watch of shape: for each
/// type of shape in order, the segment (type, context.at(type)); a shape
/// without segments gives the root. Throws std::invalid_argument naming the
/// first type of shape that context lacks.
VADREL_CALLBACK_API ObjectPath contextPath(const Context& context, const TypePath& shape);

/// Returns the object path that context names for a watch of the shape text
/// ("Storey/Zone/Wall"; object names in it are ignored), as the TypePath
/// overload does, and throws as it does.
inline ObjectPath contextPath(const Context& context, const std::string& shape) {
    return contextPath(context, TypePath(ObjectPath(shape)));
}

} // namespace vadrel
