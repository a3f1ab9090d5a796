#pragma once

#include <cstddef>
#include <string>

// What an error message shows of a quoted input text: at most its first 200
// bytes between quotes, then how many more bytes there are; what() ends at
// the first NUL byte, so only the quote up to there can show.
inline std::string shownQuote(const std::string& text) {
    const std::size_t most = 200;
    const std::string quoted = text.size() <= most ? "\"" + text + "\""
                                                   : "\"" + text.substr(0, most) + "\" (and " +
                                                         std::to_string(text.size() - most) + " more bytes)";
    return quoted.substr(0, quoted.find('\0'));
}
