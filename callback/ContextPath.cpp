/*
 * Builds an object path by walking a shape's types in order and taking each object name from a
 * context.
 */
#include "callback/ContextPath.h"

#include "callback/ContextText.h"
#include "model/detail/QuoteInput.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace vadrel {
namespace {

[[noreturn]] void throwMissingType(const Context& context, const TypePath& shape, const std::string& type) {
    std::ostringstream shapeText;
    shapeText << shape;
    throw std::invalid_argument("contextPath: no type " + vadrel::detail::quoteInput(type) + " of the shape " +
                                vadrel::detail::quoteInput(shapeText.str()) + " in the context " +
                                vadrel::detail::quoteInput(contextText(context), ""));
}

} // namespace

ObjectPath contextPath(const Context& context, const TypePath& shape) {
    ObjectPath path;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const std::string& type = shape.type(i);
        const auto name = context.find(type);
        if (name == context.end()) {
            // Does not return, so name is a valid entry when it is read below.
            throwMissingType(context, shape, type);
        }
        // A context holds one name per type, so a type repeated in shape gets the same name at
        // each place.
        path.append(type, name->second);
    }
    return path;
}

} // namespace vadrel
