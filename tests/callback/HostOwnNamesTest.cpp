// A host with functions of its own under the names of the library's host
// helpers, in its own namespace, taking the library's types: its unqualified
// calls compile and reach its own functions, never the library's.
#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {

// Every host function below appends its name here, so the log shows both which functions ran and
// in what order.
std::vector<std::string> calls;

// The result differs from the library's "Real 12.5" for the same kind of value, so the return
// value also tells whose function answered.
std::string valueText(const ParameterValue&) {
    calls.emplace_back("valueText");
    return "host text";
}

// Gives 0.0 for double, where the library's function would read 12.5.
template <class T>
T valueAs(const ParameterValue&) {
    calls.emplace_back("valueAs");
    return T();
}

template <class Visit>
void forEachObject(const ModelTree&, Visit&&) {
    calls.emplace_back("forEachObject");
}

// Logs a text of its own, so that the log tells the two overloads apart.
template <class Visit>
void forEachObject(const ModelTree&, const TypePath&, Visit&&) {
    calls.emplace_back("forEachObject of shape");
}

template <class Visit>
void forEachChild(const ModelTree&, const ObjectPath&, Visit&&) {
    calls.emplace_back("forEachChild");
}

// Returns null even for a parameter the state does hold, which the library's function would find.
const ParameterValue* findParameter(const ModelTree&, const ParameterPath&) {
    calls.emplace_back("findParameter");
    return nullptr;
}

ObjectPath contextPath(const Context&, const TypePath&) {
    calls.emplace_back("contextPath");
    return ObjectPath();
}

std::string contextText(const Context&) {
    calls.emplace_back("contextText");
    return "host context";
}

template <class F>
std::shared_ptr<CallbackAgent> makeCallbackAgent(F, std::vector<std::string>, std::vector<std::string>,
                                                 CallbackAgent::CallbackSpec) {
    calls.emplace_back("makeCallbackAgent");
    return nullptr;
}

// The host's reading of a state, written as a host writes it: unqualified.
void readState(const ModelTree& state) {
    const ParameterValue value = RealParameter(12.5);
    const Context context{{"Zone", "z1"}};
    const auto ignore = [](const ModelEntry&) {};
    // The calls from here on stay unqualified: if argument-dependent lookup also found the
    // library's helpers, they could be ambiguous or reach the wrong function.
    EXPECT_EQ(valueText(value), "host text");
    EXPECT_EQ(valueAs<double>(value), 0.0);
    forEachObject(state, ignore);
    forEachObject(state, TypePath(ObjectPath("Zone")), ignore);
    forEachChild(state, ObjectPath("Zone:z1"), ignore);
    EXPECT_EQ(findParameter(state, ParameterPath("Zone:z1/Area")), nullptr);
    EXPECT_EQ(contextPath(context, TypePath(ObjectPath("Zone"))), ObjectPath());
    EXPECT_EQ(contextText(context), "host context");
    // The library's function would return an agent here; null shows that the host's ran.
    EXPECT_EQ(makeCallbackAgent([](const Context&) {}, {"Zone"}, {}, CallbackAgent::Changed), nullptr);
}

} // namespace host

namespace {

TEST(HostOwnNamesTest, UnqualifiedCallsReachTheHostsOwnFunctions) {
    const ModelTree state =
        ModelEditor{ModelTree()}.setParameter(ObjectPath("Zone:z1"), "Area", RealParameter(12.5)).commit();
    // The log is shared by the whole program, so entries left by an earlier run must go first.
    host::calls.clear();
    host::readState(state);
    // One entry for each call in readState, in the order of its lines; a call that went to the
    // library would leave a gap.
    const std::vector<std::string> expected = {
        "valueText",     "valueAs",     "forEachObject", "forEachObject of shape", "forEachChild",
        "findParameter", "contextPath", "contextText",   "makeCallbackAgent",
    };
    EXPECT_EQ(host::calls, expected);
}

// The counterpart to the test above: the same names, qualified with vadrel, give the real answers.
TEST(HostOwnNamesTest, TheLibrarysHelpersAnswerUnderTheirNamespace) {
    const ModelTree state =
        ModelEditor{ModelTree()}.setParameter(ObjectPath("Zone:z1"), "Area", RealParameter(12.5)).commit();
    const ParameterValue* area = vadrel::findParameter(state, ParameterPath("Zone:z1/Area"));
    // Stops the test here on null, since the lines below dereference the pointer.
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(vadrel::valueText(*area), "Real 12.5");
    EXPECT_EQ(vadrel::valueAs<double>(*area), 12.5);
    EXPECT_EQ(vadrel::contextText(Context{{"Zone", "z1"}}), "{Zone: z1}");
}

} // namespace
