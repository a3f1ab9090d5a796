/*
 * Checks the exact text of exceptions whose messages quote caller input, for paths and for agent
 * names in a callback pool. Both tests are table-driven: each row pairs an input or action with
 * its full expected message, and a loop runs the rows under a trace label. The first covers ASCII
 * input at and far beyond the limit, the second where the cut falls among multi-byte characters.
 */
#include "callback/Callback.h"

#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::expectThrowsWithMessage;

// The byte counts in the expected messages are literals worked out from this size, so changing it
// means changing them too.
constexpr std::size_t kHuge = 10000000;

// Every message that quotes input shows at most its first 200 bytes and how
// many more there are; up to 200 bytes it quotes the input whole.
TEST(QuoteInputTest, MessagesCutLongInputAfterTwoHundredBytes) {
    const std::string huge(kHuge, 'a');
    const std::string head(200, 'a');
    StateList states{ModelTree()};
    CallbackPool pool(states);
    struct Case {
        const char* label;
        // The actions capture the locals above by reference and run only in the loop below.
        std::function<void()> action;
        std::string expected;
    };
    // The count covers the text as quoted: huge + ":b" has 10000002 bytes, leaving 9999802, while
    // a path printed with a leading slash has 10000001, leaving 9999801. The rows share one pool,
    // so the lookup of huge also relies on the refused add before it having registered nothing.
    const std::vector<Case> cases = {
        {"parameter path without a parameter name", [&] { ParameterPath(huge + ":b"); },
         "ParameterPath::ParameterPath: no parameter name in \"" + head + "\" (and 9999802 more bytes)"},
        {"object path segment out of range", [&] { (void)ObjectPath(huge).type(1); },
         "ObjectPath::type: segment 1 out of range in \"/" + head.substr(1) + "\" (and 9999801 more bytes)"},
        {"parameter path level out of range", [&] { (void)ParameterPath(ObjectPath(), huge).getType(0); },
         "ParameterPath::getType: level 0 out of range in \"/" + head.substr(1) + "\" (and 9999801 more bytes)"},
        {"empty agent of a long name", [&] { pool.addCallback(huge, nullptr); },
         "CallbackPool::addCallback: empty agent pointer for \"" + head + "\" (and 9999800 more bytes)"},
        {"unknown agent of a long name", [&] { (void)pool.getCallback(huge); },
         "Could not find callback agent " + head + " (and 9999800 more bytes)"},
        {"unknown agent of a name of 200 bytes", [&] { (void)pool.getCallback(head); },
         "Could not find callback agent " + head},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expectThrowsWithMessage(c.action, c.expected);
    }
}

// A long UTF-8 text is cut before the character that the 200th byte falls
// in, so the message stays UTF-8; a text that is not UTF-8 is cut at the byte.
TEST(QuoteInputTest, LongUtf8InputIsCutAtACharacterBoundary) {
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    std::string euros;
    for (int i = 0; i < 100; ++i) {
        euros += euro;
    }
    // 66 characters take 198 bytes; the 67th would cover bytes 199 to 201, so 102 of the 300 bytes
    // are left over.
    std::string first66;
    for (int i = 0; i < 66; ++i) {
        first66 += euro;
    }
    // Byte 200 is 0xFF, which never occurs in UTF-8, so the cut keeps it and leaves 0xFE and the
    // 50 b's, 51 bytes.
    const std::string notUtf8 = std::string(199, 'a') + "\xFF\xFE" + std::string(50, 'b');
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"three-byte characters", euros, "\"" + first66 + "\" (and 102 more bytes)"},
        {"a two-byte character across byte 200", std::string(199, 'a') + "\xC3\xA9" + "z",
         "\"" + std::string(199, 'a') + "\" (and 3 more bytes)"},
        {"a character ending at byte 200", std::string(198, 'a') + "\xC3\xA9" + "z",
         "\"" + std::string(198, 'a') + "\xC3\xA9\" (and 1 more bytes)"},
        {"not UTF-8", notUtf8, "\"" + notUtf8.substr(0, 200) + "\" (and 51 more bytes)"},
    };
    StateList states{ModelTree()};
    CallbackPool pool(states);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expectThrowsWithMessage<std::invalid_argument>([&] { pool.addCallback(c.text, nullptr); },
                                                       "CallbackPool::addCallback: empty agent pointer for " +
                                                           c.expected);
    }
}

} // namespace
