#pragma once

#include "bench/ModelShapes.h"
#include "callback/Callback.h"

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

/// Counts the calls of the agents of one pool: the callback of agent i adds one to counter i.
class AgentCalls {
public:
    /// Makes one counter per agent, all zero.
    explicit AgentCalls(std::size_t agents);

    /// Returns the callback of agent i, which counts into counter i.
    StateCallback callbackFor(std::size_t agent);

    /// Returns counter i, for a callable that counts into it; it stays where it is as long as this object.
    std::size_t& counter(std::size_t agent);

    /// Returns the counters, one per agent.
    const std::vector<std::size_t>& perAgent() const;

    /// Returns the sum of all counters.
    std::size_t total() const;

    /// Sets every counter to zero.
    void reset();

private:
    std::vector<std::size_t> m_calls;
};

/// Adds agents to one pool under the names agentName(0), agentName(1), ... in turn, each
/// counting its calls into the counter of the same number, and notes the calls each is to get.
class AgentAdder {
public:
    /// Adds to pool, counting into calls (which must have a counter per agent to add).
    AgentAdder(CallbackPool& pool, AgentCalls& calls);

    /// Adds the next agent, watching objects and parameters for spec, and expects `expected` calls of it per pass.
    void add(const std::vector<std::string>& objects, const std::vector<std::string>& parameters,
             CallbackAgent::CallbackSpec spec, bool scanAll, std::size_t expected);

    /// Returns the expected calls per pass of every agent added, in order.
    const std::vector<std::size_t>& expected() const;

private:
    CallbackPool& m_pool;
    AgentCalls& m_calls;
    std::vector<std::size_t> m_expected;
};

/// Returns the name of agent i: "agent" and i in five digits, so that name order is addition order.
std::string agentName(std::size_t agent);

/// Adds the hundred agents of the mixed pass and returns the calls each is to receive in a pass
/// over the shape's edit. Four are concerned: one watching the edited object's type for changes,
/// one its edited parameter, one "_all_" objects of its type under its parent, one every kind of
/// change with the scan of all changed parameters. Of the 96 others, three watch the edited type
/// for what the edit is not (added, removed, another parameter) and the rest watch other types
/// of the model or types it lacks, for added, changed or removed objects, "_all_" siblings or a
/// parameter.
std::vector<std::size_t> addMixedAgents(CallbackPool& pool, const Shape& shape, AgentCalls& calls);

/// Adds count agents watching distinct types for changes: the first the edited object's type,
/// the others types the model lacks. Returns the calls each is to receive in a pass over the edit.
std::vector<std::size_t> addDistinctTypeAgents(CallbackPool& pool, const Shape& shape, std::size_t count,
                                               AgentCalls& calls);

} // namespace bench
