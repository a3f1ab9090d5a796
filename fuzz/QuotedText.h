#pragma once

#include <cstddef>
#include <string>

// Where a quote of at most most bytes of text ends: before the character
// that byte most would cut, when the bytes up to it are well-formed UTF-8
// (the table of well-formed byte sequences in the Unicode standard), else at
// most.
inline std::size_t quoteCut(const std::string& text, std::size_t most) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t at = 0;
    while (at < most) {
        const unsigned char lead = byte(at);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead <= 0x7F) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        } else {
            return most;
        }
        if (at + length > text.size()) {
            return most;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char next = byte(at + i);
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
                return most;
            }
        }
        if (at + length > most) {
            return at;
        }
        at += length;
    }
    return most;
}

// What an error message shows of a quoted input text: at most its first 200
// bytes between quotes (fewer where the 200th byte would cut a UTF-8
// character), then how many more bytes there are; what() ends at the first
// NUL byte, so only the quote up to there can show.
inline std::string shownQuote(const std::string& text) {
    const std::size_t most = 200;
    const std::size_t cut = text.size() <= most ? text.size() : quoteCut(text, most);
    const std::string quoted = cut == text.size() ? "\"" + text + "\""
                                                  : "\"" + text.substr(0, cut) + "\" (and " +
                                                        std::to_string(text.size() - cut) + " more bytes)";
    return quoted.substr(0, quoted.find('\0'));
}
