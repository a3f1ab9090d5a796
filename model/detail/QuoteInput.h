#pragma once

#include <cstddef>
#include <string>

namespace vadrel::detail {

/// The most bytes of an input text that a message quotes.
constexpr std::size_t kQuotedInputBytes = 200;

/// Returns the length of the UTF-8 sequence that starts at text[at], or 0
/// when no valid sequence starts there (a stray or overlong byte, a
/// surrogate, a code point past U+10FFFF, a sequence cut short).
inline std::size_t utf8SequenceLength(const std::string& text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = at + 2; i < at + length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

/// Returns where a quote of at most limit bytes of text ends: before the
/// character that limit would cut when the text is UTF-8 up to there, else
/// at limit (a text that is not UTF-8 is cut at the byte).
inline std::size_t quoteEnd(const std::string& text, std::size_t limit) {
    std::size_t at = 0;
    while (at < limit) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            return limit;
        }
        if (at + length > limit) {
            return at;
        }
        at += length;
    }
    return limit;
}

/// Returns text as a message quotes it, between two marks: whole when it has
/// at most kQuotedInputBytes bytes, else its first kQuotedInputBytes bytes (fewer
/// when that would cut a UTF-8 character) and then how many more it has, so
/// that a huge input makes a short message.
inline std::string quoteInput(const std::string& text, const char* mark = "\"") {
    if (text.size() <= kQuotedInputBytes) {
        return mark + text + mark;
    }
    const std::size_t end = quoteEnd(text, kQuotedInputBytes);
    return mark + text.substr(0, end) + mark + " (and " + std::to_string(text.size() - end) + " more bytes)";
}

} // namespace vadrel::detail
