#pragma once

#include "../model/Export.h"
#include "../model/IModelChange.h"
#include "../model/IModelData.h"
#include "../model/ModelAspect.h"
#include "../model/ModelTree.h"
#include "../model/ObjectPath.h"
#include "../model/ParameterPath.h"
#include "Context.h"
#include "StateCallback.h"
#include "TypePath.h"
#include "detail/ExpressionEpoch.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vadrel::detail {
struct AgentAccess;
class ChangeReader;
class ContextRuns;
} // namespace vadrel::detail

/// One host callback with what it watches: object paths (a last object name
/// "_all_" makes every sibling of the same type relevant too), parameter
/// paths, and the kinds of change it answers to. Executed over a model change,
/// it calls its function once per distinct context, in ascending order.
///
/// Threads: the const members may be called from several threads at once.
/// Pools on different threads may hold, copy, add and drop one agent at once,
/// also while one thread changes its pending flag or expression parameters:
/// what a pool reads when it takes the agent is atomic, and the agent's list
/// of the pools holding it is guarded. Executing the agent and changing its
/// pending flag or expression parameters need a single caller at a time, with
/// no pool holding it running a pass or a targeted run on another thread.
class VADREL_CALLBACK_API CallbackAgent {
public:
    /// Bits that select the change queries; combine them with |.
    enum CallbackSpec : std::uint32_t {
        FirstKind = 1, ///< objects added (only in the newer state)
        Changed = 2,   ///< objects whose parameters changed, and changed watched parameters
        ThirdKind = 4  ///< objects removed (only in the older state)
    };

    /// One per-type object query of a model change.
    using ChangeQuery = const std::unordered_set<ObjectPath>& (IModelChange::*)(const std::string&) const;

    /// The object type paths an agent is registered under.
    struct CallbackAspect {
        /// The type paths of the object paths, then the parents of the parameter type paths.
        std::vector<TypePath> objectTypePaths;
    };

    /// Builds the agent and derives its type paths, aspect and change queries.
    /// Throws std::invalid_argument when callback holds no function, and passes
    /// on the std::invalid_argument of a parameter path text without a name.
    CallbackAgent(StateCallback callback, const std::vector<std::string>& objectPaths,
                  const std::vector<std::string>& parameterPaths, CallbackSpec spec, bool scanAllChangedParameters);

    /// Copies every field, the pending flag and the affected expression
    /// parameters included; the copy belongs to no pool. The copy of an agent
    /// made by makeCallbackAgent shares the callable, which lives as long as
    /// the last agent calling it.
    CallbackAgent(const CallbackAgent& other);

    CallbackAgent& operator=(const CallbackAgent&) = delete;

    /// Frees the agent; an agent made by makeCallbackAgent also lets go of its
    /// callable, which the last agent calling it frees.
    virtual ~CallbackAgent();

    /// Returns a copy of the aspect: the type names the agent watches.
    [[nodiscard]] ModelAspect aspect() const;

    /// Returns the object type paths wrapped in a CallbackAspect.
    [[nodiscard]] CallbackAspect callbackAspect() const;

    /// Returns the type paths of the object paths, then the parents of the parameter type paths.
    [[nodiscard]] std::vector<TypePath> objectTypePaths() const;

    /// Returns the type paths of the parameter paths.
    [[nodiscard]] std::vector<TypePath> parameterTypePaths() const;

    /// Makes the agent pending: executions over a change add the affected expression parameters.
    void setPending();

    /// Makes the agent not pending.
    void unsetPending();

    /// Calls the function once per distinct context of the affected expression
    /// parameters (while pending) and of the objects the change makes relevant,
    /// in ascending context order, after gathering them all. The calls come
    /// after the gathering, so the function may change or destroy data and
    /// change. Requires: a host's own data or change answers the same while
    /// the agent gathers (its own queries run host code then).
    void execute(const IModelData& data, const IModelChange& change);

    /// Calls the function exactly once, with the context of path.
    void executeForPath(const ObjectPath& path);

    /// Calls the function exactly once, with the context of the parameter's object.
    void executeForPath(const ParameterPath& path);

    /// Replaces the affected expression parameters by a copy of params.
    void replaceAffectedExprParams(const std::vector<ParameterPath>& params);

