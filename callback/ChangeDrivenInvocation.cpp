#include "callback/CallbackPool.h"

#include "callback/detail/ActiveRun.h"
#include "callback/detail/ChangeReader.h"
#include "callback/detail/ContextRuns.h"

#include "model/ImmutableModelDatabase.h"
#include "model/ModelChangeAdapter.h"
#include "model/TreeDifference.h"
#include "model/detail/CompareTreesCollectingTypes.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

// The pass holds what it works on: the flag that tells whether the pool
// still exists and the checkpoint it compares from, which a callback may
// reset; once a callback has destroyed the pool, nothing of it is touched.
void CallbackPool::invokeCallbacks() {
    if (m_pass != nullptr) {
        throw std::logic_error("CallbackPool::invokeCallbacks: called from a callback of a pass of the same pool; "
                               "a pass cannot start while another one runs");
    }
    const std::shared_ptr<const bool> alive = m_alive;
    const Checkpoint seen = m_checkpoint;
    Checkpoint latest = checkpoint(m_states);
    TreeDifference difference;
    std::unordered_set<std::string> reportedTypes;
    otree::detail::compareTreesCollectingTypes(*seen.tree(), *latest.tree(), difference, reportedTypes);
    const ModelChangeAdapter change(difference);
    if (!change.empty()) {
        const ImmutableModelDatabase data(*latest.tree());
        executeCallbacks(data, change, reportedTypes);
    }
    if (*alive) {
        m_checkpoint = std::move(latest);
    }
}

namespace {

// Marks a pass as running for as long as it runs, exceptions included, and
// then puts back the pass state it found, unless the pool is gone.
template <class Order>
class PassInProgress {
public:
    PassInProgress(Order*& pass, Order& order, const bool& alive) : m_pass(pass), m_outer(pass), m_alive(alive) {
        pass = &order;
    }
    PassInProgress(const PassInProgress&) = delete;
    PassInProgress& operator=(const PassInProgress&) = delete;
    ~PassInProgress() {
        if (m_alive) {
            m_pass = m_outer;
        }
    }

private:
    Order*& m_pass;
    Order* m_outer;
    const bool& m_alive;
};

} // namespace

// Runs, in invocation order, the agents that the change can concern: those
// whose aspect holds a reported type, and those that deliver expression
// contexts. Every other agent's execute would ask the change whether it
// reports one of the agent's types, hear no, and do nothing. The agents are
// those of the invocation order as the pass began: the selection holds
// them, and a clear during the pass saves the order first. A callback that
// makes a later agent deliver expression contexts adds it to the pass; one
// that destroys the pool ends it.
void CallbackPool::executeCallbacks(const IModelData& data, const ModelChangeAdapter& change,
                                    const std::unordered_set<std::string>& reportedTypes) {
    const std::shared_ptr<const bool> alive = m_alive;
    PassOrder order{m_orderedCallbacks.size(), std::nullopt};
    const PassInProgress running(m_pass, order, *alive);
    const vadrel::detail::ActiveRun active(*alive);
    std::vector<std::size_t> positions = concernedPositions(reportedTypes);
    Agents agents;
    agents.reserve(positions.size());
    for (const std::size_t position : positions) {
        agents.push_back(m_orderedCallbacks[position]);
    }
    // The agents read the difference's records in place, and gather their
    // contexts one after another in one buffer of the pass, which keeps its
    // room from agent to agent.
    const vadrel::detail::ChangeReader records(change);
    vadrel::detail::ContextRuns contexts;
    std::uint64_t version = expressionEpoch();
    for (std::size_t i = 0; i < agents.size(); ++i) {
        agents[i]->executeOver(data, records, contexts);
        if (!*alive) {
            return;
        }
        if (expressionEpoch() != version) {
            version = expressionEpoch();
            addAgentsNowDelivering(positions, agents, i + 1);
        }
    }
}

// The positions of the reported types and of the expression agents, sorted
// and unique. Costs the positions of the reported types, not the number of agents.
std::vector<std::size_t> CallbackPool::concernedPositions(const std::unordered_set<std::string>& reportedTypes) {
    std::vector<std::size_t> positions = expressionPositions();
    for (const std::string& type : reportedTypes) {
        const auto found = m_positionsByType.find(type);
        if (found != m_positionsByType.end()) {
            positions.insert(positions.end(), found->second.begin(), found->second.end());
        }
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

// Sweeps the invocation order again only when some agent of the pool has
// changed its pending flag or expression parameters since the last sweep.
const std::vector<std::size_t>& CallbackPool::expressionPositions() {
    const std::uint64_t version = expressionEpoch();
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

std::uint64_t CallbackPool::expressionEpoch() const {
    return m_expressionEpoch->changes.load(std::memory_order_relaxed);
}

// The agent at position of the running pass's invocation order.
const std::shared_ptr<CallbackAgent>& CallbackPool::agentAt(std::size_t position) const {
    return m_pass->saved ? (*m_pass->saved)[position] : m_orderedCallbacks[position];
}

// Adds to the rest of the pass (from index next on) the agents after the
// current one that now deliver expression contexts and are not selected yet.
// Sweeps the rest of the pass's invocation order; runs only when some agent's
// expression state changed during the pass.
void CallbackPool::addAgentsNowDelivering(std::vector<std::size_t>& positions, Agents& agents, std::size_t next) const {
    const std::size_t first = positions[next - 1] + 1;
    for (std::size_t position = first; position < m_pass->size; ++position) {
        const auto place =
            std::lower_bound(positions.begin() + static_cast<std::ptrdiff_t>(next), positions.end(), position);
        if ((place != positions.end() && *place == position) || !agentAt(position)->deliversExpressionContexts()) {
            continue;
        }
        const auto index = place - positions.begin();
        agents.insert(agents.begin() + index, agentAt(position));
        positions.insert(place, position);
    }
}
