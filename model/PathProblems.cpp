/*
 * Walks a path text the way the object path parser would and describes in plain English whatever
 * may surprise its writer. The text is cut into segments, each segment is checked on its own, and
 * the findings that need the whole path come last. The checks share one vector and only append to
 * it, so the lines follow the order of the segments.
 */
#include "model/PathProblems.h"

#include "model/detail/QuoteInput.h"

#include <cstddef>
#include <string>
#include <vector>

namespace {

using vadrel::detail::quoteInput;
using Lines = std::vector<std::string>;

// The segment texts as ObjectPath reads them: one leading "/" skipped, then
// split at every "/"; a "/" at the very end opens no segment.
std::vector<std::string> segmentTexts(const std::string& text) {
    std::vector<std::string> segments;
    std::size_t start = (!text.empty() && text[0] == '/') ? 1 : 0;
    while (start < text.size()) {
        const std::size_t slash = text.find('/', start);
        const std::size_t end = slash == std::string::npos ? text.size() : slash;
        segments.push_back(text.substr(start, end - start));
        // Steps over the "/" found. "A/" gives "A" and then start 2, the size, which ends the
        // loop; "A//" still has a "/" at 2 and so yields an empty second segment.
        start = end + 1;
    }
    return segments;
}

// Compares with fixed characters, so the answer depends on no locale and a negative char is
// harmless, unlike with std::isspace.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The parser keeps blanks: " Wall" is another type than "Wall".
void checkBlanks(const std::string& where, const char* part, const std::string& text, Lines& lines) {
    // front() and back() need a non-empty string. A text of one blank gets both lines below.
    if (text.empty()) {
        return;
    }
    if (isBlank(text.front())) {
        lines.push_back(where + ": the " + part + " " + quoteInput(text) + " starts with a blank, which is part of it");
    }
    if (isBlank(text.back())) {
        lines.push_back(where + ": the " + part + " " + quoteInput(text) + " ends with a blank, which is part of it");
    }
}

void checkEmptySegment(std::size_t number, Lines& lines) {
    // Segment 1 can be empty only after a skipped leading "/", so here the text surely starts with
    // "//".
    if (number == 1) {
        lines.push_back("the text starts with \"//\": one leading \"/\" is optional, the second one opens an empty "
                        "first segment (an empty type, no name)");
    } else {
        lines.push_back("segment " + std::to_string(number) +
                        " is empty (\"//\"): a segment with an empty type and no name");
    }
}

void checkSegment(const std::string& segment, std::size_t number, Lines& lines) {
    if (segment.empty()) {
        checkEmptySegment(number, lines);
        return;
    }
    const std::string where = "segment " + std::to_string(number) + " " + quoteInput(segment);
    const std::size_t colon = segment.find(':');
    const std::string type = segment.substr(0, colon);
    // Without a ":" the type is the whole segment; the case is split off because npos + 1 wraps to
    // 0 and would make the whole segment the name too. "Wall:a:b" gives type "Wall" and name
    // "a:b".
    const std::string name = colon == std::string::npos ? std::string() : segment.substr(colon + 1);
    if (type.empty()) {
        lines.push_back(where + ": the type is empty");
    }
    checkBlanks(where, "type", type, lines);
    // Tells "Wall:" from "Wall", which gets no line.
    if (colon != std::string::npos && name.empty()) {
        lines.push_back(where + ": nothing follows the \":\", so the segment has no name");
    }
    if (name.find(':') != std::string::npos) {
        lines.push_back(where + ": the name " + quoteInput(name) +
                        " holds \":\": only the first \":\" of a segment ends the type (a \"/\" left out?)");
    }
    checkBlanks(where, "name", name, lines);
}

// A last segment without type and name writes as a text form ending in "/",
// which reads back without that segment.
bool lastSegmentIsLost(const std::vector<std::string>& segments) {
    return !segments.empty() && (segments.back().empty() || segments.back() == ":");
}

} // namespace

std::vector<std::string> vadrel::pathProblems(const std::string& text) {
    Lines lines;
    const std::vector<std::string> segments = segmentTexts(text);
    // Holds for "" and "/" only; returning here keeps the back() calls below valid.
    if (segments.empty()) {
        lines.push_back("the text has no segments: it names the root, not an object");
        return lines;
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        checkSegment(segments[i], i + 1, lines);
    }
    // Independent of the next check: "A/" gets this line alone, "A//" gets both.
    if (text.back() == '/') {
        lines.push_back("the trailing \"/\" is dropped: it opens no segment, so the path ends at segment " +
                        std::to_string(segments.size()) + " " + quoteInput(segments.back()));
    }
    if (lastSegmentIsLost(segments)) {
        lines.push_back("the last segment has neither type nor name: the path's text form ends in \"/\" and reads "
                        "back without it");
    }
    return lines;
}
