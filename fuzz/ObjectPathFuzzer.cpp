// Fuzzes ObjectPath: its parser of outside text, its text form, its hash and
// its equality. Every input is used twice: as a path text, parsed and checked
// against a reference parser written here in another way; and as raw segments
// (fields separated by NUL bytes, taken in (type, name) pairs) appended one by
// one, so that names holding "/" or ":" reach the text form and the hash too.

#include "model/ObjectPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using Segments = std::vector<ObjectPath::Segment>;

void require(bool condition, const char* what, const std::string& input) {
    if (!condition) {
        std::fprintf(stderr, "ObjectPathFuzzer: %s (input of %zu bytes)\n", what, input.size());
        std::abort();
    }
}

// The text split at every "/" after the optional leading one; a "/" at the
// very end closes the last segment and opens none.
std::vector<std::string> segmentTexts(const std::string& text) {
    std::vector<std::string> pieces;
    const std::string rest = (!text.empty() && text[0] == '/') ? text.substr(1) : text;
    if (rest.empty()) {
        return pieces;
    }
    std::string piece;
    for (const char c : rest) {
        if (c == '/') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (rest.back() != '/') {
        pieces.push_back(piece);
    }
    return pieces;
}

ObjectPath::Segment splitSegment(const std::string& piece) {
    const std::size_t colon = piece.find(':');
    if (colon == std::string::npos) {
        return {piece, std::string()};
    }
    return {piece.substr(0, colon), piece.substr(colon + 1)};
}

Segments referenceParse(const std::string& text) {
    Segments segments;
    for (const std::string& piece : segmentTexts(text)) {
        segments.push_back(splitSegment(piece));
    }
    return segments;
}

std::string referenceText(const Segments& segments) {
    std::string text;
    for (const ObjectPath::Segment& segment : segments) {
        text += "/" + segment.first;
        if (!segment.second.empty()) {
            text += ":" + segment.second;
        }
    }
    return text;
}

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t value = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        value = (value ^ static_cast<unsigned char>(byte)) * 0x100000001b3ULL;
    }
    return value;
}

// The text form parses back to the same segments unless a type name holds
// "/" or ":", or an object name holds "/"; a last segment with an empty type
// and an empty name is then the only one lost.
bool survivesTextForm(const Segments& segments) {
    for (const ObjectPath::Segment& segment : segments) {
        if (segment.first.find_first_of("/:") != std::string::npos || segment.second.find('/') != std::string::npos) {
            return false;
        }
    }
    return true;
}

bool endsWithBlankSegment(const Segments& segments) {
    return !segments.empty() && segments.back().first.empty() && segments.back().second.empty();
}

void checkSegmentAccess(const ObjectPath& path, const Segments& expected, const std::string& input) {
    require(path.size() == expected.size(), "size() differs from the number of segments", input);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        require(path.type(i) == expected[i].first && path.name(i) == expected[i].second,
                "type(i) or name(i) differs from the segment", input);
    }
    bool threw = false;
    try {
        static_cast<void>(path.type(expected.size()));
    } catch (const std::out_of_range&) {
        threw = true;
    }
    require(threw, "type(size()) does not throw std::out_of_range", input);

    const std::string none;
    require(path.lastType() == (expected.empty() ? none : expected.back().first), "lastType() is wrong", input);
    require(path.lastName() == (expected.empty() ? none : expected.back().second), "lastName() is wrong", input);
    const Segments parentSegments = expected.empty() ? Segments() : Segments(expected.begin(), expected.end() - 1);
    require(path.parent().segments() == parentSegments, "parent() is not every segment but the last", input);
}

// Equal paths hash equally, whichever of them has filled its cache first,
// and are one element of a hash set.
void checkEqualPaths(const ObjectPath& first, const ObjectPath& second, const char* what, const std::string& input) {
    require(first == second, what, input);
    require(second == first && !(first != second), "equality is not symmetric, or != is not its negation", input);
    const ObjectPath fresh = second;
    require(first.hash() == fresh.hash(), "equal paths hash differently", input);
    require(std::hash<ObjectPath>()(first) == std::hash<ObjectPath>()(second), "std::hash differs", input);
    const std::unordered_set<ObjectPath> set{first, second};
    require(set.size() == 1, "equal paths are two elements of a hash set", input);
}

