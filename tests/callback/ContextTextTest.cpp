/*
 * Checks the text form of a context and that streaming gives the same text. Three namespaces stand
 * for hosts with different lookup situations: no operator<< of their own, one that hides outer
 * ones, and a using directive. Each streams the same context, so a failure shows which kind of
 * host cannot reach the operator.
 */
#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using vadrel::contextText;

// Hosts that stream a context from namespaces of their own.
namespace host_without_operators {

std::string streamed(const Context& context) {
    std::ostringstream out;
    // Nothing in this namespace declares operator<<, so the lookup continues to the global scope.
    out << context;
    return out.str();
}

} // namespace host_without_operators

namespace host_with_own_operator {

struct Panel {};

std::ostream& operator<<(std::ostream& out, const Panel&) { return out << "panel"; }

// Its own operator<< hides the global one, so it names the library's.
std::string streamed(const Context& context) {
    using vadrel::operator<<;
    std::ostringstream out;
    out << Panel{} << ' ' << context;
    return out.str();
}

} // namespace host_with_own_operator

namespace host_using_the_namespace {

std::string streamed(const Context& context) {
    using namespace vadrel;
    std::ostringstream out;
    // The directive must not make this call ambiguous with the operator visible globally.
    out << context;
    return out.str();
}

} // namespace host_using_the_namespace

namespace {

// Keys sort by their characters: the empty key comes first, and "Zone" precedes "zone" because
// capitals sort before small letters. Empty keys and names are printed as nothing, with the colon
// kept.
TEST(ContextTextTest, ListsTheEntriesInKeyOrder) {
    struct Case {
        Context context;
        std::string text;
    };
    const std::vector<Case> cases{
        {{}, "{}"},
        {{{"Zone", "z1"}}, "{Zone: z1}"},
        {{{"Zone", "z1"}, {"Storey", "s1"}, {"Wall", "w1"}}, "{Storey: s1, Wall: w1, Zone: z1}"},
        {{{"", "root"}, {"Zone", ""}}, "{: root, Zone: }"},
        {{{"zone", "a"}, {"Zone", "b"}}, "{Zone: b, zone: a}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(contextText(c.context), c.text);
    }
}

TEST(ContextTextTest, StreamsAsItsTextFromTheHostsNamespaces) {
    const Context context{{"Zone", "z1"}, {"Wall", "w1"}};
    std::ostringstream global;
    global << context;
    EXPECT_EQ(global.str(), "{Wall: w1, Zone: z1}");
    EXPECT_EQ(host_without_operators::streamed(context), "{Wall: w1, Zone: z1}");
    EXPECT_EQ(host_with_own_operator::streamed(context), "panel {Wall: w1, Zone: z1}");
    EXPECT_EQ(host_using_the_namespace::streamed(context), "{Wall: w1, Zone: z1}");
}

} // namespace
