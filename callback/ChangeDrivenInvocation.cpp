#include "callback/CallbackPool.h"

#include "model/CompareTrees.h"
#include "model/ImmutableModelDatabase.h"
#include "model/ModelChangeAdapter.h"
#include "model/TreeDifference.h"

void CallbackPool::invokeCallbacks() {
    Checkpoint latest = checkpoint(m_states);
    TreeDifference difference;
    compareTrees(*m_checkpoint.tree(), *latest.tree(), difference);
    const ModelChangeAdapter change(difference);
    if (!change.empty()) {
        const ImmutableModelDatabase data(*latest.tree());
        executeCallbacks(data, change);
    }
    m_checkpoint = std::move(latest);
}

// Runs the agents as they stood when the pass began: the snapshot keeps
// them alive and in place should a callback add agents to or clear the pool.
void CallbackPool::executeCallbacks(const IModelData& data, const IModelChange& change) {
    const Agents agents = m_orderedCallbacks;
    for (const std::shared_ptr<CallbackAgent>& agent : agents) {
        agent->execute(data, change);
    }
}
