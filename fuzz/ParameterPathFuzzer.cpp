// Fuzzes ParameterPath's parser of outside text. Every input either parses or
// throws std::invalid_argument quoting the text, as a reference decision
// written here says; a parsed path holds the object path of every segment but
// the last and the last segment as its name, and its text form parses back to
// an equal path whose object path hashes equally.

#include "model/ObjectPath.h"
#include "model/ParameterPath.h"

#include "QuotedText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

void require(bool condition, const char* what, const std::string& input) {
    if (!condition) {
        std::fprintf(stderr, "ParameterPathFuzzer: %s (input of %zu bytes)\n", what, input.size());
        std::abort();
    }
}

// The segment texts of an object path text: split at every "/" after the
// optional leading one; a "/" at the very end opens no segment.
std::vector<std::string> segmentTexts(const std::string& text) {
    std::vector<std::string> pieces;
    const std::string rest = (!text.empty() && text[0] == '/') ? text.substr(1) : text;
    std::size_t start = 0;
    while (start < rest.size()) {
        const std::size_t slash = rest.find('/', start);
        const std::size_t end = slash == std::string::npos ? rest.size() : slash;
        pieces.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// What the parser must make of a text: no parameter at all, or the object's
// segments and the parameter's name.
struct Expected {
    bool valid = false;
    std::vector<ObjectPath::Segment> object;
    std::string name;
};

// A "/" at the very end leaves the parameter's segment empty.
Expected referenceParse(const std::string& text) {
    Expected expected;
    const std::vector<std::string> pieces = segmentTexts(text);
    if (pieces.empty() || text.back() == '/' || pieces.back().empty() || pieces.back().find(':') != std::string::npos) {
        return expected;
    }
    expected.valid = true;
    expected.name = pieces.back();
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        const std::size_t colon = pieces[i].find(':');
        if (colon == std::string::npos) {
            expected.object.emplace_back(pieces[i], std::string());
        } else {
            expected.object.emplace_back(pieces[i].substr(0, colon), pieces[i].substr(colon + 1));
        }
    }
    return expected;
}

void checkLevels(const ParameterPath& path, const Expected& expected, const std::string& input) {
    require(path.getName() == expected.name, "getName() is not the last segment", input);
    require(path.getObjectPath().segments() == expected.object, "getObjectPath() is not every segment but the last",
            input);
    require(path.size() == expected.object.size() + 1, "size() does not count the object levels and the parameter",
            input);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        require(path.getType(i) == expected.object[i].first, "getType(i) is not the type of object level i", input);
    }
    bool threw = false;
    try {
        static_cast<void>(path.getType(path.size() - 1));
    } catch (const std::out_of_range&) {
        threw = true;
    }
    require(threw, "getType(size() - 1) does not throw std::out_of_range", input);
}

// The object path's text form followed by "/" and the name, with and without
// the leading "/", names the same parameter again.
void checkRoundTrip(const ParameterPath& path, const std::string& input) {
    const std::string text = path.getObjectPath().text() + "/" + path.getName();
    const ParameterPath reparsed(text);
    require(reparsed == path, "the text form does not parse back to an equal path", input);
    // Leaving the "/" out is the same unless the next segment is blank too: "//p" is not "/p".
    if (text.size() < 2 || text[1] != '/') {
        require(ParameterPath(text.substr(1)) == path, "the text form without its leading \"/\" names another path",
                input);
    }
    require(reparsed.getObjectPath().hash() == path.getObjectPath().hash(), "equal object paths hash differently",
            input);

    // The object path's own text form loses a blank last segment: (empty type,
    // empty name) writes as "/" and reads back as nothing.
    const ObjectPath& object = path.getObjectPath();
    const bool blankLast = object.size() > 0 && object.lastType().empty() && object.lastName().empty();
    const ParameterPath rebuilt(ObjectPath(object.text()), path.getName());
    require((rebuilt == path) != blankLast, "the object path's text form does not parse back as documented", input);
    if (!blankLast) {
        require(rebuilt.getObjectPath().hash() == object.hash(), "equal object paths hash differently", input);
    }
}

void checkRefusal(const std::invalid_argument& error, const std::string& input) {
    const std::string shown = shownQuote(input);
    require(std::string(error.what()).find(shown) != std::string::npos, "the error message does not quote the text",
            input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Expected expected = referenceParse(input);
    std::optional<ParameterPath> path;
    try {
        path.emplace(input);
    } catch (const std::invalid_argument& error) {
        require(!expected.valid, "a text with a parameter name was refused", input);
        checkRefusal(error, input);
        return 0;
    }
    require(expected.valid, "a text without a parameter name was accepted", input);
    checkLevels(*path, expected, input);
    checkRoundTrip(*path, input);
    return 0;
}
