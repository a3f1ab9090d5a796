/*
 * Streams type paths made from object and parameter paths and compares the text, which holds types
 * and a parameter's name but no object names.
 */
#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(TypePathTextTest, StreamsTheTypesSeparatedBySlashes) {
    struct Case {
        TypePath path;
        std::string text;
    };
    // Slashes stand only between segments, so "/Zone:z1" prints as "Zone" without its leading
    // slash, and a path without segments prints nothing.
    const std::vector<Case> cases = {
        {TypePath(), ""},
        {TypePath(ObjectPath("/Zone:z1")), "Zone"},
        {TypePath(ObjectPath("/Storey:s1/Zone:z1/Wall:w1")), "Storey/Zone/Wall"},
        {TypePath(ObjectPath("/Zone/Wall:_all_")), "Zone/Wall"},
        {TypePath(ParameterPath("/Zone:z1/Wall:w1/Area")), "Zone/Wall/Area"},
        {TypePath(ParameterPath("Area")), "Area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream out;
        out << c.path;
        EXPECT_EQ(out.str(), c.text);
    }
}

} // namespace
