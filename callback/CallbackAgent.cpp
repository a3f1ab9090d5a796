/*
 * Builds, copies and destroys callback agents, and tracks whether an agent has expression contexts
 * to deliver. Construction turns the path texts into parsed paths, derives type paths from those,
 * and collects from the type paths the type names that form the aspect. Copies and the destructor
 * keep the count of a shared callable balanced. Changes to the pending flag go through one
 * function, which signals the pools holding the agent only when the outcome flips.
 */
#include "callback/CallbackAgent.h"

#include "callback/detail/ConvertAll.h"
#include "callback/detail/CurrentCallInfo.h"
#include "callback/detail/SharedCallable.h"

#include <stdexcept>

namespace {

// Runs while m_callback is initialized, which is declared ahead of the path fields, so a null
// function throws before any path text is parsed.
const StateCallback& checkedCallback(const StateCallback& callback) {
    if (callback.m_function == nullptr) {
        throw std::invalid_argument("CallbackAgent::CallbackAgent: the callback function is null");
    }
    return callback;
}

// Only the exact five bytes "_all_" as the last object name make an "_all_" path.
bool namesAllSiblings(const ObjectPath& path) { return path.lastName() == "_all_"; }

} // namespace

// Members initialize in declaration order, not in the order written here: the type path lists read
// m_objectPaths and m_parameterPaths, so those must stay declared before them.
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
                      {ThirdKind, &IModelChange::thirdKindObjects}},
      m_objectPathTexts(objectPaths), m_parameterPathTexts(parameterPaths) {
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
    // Parents are appended without a check for repeats: two parameters of one object type, or an
    // object path of that type beside them, leave equal entries in the list.
    m_objectTypePaths.reserve(m_objectTypePaths.size() + m_parameterTypePaths.size());
    for (const TypePath& parameter : m_parameterTypePaths) {
        m_objectTypePaths.push_back(parameter.parent());
    }
}

// The count of a shared callable is taken once every field is copied, so a
// copy that fails part of the way holds none.
CallbackAgent::CallbackAgent(const CallbackAgent& other)
    : m_pending(other.m_pending), m_scanAllChangedParameters(other.m_scanAllChangedParameters),
      m_callback(other.m_callback), m_objectPaths(other.m_objectPaths), m_parameterPaths(other.m_parameterPaths),
      m_watchedObjectTypes(other.m_watchedObjectTypes), m_parameterTypePaths(other.m_parameterTypePaths),
      m_spec(other.m_spec), m_objectTypePaths(other.m_objectTypePaths), m_aspect(other.m_aspect),
      m_affectedExprParams(other.m_affectedExprParams), m_changeQueries(other.m_changeQueries),
      m_objectPathTexts(other.m_objectPathTexts), m_parameterPathTexts(other.m_parameterPathTexts),
      m_deliversExpressionContexts(other.deliversExpressionContexts()), m_poolEpochs(other.m_poolEpochs) {
    // The function pointer alone tells that m_userData is a SharedCallable; any other user data
    // belongs to the host and must not be cast or counted.
    if (callsSharedCallable()) {
        static_cast<vadrel::detail::SharedCallable*>(m_callback.m_userData)->hold();
    }
}

CallbackAgent::~CallbackAgent() {
    // Gives back the count this agent holds, the counterpart of hold() in the copy constructor.
    if (callsSharedCallable()) {
        static_cast<vadrel::detail::SharedCallable*>(m_callback.m_userData)->release();
    }
}

void CallbackAgent::callSharedCallable(const std::map<std::string, std::string>& context, void* userData) {
    // The callback signature has no room for call details, so they are fetched from
    // CurrentCallInfo.
    static_cast<vadrel::detail::SharedCallable*>(userData)->call(context, vadrel::detail::CurrentCallInfo::get());
}

ModelAspect CallbackAgent::aspect() const { return m_aspect; }

CallbackAgent::CallbackAspect CallbackAgent::callbackAspect() const { return CallbackAspect{m_objectTypePaths}; }

std::vector<TypePath> CallbackAgent::objectTypePaths() const { return m_objectTypePaths; }

std::vector<TypePath> CallbackAgent::parameterTypePaths() const { return m_parameterTypePaths; }

void CallbackAgent::setPending() {
    // The flag must change first, since noteExpressionState computes its result from it.
    m_pending = true;
    noteExpressionState();
}

void CallbackAgent::unsetPending() {
    m_pending = false;
    noteExpressionState();
}

void CallbackAgent::noteExpressionState() {
    const bool delivers = m_pending && !m_affectedExprParams.empty();
    // The exchange yields the old value, so repeats stay silent: with one expression parameter,
    // unsetPending turns true into false and bumps, and a second call finds false and does not.
    // With no parameters the result stays false whatever the flag.
    if (m_deliversExpressionContexts.exchange(delivers, std::memory_order_acq_rel) != delivers) {
        m_poolEpochs.bump();
    }
}

// Ignores its arguments, yet as a non-null function it passes checkedCallback.
void TestCallback(const std::map<std::string, std::string>&, void*) {}
