#include "callback/CallbackPool.h"

#include "callback/detail/ActiveRun.h"
#include "callback/detail/AgentAccess.h"
#include "callback/detail/PassScratch.h"
#include "callback/detail/PassThreads.h"
#include "callback/detail/RunRecord.h"

#include "model/CompareTrees.h"
#include "model/ImmutableModelDatabase.h"
#include "model/ModelChangeAdapter.h"
#include "model/TreeDifference.h"
#include "model/detail/ParallelComparison.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using vadrel::PassStatistics;
using vadrel::detail::PassScratch;
using vadrel::detail::PassThreads;
using vadrel::detail::ThreadsSeen;

namespace {

// What a pass drops when it ends: the state it compared from and the record
// of the comparison, the last handles of whatever the newest state no longer
// shares with it.
struct DroppedState {
    Checkpoint seen;
    Checkpoint replaced;
    TreeDifference difference;
};

// The part of a parallel pass that reads only immutable data: the agents of
// the pass, a window at a time, gather and sort their contexts of the change
// at once, each into its own buffer.
class GatheringWindow {
public:
    GatheringWindow(PassThreads& threads, ThreadsSeen& seen, PassScratch& scratch)
        : m_threads(threads), m_seen(seen), m_scratch(scratch),
          m_size(std::max<std::size_t>(8, 2 * threads.available())) {}

    // Gathers for the agents at [first, first + size) of pass, fewer at its
    // end: gather(agent, contexts, sortInParallel) for each, at once; an
    // agent with many contexts also sorts them on several threads, which the
    // threads done with their own agents join.
    template <class Gather>
    void gather(const vadrel::detail::InvocationOrder::Pass& pass, std::size_t first, const Gather& gather) {
        m_agents.clear();
        for (std::size_t i = first; i < pass.size() && m_agents.size() < m_size; ++i) {
            m_agents.push_back(&pass.agent(i));
        }
        m_scratch.gathered.resize(std::max(m_scratch.gathered.size(), m_agents.size()));
        m_next = 0;
        m_threads.run([&] {
            tbb::parallel_for(std::size_t{0}, m_agents.size(), [&](std::size_t k) {
                m_seen.note();
                vadrel::detail::ContextRuns& contexts = m_scratch.gathered[k];
                contexts.readReportedFrom(&m_scratch.reported);
                gather(*m_agents[k], contexts, true);
            });
        });
    }

    // Returns the gathered contexts of agent when it is the next one gathered, else nullptr.
    vadrel::detail::ContextRuns* take(const CallbackAgent& agent) {
        if (m_next < m_agents.size() && m_agents[m_next] == &agent) {
            return &m_scratch.gathered[m_next++];
        }
        return nullptr;
    }

    // Answers whether every gathered agent was taken.
    bool done() const { return m_next == m_agents.size(); }

private:
    PassThreads& m_threads;
    ThreadsSeen& m_seen;
    PassScratch& m_scratch;
    std::size_t m_size;
    std::vector<CallbackAgent*> m_agents;
    std::size_t m_next = 0;
};

} // namespace

// The pass holds what it works on: the flag that tells whether the pool
// still exists, the checkpoint it compares from, which a callback may reset,
// and the pool's working memory and threads; once a callback has destroyed
// the pool, nothing of it is touched. A pass that ran on several threads
// leaves the freeing of the state it dropped to a thread of the pool's arena.
void CallbackPool::invokeCallbacks() {
    if (m_order.running()) {
        throw std::logic_error("CallbackPool::invokeCallbacks: called from a callback of a pass of the same pool; "
                               "a pass cannot start while another one runs");
    }
    const std::shared_ptr<const bool> alive = m_alive;
    if (m_threads) {
        m_threads->waitForReleases();
    }
    vadrel::detail::RunRecord record(m_lastPass, *alive);
    ThreadsSeen workers;
    // Written also when the pass ends by an exception, before the record is.
    struct CountedThreads {
        PassStatistics& statistics;
        const ThreadsSeen& workers;
        ~CountedThreads() { statistics.threads = workers.count(); }
    } const countedThreads{record.statistics, workers};
    Checkpoint seen = m_checkpoint;
    Checkpoint latest = checkpoint(m_states);
    TreeDifference difference;
    compare(*seen.tree(), *latest.tree(), difference, workers);
    record.comparisonDone();
    std::shared_ptr<PassThreads> threads;
    {
        const ModelChangeAdapter change(difference);
        record.statistics.reportedObjects = change.size();
        if (!change.empty()) {
            if (!m_scratch) {
                m_scratch = std::make_shared<PassScratch>();
            }
            if (m_maxThreads != 1 && change.size() >= m_parallelThreshold) {
                threads = threadsForLargePass();
            }
            const ImmutableModelDatabase data(*latest.tree());
            executeCallbacks(data, change, *seen.tree(), *latest.tree(), record.statistics, threads.get(), workers);
        }
    }
    if (!*alive) {
        return;
    }
    Checkpoint replaced = std::exchange(m_checkpoint, std::move(latest));
    if (threads) {
        try {
            threads->releaseLater(std::make_shared<const DroppedState>(
                DroppedState{std::move(seen), std::move(replaced), std::move(difference)}));
        } catch (...) {
            // Without room for the hand-over, the states are freed here.
        }
    }
}

