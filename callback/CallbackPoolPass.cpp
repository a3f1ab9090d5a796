#include "callback/CallbackPool.h"

#include "callback/detail/ActiveRun.h"
#include "callback/detail/PassScratch.h"
#include "callback/detail/RunRecord.h"

#include "model/CompareTrees.h"
#include "model/ImmutableModelDatabase.h"
#include "model/ModelChangeAdapter.h"
#include "model/TreeDifference.h"

#include <memory>
#include <stdexcept>
#include <string>

using vadrel::PassStatistics;

// The pass holds what it works on: the flag that tells whether the pool
// still exists, the checkpoint it compares from, which a callback may reset,
// and the pool's working memory; once a callback has destroyed the pool,
// nothing of it is touched.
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
    compareTrees(*seen.tree(), *latest.tree(), difference);
    record.comparisonDone();
    const ModelChangeAdapter change(difference);
    record.statistics.reportedObjects = change.size();
    record.statistics.threads = 1;
    if (!change.empty()) {
        if (!m_scratch) {
            m_scratch = std::make_shared<vadrel::detail::PassScratch>();
        }
        const ImmutableModelDatabase data(*latest.tree());
        executeCallbacks(data, change, *seen.tree(), *latest.tree(), record.statistics);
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
void CallbackPool::executeCallbacks(const IModelData& data, const ModelChangeAdapter& change, const ModelTree& previous,
                                    const ModelTree& newest, PassStatistics& statistics) {
    const std::shared_ptr<const bool> alive = m_alive;
    const std::shared_ptr<vadrel::detail::PassScratch> scratch = m_scratch;
    vadrel::detail::InvocationOrder::Pass pass(m_order, change.record().types(), *alive);
    const vadrel::detail::ActiveRun active(*alive);
    // The agents read the change record in place, grouped by type once for
    // all of them, and gather their contexts one after another in the
    // pool's buffer, which keeps its room from agent to agent and from pass
    // to pass. Both are emptied when the pass ends, however it ends; the
    // calls are counted also when a callback throws.
    struct Scratched {
        PassStatistics& statistics;
        vadrel::detail::PassScratch& scratch;
        const std::size_t deliveredBefore = scratch.contexts.delivered();
        ~Scratched() {
            statistics.calls = scratch.contexts.delivered() - deliveredBefore;
            scratch.byType.clear(vadrel::detail::PassScratch::kKeptReports);
            scratch.reported.clear(vadrel::detail::PassScratch::kKeptReports);
        }
    } const scratched{statistics, *scratch};
    scratch->byType.index(change.record());
    scratch->reported.reset(change.size());
    const vadrel::detail::ChangeReader records(change, scratch->byType, newest, previous);
    for (std::size_t i = 0; i < pass.size(); ++i) {
        ++statistics.agentsRun;
        pass.agent(i).executeOver(data, records, scratch->contexts);
        if (!*alive) {
            return;
        }
        pass.addAgentsNowDelivering(i);
    }
}
