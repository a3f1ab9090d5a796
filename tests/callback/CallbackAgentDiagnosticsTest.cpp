/*
 * Pins down, character for character, the text that streaming a CallbackAgent produces. Agents
 * come from makeAgent, textOf inserts one into a fresh stream, and tests about stream state or
 * repeated insertion use their own stream instead. The expected text is a line with the pending
 * flag, a line with the aspect's type names, and an empty line. The last case swaps in a subclass
 * to show which part of that text can be overridden.
 */
#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Passes true as the last argument, so each agent starts out pending and prints flag 1 until
// unsetPending is called.
CallbackAgent makeAgent(const std::vector<std::string>& objectPaths,
                        const std::vector<std::string>& parameterPaths = {}) {
    return CallbackAgent(StateCallback{&TestCallback, nullptr}, objectPaths, parameterPaths,
                         CallbackAgent::Changed | CallbackAgent::FirstKind, true);
}

std::string textOf(const CallbackAgent& agent) {
    std::ostringstream os;
    os << agent;
    return os.str();
}

TEST(CallbackAgentDiagnosticsTest, WritesPendingFlagAndAspectTypesInSetOrder) {
    struct Case {
        std::string name;
        std::vector<std::string> objectPaths;
        std::vector<std::string> parameterPaths;
        std::string expected;
    };
    // The last type of an object path counts, or the owner of a parameter: "/Zone:z/Wall:w1/Area"
    // yields Wall, which the object path "Wall" already supplied, so it prints once. A space
    // follows each name, hence the two spaces before the line end when the only name is empty.
    const std::vector<Case> cases = {
        {"set order, not path order",
         {"Zone:z/Wall:w1", "/Zone:z/Door:_all_"},
         {},
         "CallbackAgent debug info pending flag 1\naspect: 0 Door Wall \n\n"},
        {"parameter owners and duplicates",
         {"Wall"},
         {"/Zone:z/Wall:w1/Area", "Zone/Area"},
         "CallbackAgent debug info pending flag 1\naspect: 0 Wall Zone \n\n"},
        {"no types", {}, {}, "CallbackAgent debug info pending flag 1\naspect: 0 \n\n"},
        {"empty type name", {""}, {}, "CallbackAgent debug info pending flag 1\naspect: 0  \n\n"},
        {"names unquoted and unescaped",
         {"Wall one", "Line\nend", "Quote\"d"},
         {},
         "CallbackAgent debug info pending flag 1\naspect: 0 Line\nend Quote\"d Wall one \n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(makeAgent(c.objectPaths, c.parameterPaths)), c.expected);
    }
}

TEST(CallbackAgentDiagnosticsTest, FlagDigitFollowsThePendingFlag) {
    CallbackAgent agent = makeAgent({"Door", "Wall"});
    // Only the digit after "pending flag" may change here; the 0 after "aspect:" stays in both
    // states.
    agent.unsetPending();
    EXPECT_EQ(textOf(agent), "CallbackAgent debug info pending flag 0\naspect: 0 Door Wall \n\n");
    agent.setPending();
    EXPECT_EQ(textOf(agent), "CallbackAgent debug info pending flag 1\naspect: 0 Door Wall \n\n");
}

TEST(CallbackAgentDiagnosticsTest, FlagsAreDigitsWhateverTheStreamsBoolFormat) {
    std::ostringstream os;
    // A bool inserted directly into this stream would print as "true", so the expected digit shows
    // that the caller's format does not reach the flag.
    os << std::boolalpha << makeAgent({"Door"});
    EXPECT_EQ(os.str(), "CallbackAgent debug info pending flag 1\naspect: 0 Door \n\n");
}

TEST(CallbackAgentDiagnosticsTest, InsertionsInARowEachEndWithAnEmptyLine) {
    CallbackAgent notPending = makeAgent({});
    notPending.unsetPending();
    std::ostringstream os;
    os << makeAgent({"Wall"}) << notPending;
    EXPECT_EQ(os.str(), "CallbackAgent debug info pending flag 1\naspect: 0 Wall \n\n"
                        "CallbackAgent debug info pending flag 0\naspect: 0 \n\n");
}

// The text of an agent without types is 51 characters long; a width of 56
// pads it with five fill characters and leaves the final line end alone.
TEST(CallbackAgentDiagnosticsTest, FieldWidthAppliesToTheWholeTextOnce) {
    struct Case {
        std::string name;
        std::ios_base::fmtflags adjust;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"right", std::ios_base::right, "*****CallbackAgent debug info pending flag 1\naspect: 0 \n\nx"},
        {"left", std::ios_base::left, "CallbackAgent debug info pending flag 1\naspect: 0 \n*****\nx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream os;
        os.setf(c.adjust, std::ios_base::adjustfield);
        // The "x" follows directly to show that the width was used up by the agent: it gets no
        // padding of its own. With left adjustment the five asterisks land between the two closing
        // line ends.
        os << std::setfill('*') << std::setw(56) << makeAgent({}) << "x";
        EXPECT_EQ(os.str(), c.expected);
        EXPECT_EQ(os.width(), 0);
    }
}

class LabelledAgent : public CallbackAgent {
public:
    using CallbackAgent::CallbackAgent;

private:
    // Returns no line end, yet the expected output has one: the insertion operator adds it after
    // this text.
    std::string debugInfo() const override { return "labelled agent"; }
};

TEST(CallbackAgentDiagnosticsTest, DerivedClassReplacesTheText) {
    const LabelledAgent agent(StateCallback{&TestCallback, nullptr}, {"Wall"}, {}, CallbackAgent::Changed, false);
    std::ostringstream os;
    // Inserting through the base reference makes the override reachable only by virtual dispatch.
    os << static_cast<const CallbackAgent&>(agent);
    EXPECT_EQ(os.str(), "labelled agent\n");
}

} // namespace
