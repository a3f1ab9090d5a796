#include "callback/CallbackPool.h"

#include "callback/detail/ActiveRun.h"
#include "callback/detail/ChangeReader.h"
#include "callback/detail/ContextRuns.h"
#include "callback/detail/RunRecord.h"

#include "model/ImmutableModelDatabase.h"
#include "model/ModelChangeAdapter.h"
#include "model/TreeDifference.h"
#include "model/detail/CompareTreesCollectingTypes.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

using vadrel::PassStatistics;

// The pass holds what it works on: the flag that tells whether the pool
// still exists and the checkpoint it compares from, which a callback may
// reset; once a callback has destroyed the pool, nothing of it is touched.
void CallbackPool::invokeCallbacks() {
    if (m_order.running()) {
        throw std::logic_error("CallbackPool::invokeCallbacks: called from a callback of a pass of the same pool; "
                               "a pass cannot start while another one runs");
    }
    const std::shared_ptr<const bool> alive = m_alive;
    vadrel::detail::RunRecord record(m_lastPass, *alive);
    const Checkpoint seen = m_checkpoint;
    Checkpoint latest = checkpoint(m_states);
    TreeDifference difference;
    std::unordered_set<std::string> reportedTypes;
    vadrel::detail::compareTreesCollectingTypes(*seen.tree(), *latest.tree(), difference, reportedTypes);
    record.comparisonDone();
    const ModelChangeAdapter change(difference);
    record.statistics.reportedObjects = change.size();
    if (!change.empty()) {
        const ImmutableModelDatabase data(*latest.tree());
        executeCallbacks(data, change, reportedTypes, record.statistics);
    }
    if (*alive) {
        m_checkpoint = std::move(latest);
    }
}

// Runs the agents of the pass in invocation order (InvocationOrder::Pass
// selects them). A callback that makes a later agent deliver expression
// contexts adds it to the pass; one that destroys the pool ends the pass:
// the delivery in progress sees the flag of ActiveRun, and nothing of the
// pool is touched again.
void CallbackPool::executeCallbacks(const IModelData& data, const ModelChangeAdapter& change,
                                    const std::unordered_set<std::string>& reportedTypes, PassStatistics& statistics) {
    const std::shared_ptr<const bool> alive = m_alive;
    vadrel::detail::InvocationOrder::Pass pass(m_order, reportedTypes, *alive);
    const vadrel::detail::ActiveRun active(*alive);
    // The agents read the difference's records in place, and gather their
    // contexts one after another in one buffer of the pass, which keeps its
    // room from agent to agent.
    const vadrel::detail::ChangeReader records(change);
    vadrel::detail::ContextRuns contexts;
    // The calls are counted also when a callback throws.
    struct CountedCalls {
        PassStatistics& statistics;
        const vadrel::detail::ContextRuns& contexts;
        ~CountedCalls() { statistics.calls = contexts.delivered(); }
    } const counted{statistics, contexts};
    for (std::size_t i = 0; i < pass.size(); ++i) {
        ++statistics.agentsRun;
        pass.agent(i).executeOver(data, records, contexts);
        if (!*alive) {
            return;
        }
        pass.addAgentsNowDelivering(i);
    }
}
