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

    /// Returns the counters, one per agent.
    const std::vector<std::size_t>& perAgent() const;

    /// Returns the sum of all counters.
    std::size_t total() const;

    /// Sets every counter to zero.
    void reset();

private:
    std::vector<std::size_t> m_calls;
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
