#include "callback/CallbackAgent.h"

#include "callback/detail/ContextRuns.h"

// Every context is gathered, as flat runs that refer to nothing the
// callbacks could change, before the first call; the calls then go out in
// ascending context order, each distinct context once.
void CallbackAgent::execute(const IModelData& data, const IModelChange& change) {
    ContextRuns contexts;
    expressionContexts(contexts);
    stateChangeContexts(data, change, contexts);
    doExecute(contexts);
}

void CallbackAgent::executeForPath(const ObjectPath& path) { doExecuteForPath(path); }

void CallbackAgent::executeForPath(const ParameterPath& path) { doExecuteForPath(path.getObjectPath()); }

void CallbackAgent::replaceAffectedExprParams(const std::vector<ParameterPath>& params) {
    if (&params == &m_affectedExprParams) {
        return;
    }
    const bool delivered = deliversExpressionContexts();
    m_affectedExprParams = params;
    noteExpressionState(delivered);
}

void CallbackAgent::doExecute(ContextRuns& contexts) { contexts.deliver(m_callback); }

void CallbackAgent::doExecuteForPath(const ObjectPath& path) {
    ContextRuns contexts;
    contexts.add(path);
    doExecute(contexts);
}

void CallbackAgent::expressionContexts(ContextRuns& contexts) const {
    if (!m_pending) {
        return;
    }
    for (const ParameterPath& parameter : m_affectedExprParams) {
        contexts.add(parameter.getObjectPath());
    }
}

void CallbackAgent::stateChangeContexts(const IModelData& data, const IModelChange& change,
                                        ContextRuns& contexts) const {
    if (!matches(change)) {
        return;
    }
    relevantChanges(change, data, contexts);
}
