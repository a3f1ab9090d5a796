#include "callback/CallbackAgent.h"

#include "callback/detail/ChangeReader.h"
#include "callback/detail/ContextRuns.h"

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

// The contexts start empty and are emptied after the delivery, also when a
// callback throws.
void CallbackAgent::executeOver(const IModelData& data, const ChangeReader& change, ContextRuns& contexts) {
    struct Emptied {
        ContextRuns& contexts;
        ~Emptied() { contexts.clear(); }
    } const emptied{contexts};
    contexts.clear();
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
    m_affectedExprParams = params;
    noteExpressionState();
}

void CallbackAgent::doExecute(ContextRuns& contexts) { contexts.deliver(m_callback); }

// One context needs no gathering: it is made straight as the map it is.
void CallbackAgent::doExecuteForPath(const ObjectPath& path) {
    m_callback.m_function(contextForPath(path), m_callback.m_userData);
}

void CallbackAgent::expressionContexts(ContextRuns& contexts) const {
    if (!m_pending) {
        return;
    }
    for (const ParameterPath& parameter : m_affectedExprParams) {
        contexts.add(parameter.getObjectPath());
    }
}

void CallbackAgent::stateChangeContexts(const IModelData& data, const ChangeReader& change,
                                        ContextRuns& contexts) const {
    if (!matches(change)) {
        return;
    }
    relevantChanges(change, data, contexts);
}
