#pragma once

#include <cstddef>
#include <string>

namespace otree::detail {

/// The most bytes of an input text that a message quotes.
constexpr std::size_t quotedInputBytes = 200;

/// Returns text as a message quotes it, between two marks: whole when it has
/// at most quotedInputBytes bytes, else its first quotedInputBytes bytes and
/// then how many more it has, so that a huge input makes a short message.
inline std::string quoteInput(const std::string& text, const char* mark = "\"") {
    if (text.size() <= quotedInputBytes) {
        return mark + text + mark;
    }
    return mark + text.substr(0, quotedInputBytes) + mark + " (and " + std::to_string(text.size() - quotedInputBytes) +
           " more bytes)";
}

} // namespace otree::detail
