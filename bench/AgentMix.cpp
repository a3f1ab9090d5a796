/*
 * Fills a pool with agents for the timed passes and foretells how many calls each gets in a pass
 * over a shape's edit. One number ties together an agent's name, its counter in AgentCalls and its
 * entry in the expected list, and the agent's callback is countCall with the address of that
 * counter. A caller makes the AgentCalls with enough counters, adds the agents, runs passes and
 * compares the counters with the returned list. The AgentCalls must outlive the last pass, because
 * the callbacks hold bare pointers into it.
 */
#include "bench/AgentMix.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>

namespace bench {
namespace {

using Spec = CallbackAgent::CallbackSpec;

void countCall(const Context&, void* userData) { ++*static_cast<std::size_t*>(userData); }

// Keeps the parent and the type and replaces only the name: "/Zone:zone1/Wall:wall2" becomes
// "/Zone:zone1/Wall:_all_".
std::string allSiblingsOf(const ObjectPath& object) {
    return object.parent().text() + "/" + object.lastType() + ":_all_";
}

std::string parameterOf(const ObjectPath& object, const std::string& name) { return object.text() + "/" + name; }

// An unconcerned agent, the j-th: even ones watch the model's other types in turn (when it has
// any), odd ones types it lacks; the kind of watch cycles through five.
void addUnconcerned(AgentAdder& adder, const Shape& shape, std::size_t j) {
    // The shape needs at least one type example, or this unsigned subtraction wraps; entry 0 is
    // left out of the choice below.
    const std::size_t otherTypes = shape.typeExamples.size() - 1;
    // With three other types, j = 8 takes entry 1 + 4 % 3 = 2, while j = 9 watches the made-up
    // "/Sensor9:sensor9".
    const ObjectPath watched = (j % 2 == 0 && otherTypes > 0)
                                   ? shape.typeExamples[1 + (j / 2) % otherTypes]
                                   : ObjectPath("/Sensor" + std::to_string(j) + ":sensor" + std::to_string(j));
    // Two and five share no factor, so in ten successive j each kind of watch falls once on an
    // even and once on an odd number.
    switch (j % 5) {
    case 0:
        adder.add({watched.text()}, {}, CallbackAgent::FirstKind, false, 0);
        break;
    case 1:
        adder.add({watched.text()}, {}, CallbackAgent::Changed, false, 0);
        break;
    case 2:
        adder.add({watched.text()}, {}, CallbackAgent::ThirdKind, false, 0);
        break;
    case 3:
        adder.add({allSiblingsOf(watched)}, {}, CallbackAgent::Changed, false, 0);
        break;
    default:
        adder.add({}, {parameterOf(watched, "Area")}, CallbackAgent::Changed, false, 0);
        break;
    }
}

} // namespace

AgentCalls::AgentCalls(std::size_t agents) : m_calls(agents, 0) {}

// The pointer stays good because the vector is never resized after construction; at() throws for
// an agent without a counter.
StateCallback AgentCalls::callbackFor(std::size_t agent) { return StateCallback{&countCall, &m_calls.at(agent)}; }

std::size_t& AgentCalls::counter(std::size_t agent) { return m_calls.at(agent); }

const std::vector<std::size_t>& AgentCalls::perAgent() const { return m_calls; }

// The typed zero makes the sum run in std::size_t; a plain 0 would make it run in int.
std::size_t AgentCalls::total() const { return std::accumulate(m_calls.begin(), m_calls.end(), std::size_t{0}); }

// Overwrites the counters in place, so callbacks handed out earlier keep counting into the right
// ones.
void AgentCalls::reset() { std::fill(m_calls.begin(), m_calls.end(), 0); }

AgentAdder::AgentAdder(CallbackPool& pool, AgentCalls& calls) : m_pool(pool), m_calls(calls) {}

void AgentAdder::add(const std::vector<std::string>& objects, const std::vector<std::string>& parameters,
                     CallbackAgent::CallbackSpec spec, bool scanAll, std::size_t expected) {
    // The length of the expected list is the next agent's number, so the push_back below must come
    // last. Each adder starts at 0, so two adders on one pool would repeat names.
    const std::size_t agent = m_expected.size();
    m_pool.addCallback(agentName(agent),
                       std::make_shared<CallbackAgent>(m_calls.callbackFor(agent), objects, parameters, spec, scanAll));
    m_expected.push_back(expected);
}

const std::vector<std::size_t>& AgentAdder::expected() const { return m_expected; }

std::string agentName(std::size_t agent) {
    // Room for "agent", ten digits and the terminator. Names sort in order of addition up to
    // number 99999; a sixth digit breaks that.
    char name[16];
    std::snprintf(name, sizeof name, "agent%05zu", agent);
    return name;
}

std::vector<std::size_t> addMixedAgents(CallbackPool& pool, const Shape& shape, AgentCalls& calls) {
    AgentAdder adder(pool, calls);
    const ObjectPath& edited = shape.editedObject;
    const std::string editedParameter = parameterOf(edited, shape.editedParameter);
    const Spec everyKind = CallbackAgent::FirstKind | CallbackAgent::Changed | CallbackAgent::ThirdKind;
    adder.add({edited.text()}, {}, CallbackAgent::Changed, false, 1);
    adder.add({}, {editedParameter}, CallbackAgent::Changed, false, 1);
    adder.add({allSiblingsOf(edited)}, {}, CallbackAgent::Changed, false, shape.editedSiblings);
    adder.add({edited.text()}, {editedParameter}, everyKind, true, 1);
    adder.add({edited.text()}, {}, CallbackAgent::FirstKind, false, 0);
    adder.add({edited.text()}, {}, CallbackAgent::ThirdKind, false, 0);
    adder.add({}, {parameterOf(edited, "Label")}, CallbackAgent::Changed, false, 0);
    // The seven agents above and these 93 make a hundred, so calls needs at least 100 counters.
    for (std::size_t j = 0; j < 93; ++j) {
        addUnconcerned(adder, shape, j);
    }
    return adder.expected();
}

std::vector<std::size_t> addDistinctTypeAgents(CallbackPool& pool, const Shape& shape, std::size_t count,
                                               AgentCalls& calls) {
    AgentAdder adder(pool, calls);
    adder.add({shape.editedObject.text()}, {}, CallbackAgent::Changed, false, 1);
    // Starts at 1 because agent 0 is added above whatever the count; a count of 3 returns {1, 0,
    // 0}.
    for (std::size_t i = 1; i < count; ++i) {
        adder.add({"/Kind" + std::to_string(i) + ":kind" + std::to_string(i)}, {}, CallbackAgent::Changed, false, 0);
    }
    return adder.expected();
}

} // namespace bench