void checkTextAndHash(const ObjectPath& path, const Segments& segments, const std::string& input) {
    const std::string expectedText = referenceText(segments);
    require(path.text() == expectedText, "text() is not the text form of the segments", input);
    require(path.hash() == fnv1a(expectedText), "hash() is not FNV-1a of the text form", input);
    require(path.hash() == fnv1a(expectedText), "a second hash() differs from the first", input);
    require(static_cast<std::uint64_t>(std::hash<ObjectPath>()(path)) == path.hash(), "std::hash is not hash()", input);
}

void checkRoundTrip(const ObjectPath& path, const Segments& segments, const std::string& input) {
    if (!survivesTextForm(segments)) {
        return;
    }
    const ObjectPath reparsed(path.text());
    if (endsWithBlankSegment(segments)) {
        require(reparsed == path.parent(), "the text form keeps more than every segment but the blank last one", input);
        return;
    }
    require(reparsed.segments() == segments, "the text form does not parse back to the same segments", input);
    checkEqualPaths(path, reparsed, "the parsed text form is not equal to its path", input);
    require(reparsed.text() == path.text(), "the text form of the parsed text form differs", input);
}

// A copy keeps the cache; appending to it rebuilds text and hash, and leaves
// the source as it was.
void checkCopyAndAppend(const ObjectPath& path, const Segments& segments, const std::string& input) {
    const std::uint64_t hashBefore = path.hash();
    ObjectPath copy = path;
    require(copy.hash() == hashBefore && copy == path, "a copy differs from its source", input);
    copy.append("T", "n");
    Segments longer = segments;
    longer.emplace_back("T", "n");
    require(copy.segments() == longer, "append() does not add one segment at the end", input);
    require(copy.text() == referenceText(longer), "append() leaves a stale text form", input);
    require(copy.hash() == fnv1a(referenceText(longer)), "append() leaves a stale hash", input);
    require(copy != path, "a longer path equals its source", input);
    require(path.hash() == hashBefore && path.segments() == segments, "appending to a copy changed the source", input);
}

void checkPath(const ObjectPath& path, const Segments& segments, const std::string& input) {
    checkSegmentAccess(path, segments, input);
    checkTextAndHash(path, segments, input);
    checkRoundTrip(path, segments, input);
    checkCopyAndAppend(path, segments, input);
}

void checkParsedText(const std::string& input) {
    const Segments expected = referenceParse(input);
    const ObjectPath parsed(input);
    require(parsed.segments() == expected, "parsed segments differ from the reference parser", input);
    checkPath(parsed, expected, input);

    // One leading "/" is optional: adding one names the same path.
    if (input.empty() || input[0] != '/') {
        checkEqualPaths(parsed, ObjectPath("/" + input), "a leading \"/\" names another path", input);
    }
}

Segments rawSegments(const std::string& input) {
    std::vector<std::string> fields(1);
    for (const char c : input) {
        if (c == '\0') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    Segments segments;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        segments.emplace_back(fields[i], fields[i + 1]);
    }
    return segments;
}

void checkAppendedSegments(const std::string& input) {
    const Segments segments = rawSegments(input);
    ObjectPath built;
    for (const ObjectPath::Segment& segment : segments) {
        static_cast<void>(built.hash()); // a filled cache must not survive the append
        built.append(segment.first, segment.second);
    }
    require(built.segments() == segments, "appended segments differ", input);
    checkPath(built, segments, input);

    ObjectPath unhashed;
    for (const ObjectPath::Segment& segment : segments) {
        unhashed.append(segment.first, segment.second);
    }
    checkEqualPaths(unhashed, built, "the same appends make unequal paths", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    checkParsedText(input);
    checkAppendedSegments(input);
    return 0;
}
