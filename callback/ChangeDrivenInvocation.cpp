#include "callback/CallbackPool.h"

#include "model/CompareTrees.h"
#include "model/ImmutableModelDatabase.h"
#include "model/ModelChangeAdapter.h"
#include "model/TreeDifference.h"

#include <algorithm>

void CallbackPool::invokeCallbacks() {
    Checkpoint latest = checkpoint(m_states);
    TreeDifference difference;
    compareTrees(*m_checkpoint.tree(), *latest.tree(), difference);
    const ModelChangeAdapter change(difference);
    if (!change.empty()) {
        const ImmutableModelDatabase data(*latest.tree());
        executeCallbacks(data, change, concernedAgents(change.reportedTypes()));
    }
    m_checkpoint = std::move(latest);
}

// The agents that the change can concern, in invocation order: those whose
// aspect holds a reported type, and those that deliver expression contexts.
// Every other agent's execute would ask the change whether it reports one of
// the agent's types, hear no, and do nothing. Costs the positions of the
// reported types, not the number of agents.
CallbackPool::Agents CallbackPool::concernedAgents(const std::unordered_set<std::string>& reportedTypes) {
    std::vector<std::size_t> positions = expressionPositions();
    for (const std::string& type : reportedTypes) {
        const auto found = m_positionsByType.find(type);
        if (found != m_positionsByType.end()) {
            positions.insert(positions.end(), found->second.begin(), found->second.end());
        }
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    Agents agents;
    agents.reserve(positions.size());
    for (const std::size_t position : positions) {
        agents.push_back(m_orderedCallbacks[position]);
    }
    return agents;
}

// Sweeps the invocation order again only when some agent has changed its
// pending flag or expression parameters since the last sweep.
const std::vector<std::size_t>& CallbackPool::expressionPositions() {
    const std::uint64_t version = CallbackAgent::expressionStateVersion();
    if (m_expressionPositionsValid && version == m_expressionVersion) {
        return m_expressionPositions;
    }
    m_expressionPositions.clear();
    for (std::size_t position = 0; position < m_orderedCallbacks.size(); ++position) {
        if (m_orderedCallbacks[position]->deliversExpressionContexts()) {
            m_expressionPositions.push_back(position);
        }
    }
    m_expressionVersion = version;
    m_expressionPositionsValid = true;
    return m_expressionPositions;
}

// The agents were chosen when the pass began: the selection keeps them alive
// and in place should a callback add agents to or clear the pool.
void CallbackPool::executeCallbacks(const IModelData& data, const IModelChange& change, const Agents& agents) {
    for (const std::shared_ptr<CallbackAgent>& agent : agents) {
        agent->execute(data, change);
    }
}