    /// Writes the agent's diagnostic text and ends the line.
    friend VADREL_CALLBACK_API std::ostream& operator<<(std::ostream& os, const CallbackAgent& agent);

private:
    // What the pool, the invocation order and makeCallbackAgent read or call
    // of an agent goes through this one accessor.
    friend struct vadrel::detail::AgentAccess;

    // The function of the agents makeCallbackAgent makes: the user data is a
    // vadrel::detail::SharedCallable, of which each such agent holds a count.
    static void callSharedCallable(const std::map<std::string, std::string>& context, void* userData);
    bool callsSharedCallable() const { return m_callback.m_function == &callSharedCallable; }

    struct WatchedObjectType {
        TypePath typePath;
        bool allNames;
    };

    virtual std::string debugInfo() const;

    // Whether execute adds expression contexts, whatever the change. Pools
    // read it when they take the agent, also while the agent's own thread
    // flips it, so it is kept apart from the fields it follows.
    bool deliversExpressionContexts() const { return m_deliversExpressionContexts.load(std::memory_order_acquire); }
    // Sets deliversExpressionContexts() from the pending flag and the
    // expression parameters, and bumps the epoch of every pool holding the
    // agent when that changes it: the one signal from an agent to its pools,
    // which it knows only through m_poolEpochs (ARCHITECTURE.md, signals
    // against the call direction).
    void noteExpressionState();

    using ContextRuns = vadrel::detail::ContextRuns;
    using ChangeReader = vadrel::detail::ChangeReader;

    // A pass hands the change as a reader of its records, and its buffer for
    // the contexts, which keeps its room from agent to agent; execute reads
    // any other change through its queries.
    void executeOver(const IModelData& data, const ChangeReader& change, ContextRuns& contexts);
    // A parallel pass splits that: it gathers (and sorts) the contexts of the
    // change ahead, on any thread, and delivers them at the agent's turn,
    // unless the agent then has expression contexts to add, which callbacks
    // earlier in the pass may have changed: it is executed in full then.
    void gatherStateChanges(const IModelData& data, const ChangeReader& change, ContextRuns& contexts,
                            bool sortInParallel) const;
    bool hasExpressionContexts() const { return m_pending && !m_affectedExprParams.empty(); }
    void deliverGathered(ContextRuns& contexts, const ChangeReader& change);

    // The relevant objects go straight into the contexts of the execution:
    // each adds the context of its path, and the delivery drops repeats.
    bool matches(const ChangeReader& change) const;
    void relevantChanges(const ChangeReader& change, const IModelData& data, ContextRuns& result) const;
    void relevantObjects(const ChangeReader& change, const IModelData& data, ContextRuns& result) const;
    void addChangedParametersAsParentPaths(const ChangeReader& change, const IModelData& data,
                                           ContextRuns& result) const;

    void stateChangeContexts(const IModelData& data, const ChangeReader& change, ContextRuns& contexts) const;
    void expressionContexts(ContextRuns& contexts) const;
    void doExecute(ContextRuns& contexts, const ChangeReader& change);
    void doExecuteForPath(const ObjectPath& path, const ModelTree* state);
    bool takesCallInfo() const;

    bool m_pending;
    bool m_scanAllChangedParameters;
    StateCallback m_callback;
    std::vector<ObjectPath> m_objectPaths;
    std::vector<ParameterPath> m_parameterPaths;
    std::vector<WatchedObjectType> m_watchedObjectTypes;
    std::vector<TypePath> m_parameterTypePaths;
    CallbackSpec m_spec;
    std::vector<TypePath> m_objectTypePaths;
    ModelAspect m_aspect;
    std::vector<ParameterPath> m_affectedExprParams;
    std::vector<std::pair<CallbackSpec, ChangeQuery>> m_changeQueries;
    // The path texts as the host wrote them, for the pool's watch warnings:
    // parsing drops what they quote (a trailing "/").
    std::vector<std::string> m_objectPathTexts;
    std::vector<std::string> m_parameterPathTexts;
    std::atomic<bool> m_deliversExpressionContexts{false};
    vadrel::detail::PoolEpochs m_poolEpochs;
};

/// Combines two CallbackSpec bit sets.
inline CallbackAgent::CallbackSpec operator|(CallbackAgent::CallbackSpec left, CallbackAgent::CallbackSpec right) {
    return static_cast<CallbackAgent::CallbackSpec>(static_cast<std::uint32_t>(left) |
                                                    static_cast<std::uint32_t>(right));
}
