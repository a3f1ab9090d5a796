#include "callback/CallbackAgent.h"

namespace {

// Maps each type name on the path to its object name; segments without an
// object name are skipped, and a deeper segment overwrites a higher one of
// the same type.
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

void CallbackAgent::execute(const IModelData& data, const IModelChange& change) {
    ContextSet contexts;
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

void CallbackAgent::doExecute(const std::set<std::map<std::string, std::string>>& contexts) {
    for (const Context& context : contexts) {
        m_callback.m_function(context, m_callback.m_userData);
    }
}

void CallbackAgent::doExecuteForPath(const ObjectPath& path) {
    const ContextSet contexts{contextForPath(path)};
    doExecute(contexts);
}

void CallbackAgent::expressionContexts(std::set<std::map<std::string, std::string>>& contexts) const {
    if (!m_pending) {
        return;
    }
    for (const ParameterPath& parameter : m_affectedExprParams) {
        contexts.insert(contextForPath(parameter.getObjectPath()));
    }
}

void CallbackAgent::stateChangeContexts(const IModelData& data, const IModelChange& change,
                                        std::set<std::map<std::string, std::string>>& contexts) const {
    if (!matches(change)) {
        return;
    }
    for (const ObjectPath& path : relevantChanges(change, data)) {
        contexts.insert(contextForPath(path));
    }
}
