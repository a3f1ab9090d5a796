#pragma once

#include "../model/Checkpoint.h"
#include "../model/Export.h"
#include "../model/IModelChange.h"
#include "../model/IModelData.h"
#include "../model/ModelAspect.h"
#include "../model/ModelTree.h"
#include "../model/ObjectPath.h"
#include "../model/ParameterPath.h"
#include "CallbackAgent.h"
#include "CallbackConnection.h"
#include "PassStatistics.h"
#include "TypePath.h"
#include "detail/InvocationOrder.h"
#include "detail/TypePathIndex.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ModelChangeAdapter;
class TreeDifference;

namespace vadrel::detail {
struct PassScratch;
class PassThreads;
class ThreadsSeen;
} // namespace vadrel::detail

/// The named registry of callback agents over the host's list of model
/// states. invokeCallbacks runs every agent over the change since the state
/// seen last; invokeCallbacksFor runs the agents that watch paths of a given
/// shape. The host keeps the state list alive as long as the pool.
///
/// Threads: one pool is used from one thread at a time. Pools on different
/// threads run as each would alone, also when they share agents: any of them
/// may copy a pool (a template pool that other threads copy at once
/// included), add a shared agent or be destroyed while the others do the
/// same; an agent's pending flag and expression parameters signal only the
/// pools that hold it. The host appends to a state list while no pool over it
/// runs, and executes or changes an agent that pools on several threads hold
/// (a pass or a targeted run of any of them, setPending, unsetPending,
/// replaceAffectedExprParams) only while no other of them runs.
class VADREL_CALLBACK_API CallbackPool {
public:
    /// Binds the pool to states and takes the checkpoint of its first state.
    /// Requires: states outlives the pool. Old states may be dropped from the
    /// front of the list after a pass: the pool keeps the state it compares with.
    explicit CallbackPool(StateList& states);

    /// A pool over a temporary list would outlive it: refused at compile time.
    CallbackPool(StateList&&) = delete;

    /// Makes a pool over the same states with a copy of the checkpoint and of
    /// the registry; both pools share the agent objects.
    CallbackPool(const CallbackPool& other);

    CallbackPool& operator=(const CallbackPool&) = delete;

    ~CallbackPool();

    /// Holds agent under name, marks the name as new and appends the agent to
    /// the invocation order. A reused name leads to agent from then on; the
    /// agent it led to before stays in the invocation order and keeps running
    /// in passes, while lookups and targeted invocation reach only agent.
    /// Throws std::invalid_argument for an empty pointer, leaving the pool unchanged.
    void addCallback(const std::string& name, std::shared_ptr<CallbackAgent> agent);

    /// Takes ownership of agent and adds it as addCallback does.
    void addCallbackPtr(const std::string& name, CallbackAgent* agent);

    /// Registers agent under name as addCallback does and returns the
    /// connection whose disconnect removes exactly this registration; the
    /// registration stays when the connection is destroyed or discarded
    /// (vadrel::ScopedCallbackConnection removes it when it goes). Throws as
    /// addCallback does, leaving the pool unchanged.
    vadrel::CallbackConnection connect(const std::string& name, std::shared_ptr<CallbackAgent> agent);

    /// Answers whether name leads to an agent.
    [[nodiscard]] bool hasCallback(const std::string& name) const;

    /// Returns every name that leads to an agent, in ascending order.
    [[nodiscard]] std::vector<std::string> callbackNames() const;

    /// Returns the agent held under name; throws std::runtime_error
    /// "Could not find callback agent <name>" when there is none.
    std::shared_ptr<CallbackAgent> getCallback(const std::string& name) const;

    /// Drops every agent and every name; the checkpoint stays. Agents are let
    /// go of once the pool is empty, so a destructor of a host's callable that
    /// runs then may use the pool.
    void clear();

    /// Drops name and its mark as new, and the agent it leads to from the
    /// invocation order unless another name still leads to it. Returns false,
    /// changing nothing, for an unknown name. From a callback during a pass,
    /// the pass runs on the agents as they stood when it began. Costs O(log n)
    /// in the agents, amortised; the agent is let go of once the pool is
    /// consistent again.
    bool removeCallback(const std::string& name);

    /// Forgets which names are new.
    void clearNewCallbackNames();

    /// Returns, in ascending order, the names whose agent's aspect shares a type with aspect.
    [[nodiscard]] std::vector<std::string> getCallbackNamesWithAspect(const ModelAspect& aspect) const;

    /// Returns the same as getCallbackNamesWithAspect, restricted to the new names.
    [[nodiscard]] std::vector<std::string> getNewCallbackNamesWithAspect(const ModelAspect& aspect) const;

    /// Makes the first state the one the next pass compares with.
    void resetCheckpoint();

    /// Compares the newest state with the one seen last and, when they differ,
    /// executes every agent over the change in the order of addition; then
    /// keeps the newest state. An exception leaves the old checkpoint. Throws
    /// std::logic_error, changing nothing, when called from a callback of a
    /// pass of this pool. A callback that destroys the pool ends the pass
    /// when it returns: no later agent runs. The pass holds the two states it
    /// compares, so callbacks may append to or drop from the state list.
    void invokeCallbacks();

    /// Converts the texts (all before the first agent runs) and runs the path overload.
    void invokeCallbacksFor(const std::vector<std::string>& objectPaths,
                            const std::vector<std::string>& parameterPaths);

    /// For each object path, then each parameter path, executes for it every
    /// agent that watches paths of its shape, in ascending name order. A
    /// callback that destroys the pool ends the run when it returns. The run
    /// works on its own copies of the paths, taken before the first agent
    /// runs: a callback may change or destroy the vectors passed in.
    void invokeCallbacksFor(const std::vector<ObjectPath>& objectPaths,
                            const std::vector<ParameterPath>& parameterPaths);

