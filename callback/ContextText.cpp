/*
 * Joins a context's entries into one brace-enclosed text.
 */
#include "callback/ContextText.h"

namespace vadrel {

std::string contextText(const Context& context) {
    std::string text = "{";
    // Empty until the first entry is written, so no comma leads.
    const char* separator = "";
    for (const auto& [type, name] : context) {
        text.append(separator).append(type).append(": ").append(name);
        separator = ", ";
    }
    text += '}';
    return text;
}

} // namespace vadrel
