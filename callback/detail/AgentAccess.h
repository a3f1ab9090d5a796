#pragma once

#include "../../model/IModelData.h"
#include "../../model/ModelAspect.h"
#include "../../model/ModelTree.h"
#include "../../model/ObjectPath.h"
#include "../../model/ParameterPath.h"
#include "../CallbackAgent.h"
#include "../StateCallback.h"
#include "../TypePath.h"
#include "ExpressionEpoch.h"
#include "SharedCallable.h"

#include <memory>
#include <string>
#include <vector>

namespace vadrel::detail {

class ChangeReader;
class ContextRuns;

/// Everything the library reads or calls of an agent beyond its public
/// members, in one place: the pool's pass, targeted run, type-path filing,
/// aspect lookups and watch warnings, the invocation order, and
/// makeCallbackAgent. CallbackAgent's one friend; it adds no rule of its own.
struct AgentAccess {
    // The pass (callback/CallbackPoolPass.cpp).

    /// Executes agent over a pass's reader of the change, gathering into the pass's buffer contexts.
    static void executeOver(CallbackAgent& agent, const IModelData& data, const ChangeReader& change,
                            ContextRuns& contexts) {
        agent.executeOver(data, change, contexts);
    }

    /// Gathers and sorts the contexts agent finds in the change, reading nothing a callback can change.
    static void gatherStateChanges(const CallbackAgent& agent, const IModelData& data, const ChangeReader& change,
                                   ContextRuns& contexts, bool sortInParallel) {
        agent.gatherStateChanges(data, change, contexts, sortInParallel);
    }

    /// Answers whether agent, pending, has expression parameters to add to its contexts.
    static bool hasExpressionContexts(const CallbackAgent& agent) { return agent.hasExpressionContexts(); }

    /// Delivers the contexts gathered ahead by gatherStateChanges.
    static void deliverGathered(CallbackAgent& agent, ContextRuns& contexts, const ChangeReader& change) {
        agent.deliverGathered(contexts, change);
    }

    // The targeted run (callback/CallbackPoolTargeted.cpp).

    /// Calls agent's function once with the context of path; state is the newest, or null when there is none.
    static void executeForPath(CallbackAgent& agent, const ObjectPath& path, const ModelTree* state) {
        agent.doExecuteForPath(path, state);
    }

    // The type-path indexes and the lookups by aspect (callback/CallbackPool.cpp).

    /// Returns the type paths of agent's object paths, then the parents of its parameter type paths.
    static const std::vector<TypePath>& objectTypePaths(const CallbackAgent& agent) { return agent.m_objectTypePaths; }

    /// Returns the type paths of agent's parameter paths.
    static const std::vector<TypePath>& parameterTypePaths(const CallbackAgent& agent) {
        return agent.m_parameterTypePaths;
    }

    /// Returns the type names agent watches; the invocation order files the agent under them.
    static const ModelAspect& aspect(const CallbackAgent& agent) { return agent.m_aspect; }

    // The watch warnings (callback/CallbackPoolWarnings.cpp).

    /// What one agent watches: its spec, and its paths with their texts as the host wrote them.
    struct Watches {
        CallbackAgent::CallbackSpec spec;
        const std::vector<std::string>& objectTexts;
        const std::vector<ObjectPath>& objects;
        const std::vector<std::string>& parameterTexts;
        const std::vector<ParameterPath>& parameters;
    };

    /// Returns what agent watches, referring to the agent's own fields.
    static Watches watches(const CallbackAgent& agent) {
        return Watches{agent.m_spec, agent.m_objectPathTexts, agent.m_objectPaths, agent.m_parameterPathTexts,
                       agent.m_parameterPaths};
    }

    // The invocation order (callback/detail/InvocationOrder.cpp).

    /// Answers whether executions of agent add expression contexts, whatever the change; atomic.
    static bool deliversExpressionContexts(const CallbackAgent& agent) { return agent.deliversExpressionContexts(); }

    /// Lets agent bump epoch whenever deliversExpressionContexts changes.
    static void joinPoolEpochs(CallbackAgent& agent, const std::shared_ptr<ExpressionEpoch>& epoch) {
        agent.m_poolEpochs.join(epoch);
    }

    // makeCallbackAgent (callback/MakeCallbackAgent.h).

    /// Makes an agent whose function calls callable; the agent takes over the
    /// count the callable starts with, or, when making it fails, frees it.
    static std::shared_ptr<CallbackAgent> makeCalling(std::unique_ptr<SharedCallable> callable,
                                                      const std::vector<std::string>& objectPaths,
                                                      const std::vector<std::string>& parameterPaths,
                                                      CallbackAgent::CallbackSpec spec, bool scanAllChangedParameters) {
        auto agent = std::make_shared<CallbackAgent>(StateCallback{&CallbackAgent::callSharedCallable, callable.get()},
                                                     objectPaths, parameterPaths, spec, scanAllChangedParameters);
        callable.release();
        return agent;
    }
};

} // namespace vadrel::detail