    /// Lets at most n threads work on one pass of this pool, the calling
    /// thread included: 1 makes every pass sequential, 0 (the default) lets
    /// the pass use what oneTBB allows where it is called (the host's
    /// tbb::task_arena or tbb::global_control, when it set one). Whatever the
    /// setting, the calls are made on the thread that called invokeCallbacks,
    /// in the order of a sequential pass, and a small pass runs on that
    /// thread alone. A copy of the pool takes its setting.
    void setMaxThreads(std::size_t n);

    /// Returns the setting of setMaxThreads.
    [[nodiscard]] std::size_t maxThreads() const;

    /// Lets a pass that reports at least reports objects use several threads
    /// (when setMaxThreads allows more than one); a smaller pass runs on the
    /// calling thread alone and creates no task. The default,
    /// kParallelReports, is where spreading a pass began to pay on the
    /// machines it was measured on; 1 spreads every pass that reports
    /// anything. A copy of the pool takes its setting.
    void setParallelThreshold(std::size_t reports);

    /// Returns the setting of setParallelThreshold.
    [[nodiscard]] std::size_t parallelThreshold() const { return m_parallelThreshold; }

    /// The default of setParallelThreshold.
    static constexpr std::size_t kParallelReports = 512;

    /// Returns what the last invokeCallbacks or invokeCallbacksFor did; all
    /// zero before the first.
    [[nodiscard]] const vadrel::PassStatistics& lastPass() const { return m_lastPass; }

    /// Returns one line per watch that can never fire over state or fires
    /// otherwise than it reads, quoting the watch as the host wrote it. Per
    /// agent name (ascending): the empty name, a spec that selects none of
    /// FirstKind, Changed and ThirdKind, no watch at all; per watch, what
    /// pathProblems finds in its text, object names (ignored by a pass), a
    /// last name that looks like "_all_" and is not, an object type that no
    /// object of state has, a shape of two or more types that none has
    /// although the type exists, a parameter that no object of its owner type
    /// holds. Then per agent of the invocation order that no name leads to
    /// any more.
    [[nodiscard]] std::vector<std::string> watchWarnings(const ModelTree& state) const;

private:
    friend class vadrel::CallbackConnection;
    using Agents = std::vector<std::shared_ptr<CallbackAgent>>;

    using NameIndex = std::map<std::string, std::shared_ptr<CallbackAgent>>;

    std::uint64_t registerAgent(const std::string& name, std::shared_ptr<CallbackAgent> agent,
                                std::shared_ptr<CallbackAgent>& displaced);
    void forgetName(const CallbackAgent& agent) noexcept;
    void dropName(NameIndex::iterator entry) noexcept;
    void disconnect(const std::string& name, std::uint64_t registration) noexcept;
    bool holdsRegistration(std::uint64_t registration) const { return m_order.holds(registration); }

    void fileEntry(vadrel::detail::TypePathIndex::Entry entry, const CallbackAgent& agent,
                   const CallbackAgent* replaced);
    void runTargeted(std::vector<ObjectPath> objectPaths, std::vector<ParameterPath> parameterPaths);
    bool executeTargeted(const Agents& selected, const ObjectPath& object, const bool& alive,
                         vadrel::PassStatistics& statistics);
    void executeCallbacks(const IModelData& data, const ModelChangeAdapter& change, const ModelTree& previous,
                          const ModelTree& newest, vadrel::PassStatistics& statistics,
                          vadrel::detail::PassThreads* threads, vadrel::detail::ThreadsSeen& seen);
    void compare(const ModelTree& seen, const ModelTree& latest, TreeDifference& difference,
                 vadrel::detail::ThreadsSeen& workers) const;
    std::shared_ptr<vadrel::detail::PassThreads> threadsForLargePass();
    Agents getCallbacksForObjectTypePath(const TypePath& typePath) const;
    Agents getCallbacksForParameterTypePath(const TypePath& typePath) const;

    std::list<OTree<ModelEntryT<ParameterValue>>>& m_states;
    Checkpoint m_checkpoint;
    NameIndex m_callbacks;
    std::set<std::string> m_newCallbackNames;
    // How many names lead to each agent, so that removing a name knows in
    // O(1) whether another one still leads to its agent.
    std::unordered_map<const CallbackAgent*, std::size_t> m_namesOfAgent;
    // The name-index entries by the object type paths and by the parameter
    // type paths of their agents, for targeted invocation.
    vadrel::detail::TypePathIndex m_objectTypePathIndex;
    vadrel::detail::TypePathIndex m_parameterTypePathIndex;
    // The agents in the order of addition, and what selects those of a pass.
    vadrel::detail::InvocationOrder m_order;
    vadrel::PassStatistics m_lastPass;
    // The working memory of the passes, made by the first pass that runs an
    // agent and kept for the next; a running pass holds it.
    std::shared_ptr<vadrel::detail::PassScratch> m_scratch;
    // The threads a pass may use (setMaxThreads), and what runs them, made
    // by the first pass that is large enough to use them: until then no
    // pass touches oneTBB. A running pass holds them.
    std::size_t m_maxThreads = 0;
    std::size_t m_parallelThreshold = kParallelReports;
    std::shared_ptr<vadrel::detail::PassThreads> m_threads;
    // True until the pool is destroyed. A run holds a reference, so that a
    // callback that destroys the pool stops the run without touching it.
    std::shared_ptr<bool> m_alive;
};
