#include "callback/CallbackAgent.h"

#include "callback/CallInfo.h"
#include "callback/detail/ChangeReader.h"
#include "callback/detail/ContextRuns.h"
#include "callback/detail/CurrentCallInfo.h"
#include "callback/detail/SharedCallable.h"

namespace {

// Maps each type name on the path to its object name; segments without an
// object name are skipped, and a deeper segment overwrites a higher one of
// the same type (the rule of ContextRuns::add, for one context).
Context contextForPath(const ObjectPath& path) {
    Context context;
    for (const auto& [type, name] : path.segments()) {
        if (!name.empty()) {
            context[type] = name;
        }
    }
    return context;
}

} // namespace

// Every context is gathered, as flat runs that refer to nothing the
// callbacks could change, before the first call; the calls then go out in
// ascending context order, each distinct context once.
void CallbackAgent::execute(const IModelData& data, const IModelChange& change) {
    ContextRuns contexts;
    executeOver(data, ChangeReader(change), contexts);
}

namespace {

// Empties the contexts of an execution when it ends, also when a callback throws.
struct Emptied {
    vadrel::detail::ContextRuns& contexts;
    ~Emptied() { contexts.clear(); }
};

} // namespace

// The contexts start empty and are emptied after the delivery.
void CallbackAgent::executeOver(const IModelData& data, const ChangeReader& change, ContextRuns& contexts) {
    const Emptied emptied{contexts};
    contexts.clear();
    expressionContexts(contexts);
    stateChangeContexts(data, change, contexts);
    doExecute(contexts, change);
}

// Reads only what no callback can change: the agent's watches and the change.
void CallbackAgent::gatherStateChanges(const IModelData& data, const ChangeReader& change, ContextRuns& contexts,
                                       bool sortInParallel) const {
    contexts.clear();
    stateChangeContexts(data, change, contexts);
    contexts.sort(sortInParallel);
}

void CallbackAgent::deliverGathered(ContextRuns& contexts, const ChangeReader& change) {
    const Emptied emptied{contexts};
    doExecute(contexts, change);
}

void CallbackAgent::executeForPath(const ObjectPath& path) { doExecuteForPath(path, nullptr); }

void CallbackAgent::executeForPath(const ParameterPath& path) { doExecuteForPath(path.getObjectPath(), nullptr); }

void CallbackAgent::replaceAffectedExprParams(const std::vector<ParameterPath>& params) {
    if (&params == &m_affectedExprParams) {
        return;
    }
    m_affectedExprParams = params;
    noteExpressionState();
}

bool CallbackAgent::takesCallInfo() const {
    return callsSharedCallable() &&
           static_cast<vadrel::detail::SharedCallable*>(m_callback.m_userData)->takesCallInfo();
}

// A callable that takes the call information is told the shape of the watch
// behind each context: the object watches, the owners of the parameter
// watches, then the objects of the expression parameters.
void CallbackAgent::doExecute(ContextRuns& contexts, const ChangeReader& change) {
    if (!takesCallInfo()) {
        contexts.deliver(m_callback);
        return;
    }
    std::vector<TypePath> shapes = m_objectTypePaths;
    if (m_pending) {
        for (const ParameterPath& parameter : m_affectedExprParams) {
            shapes.emplace_back(parameter.getObjectPath());
        }
    }
    static const ModelTree noState;
    const ContextRuns::CallStates states{change.newest() != nullptr ? change.newest() : &noState, change.previous(),
                                         &shapes};
    contexts.deliver(m_callback, &states);
}

// One context needs no gathering: it is made straight as the map it is.
void CallbackAgent::doExecuteForPath(const ObjectPath& path, const ModelTree* state) {
    if (!takesCallInfo()) {
        m_callback.m_function(contextForPath(path), m_callback.m_userData);
        return;
    }
    static const ModelTree noState;
    const vadrel::CallInfo info(CallbackSpec{}, path, state != nullptr ? *state : noState, nullptr);
    const vadrel::detail::CurrentCallInfo current(info);
    m_callback.m_function(contextForPath(path), m_callback.m_userData);
}

void CallbackAgent::expressionContexts(ContextRuns& contexts) const {
    if (!m_pending) {
        return;
    }
    for (std::size_t e = 0; e < m_affectedExprParams.size(); ++e) {
        contexts.add(m_affectedExprParams[e].getObjectPath(),
                     {0, static_cast<std::uint32_t>(m_objectTypePaths.size() + e)});
    }
}

void CallbackAgent::stateChangeContexts(const IModelData& data, const ChangeReader& change,
                                        ContextRuns& contexts) const {
    if (!matches(change)) {
        return;
    }
    relevantChanges(change, data, contexts);
}