// The size of a change is known only once it is compared: a pool compares on
// several threads when its last run was large enough to be spread (as the
// edits of a host tend to come in runs of a size), and the parallel
// comparison makes no task for a small change, so a small pass after a large
// one pays next to nothing for it. A pool whose last run was small compares
// as it always did.
void CallbackPool::compare(const ModelTree& seen, const ModelTree& latest, TreeDifference& difference,
                           ThreadsSeen& workers) const {
    if (m_maxThreads == 1 || !m_threads || m_lastPass.reportedObjects < m_parallelThreshold ||
        m_threads->available() < 2) {
        compareTrees(seen, latest, difference);
        return;
    }
    const std::function<void()> onTask = [&workers] { workers.note(); };
    m_threads->run([&] { vadrel::detail::compareTreesInParallel(seen, latest, difference, &onTask); });
}

// The pool's threads when more than one is available, else none.
std::shared_ptr<PassThreads> CallbackPool::threadsForLargePass() {
    if (!m_threads) {
        m_threads = std::make_shared<PassThreads>(m_maxThreads);
    }
    return m_threads->available() > 1 ? m_threads : nullptr;
}

// Runs the agents of the pass in invocation order (InvocationOrder::Pass
// selects them). A callback that makes a later agent deliver expression
// contexts adds it to the pass; one that destroys the pool ends the pass:
// the delivery in progress sees the flag of ActiveRun, and nothing of the
// pool is touched again. With threads, the agents gather their contexts on
// the threads ahead of their turn (GatheringWindow); the calls are made here
// all the same, in the same order.
void CallbackPool::executeCallbacks(const IModelData& data, const ModelChangeAdapter& change, const ModelTree& previous,
                                    const ModelTree& newest, PassStatistics& statistics, PassThreads* threads,
                                    ThreadsSeen& seen) {
    const std::shared_ptr<const bool> alive = m_alive;
    const std::shared_ptr<PassScratch> scratch = m_scratch;
    vadrel::detail::InvocationOrder::Pass pass(m_order, change.record().types(), *alive);
    const vadrel::detail::ActiveRun active(*alive);
    // The agents read the change record in place, grouped by type once for
    // all of them, and gather their contexts in the pool's buffers, which
    // keep their room from agent to agent and from pass to pass. All are
    // emptied when the pass ends, however it ends; the calls are counted
    // also when a callback throws.
    struct Scratched {
        PassStatistics& statistics;
        PassScratch& scratch;
        const std::size_t deliveredBefore = scratch.delivered();
        ~Scratched() {
            statistics.calls = scratch.delivered() - deliveredBefore;
            scratch.clear();
        }
    } const scratched{statistics, *scratch};
    scratch->byType.index(change.record());
    scratch->reported.reset(change.size());
    const vadrel::detail::ChangeReader records(change, scratch->byType, newest, previous);
    // With threads, the reported paths are copied up front and the agents
    // gather ahead, a window at a time; the calls are made here either way.
    std::optional<GatheringWindow> window;
    if (threads != nullptr) {
        threads->run([&] { scratch->reported.encodeAll(change.record(), seen); });
        window.emplace(*threads, seen, *scratch);
    }
    const auto gather = [&data, &records](const CallbackAgent& agent, vadrel::detail::ContextRuns& contexts,
                                          bool sortInParallel) {
        vadrel::detail::AgentAccess::gatherStateChanges(agent, data, records, contexts, sortInParallel);
    };
    for (std::size_t i = 0; i < pass.size(); ++i) {
        if (window && window->done()) {
            window->gather(pass, i, gather);
        }
        ++statistics.agentsRun;
        CallbackAgent& agent = pass.agent(i);
        vadrel::detail::ContextRuns* gathered = window ? window->take(agent) : nullptr;
        if (gathered != nullptr && !vadrel::detail::AgentAccess::hasExpressionContexts(agent)) {
            vadrel::detail::AgentAccess::deliverGathered(agent, *gathered, records);
        } else {
            vadrel::detail::AgentAccess::executeOver(agent, data, records, scratch->contexts);
        }
        if (!*alive) {
            return;
        }
        pass.addAgentsNowDelivering(i);
    }
}
