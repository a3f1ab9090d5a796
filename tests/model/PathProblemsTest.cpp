// What in a path text will not mean what it seems, one line each.

#include "model/PathProblems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Compares the whole vector, so the order of the lines and their exact wording count, not merely
// whether a problem was found. An empty expected list marks a text that draws no remark: a
// left-out leading "/" and segments without a ":" are both accepted.
TEST(PathProblemsTest, NamesEachSurpriseOfATextOneLineEach) {
    struct Case {
        std::string text;
        Lines expected;
    };
    // Remarks on single segments come first, in path order, and those on the end of the path
    // follow. "Zone//" shows it: segment 2 is empty, then the last "/" is dropped because it opens
    // no segment 3, and then the path is left ending in a segment with neither type nor name.
    const std::vector<Case> cases = {
        {"/Storey:s1/Zone:z1/Wall:w1", {}},
        {"Storey/Zone/Wall:_all_", {}},
        {"Zone/Wall/Area", {}},
        {"", {"the text has no segments: it names the root, not an object"}},
        {"/", {"the text has no segments: it names the root, not an object"}},
        {"Storey/Zone/Wall/",
         {"the trailing \"/\" is dropped: it opens no segment, so the path ends at segment 3 \"Wall\""}},
        {"//Zone",
         {"the text starts with \"//\": one leading \"/\" is optional, the second one opens an empty first segment "
          "(an empty type, no name)"}},
        {"Zone//Wall", {"segment 2 is empty (\"//\"): a segment with an empty type and no name"}},
        {"Zone:z1/:w1", {"segment 2 \":w1\": the type is empty"}},
        {"Zone:z1/Wall:", {"segment 2 \"Wall:\": nothing follows the \":\", so the segment has no name"}},
        {"Zone: z1/Wall ",
         {"segment 1 \"Zone: z1\": the name \" z1\" starts with a blank, which is part of it",
          "segment 2 \"Wall \": the type \"Wall \" ends with a blank, which is part of it"}},
        {" Zone\t:z1 ",
         {"segment 1 \" Zone\t:z1 \": the type \" Zone\t\" starts with a blank, which is part of it",
          "segment 1 \" Zone\t:z1 \": the type \" Zone\t\" ends with a blank, which is part of it",
          "segment 1 \" Zone\t:z1 \": the name \"z1 \" ends with a blank, which is part of it"}},
        {"Zone:z1/Wall:w1:Window:win1",
         {"segment 2 \"Wall:w1:Window:win1\": the name \"w1:Window:win1\" holds \":\": only the first \":\" of a "
          "segment ends the type (a \"/\" left out?)"}},
        {"Zone//",
         {"segment 2 is empty (\"//\"): a segment with an empty type and no name",
          "the trailing \"/\" is dropped: it opens no segment, so the path ends at segment 2 \"\"",
          "the last segment has neither type nor name: the path's text form ends in \"/\" and reads back without it"}},
        {"Zone/:",
         {"segment 2 \":\": the type is empty",
          "segment 2 \":\": nothing follows the \":\", so the segment has no name",
          "the last segment has neither type nor name: the path's text form ends in \"/\" and reads back without it"}},
    };
    for (const Case& c : cases) {
        // The quotes make blanks at either end, and the empty text, visible in a failure message.
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(vadrel::pathProblems(c.text), c.expected);
    }
}

// The segment has 301 bytes, 300 times "x" and the ":". A quote holds 200 of them, so the message
// counts 301 - 200 = 101 more, and the ":" that it complains about lies in the part cut off.
TEST(PathProblemsTest, QuotesAHugeSegmentShort) {
    const std::string huge(300, 'x');
    EXPECT_EQ(vadrel::pathProblems(huge + ":"),
              (Lines{"segment 1 \"" + std::string(200, 'x') +
                     "\" (and 101 more bytes): nothing follows the \":\", so the segment has no name"}));
}

} // namespace
