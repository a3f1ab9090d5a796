#include "callback/CallbackAgent.h"

#include "callback/detail/ConvertAll.h"

#include <stdexcept>

namespace {

const StateCallback& checkedCallback(const StateCallback& callback) {
    if (callback.m_function == nullptr) {
        throw std::invalid_argument("CallbackAgent: the callback function is null");
    }
    return callback;
}

// Only the exact five bytes "_all_" as the last object name make an "_all_" path.
bool namesAllSiblings(const ObjectPath& path) { return path.lastName() == "_all_"; }

} // namespace

CallbackAgent::CallbackAgent(StateCallback callback, const std::vector<std::string>& objectPaths,
                             const std::vector<std::string>& parameterPaths, CallbackSpec spec,
                             bool scanAllChangedParameters)
    : m_pending(true), m_scanAllChangedParameters(scanAllChangedParameters), m_callback(checkedCallback(callback)),
      m_objectPaths(vadrel::detail::convertAll<ObjectPath>(objectPaths)),
      m_parameterPaths(vadrel::detail::convertAll<ParameterPath>(parameterPaths)),
      m_parameterTypePaths(vadrel::detail::convertAll<TypePath>(m_parameterPaths)), m_spec(spec),
      m_objectTypePaths(vadrel::detail::convertAll<TypePath>(m_objectPaths)),
      m_changeQueries{{FirstKind, &IModelChange::firstKindObjects},
                      {Changed, &IModelChange::changedObjects},
                      {ThirdKind, &IModelChange::thirdKindObjects}} {
    m_watchedObjectTypes.reserve(m_objectPaths.size());
    for (const ObjectPath& path : m_objectPaths) {
        m_watchedObjectTypes.push_back({TypePath(path), namesAllSiblings(path)});
    }
    for (const WatchedObjectType& watched : m_watchedObjectTypes) {
        m_aspect.insert(watched.typePath.lastType());
    }
    for (const TypePath& parameter : m_parameterTypePaths) {
        m_aspect.insert(parameter.parent().lastType());
    }
    m_objectTypePaths.reserve(m_objectTypePaths.size() + m_parameterTypePaths.size());
    for (const TypePath& parameter : m_parameterTypePaths) {
        m_objectTypePaths.push_back(parameter.parent());
    }
}

CallbackAgent::CallbackAgent(const CallbackAgent& other) = default;

CallbackAgent::~CallbackAgent() = default;

ModelAspect CallbackAgent::aspect() const { return m_aspect; }

CallbackAgent::CallbackAspect CallbackAgent::callbackAspect() const { return CallbackAspect{m_objectTypePaths}; }

std::vector<TypePath> CallbackAgent::objectTypePaths() const { return m_objectTypePaths; }

std::vector<TypePath> CallbackAgent::parameterTypePaths() const { return m_parameterTypePaths; }

void CallbackAgent::setPending() {
    const bool delivered = deliversExpressionContexts();
    m_pending = true;
    noteExpressionState(delivered);
}

void CallbackAgent::unsetPending() {
    const bool delivered = deliversExpressionContexts();
    m_pending = false;
    noteExpressionState(delivered);
}

void CallbackAgent::noteExpressionState(bool deliveredBefore) const {
    if (deliveredBefore != deliversExpressionContexts()) {
        m_poolEpochs.bump();
    }
}

void TestCallback(const std::map<std::string, std::string>&, void*) {}
