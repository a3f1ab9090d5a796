#include "callback/CallbackPool.h"

#include "callback/detail/AgentAccess.h"
#include "callback/detail/ConvertAll.h"
#include "callback/detail/RunRecord.h"

#include <memory>

using vadrel::PassStatistics;
using vadrel::detail::AgentAccess;

void CallbackPool::invokeCallbacksFor(const std::vector<std::string>& objectPaths,
                                      const std::vector<std::string>& parameterPaths) {
    std::vector<ParameterPath> parameters = vadrel::detail::convertAll<ParameterPath>(parameterPaths);
    std::vector<ObjectPath> objects = vadrel::detail::convertAll<ObjectPath>(objectPaths);
    runTargeted(std::move(objects), std::move(parameters));
}

void CallbackPool::invokeCallbacksFor(const std::vector<ObjectPath>& objectPaths,
                                      const std::vector<ParameterPath>& parameterPaths) {
    runTargeted(objectPaths, parameterPaths);
}

// Runs over its own copies of the paths: a callback may change the caller's
// vectors, or destroy them.
void CallbackPool::runTargeted(const std::vector<ObjectPath> objectPaths,
                               const std::vector<ParameterPath> parameterPaths) {
    const std::shared_ptr<const bool> alive = m_alive;
    vadrel::detail::RunRecord record(m_lastPass, *alive);
    record.statistics.reportedObjects = objectPaths.size() + parameterPaths.size();
    record.statistics.threads = 1;
    for (const ObjectPath& path : objectPaths) {
        if (!executeTargeted(getCallbacksForObjectTypePath(TypePath(path)), path, *alive, record.statistics)) {
            return;
        }
    }
    for (const ParameterPath& path : parameterPaths) {
        if (!executeTargeted(getCallbacksForParameterTypePath(TypePath(path)), path.getObjectPath(), *alive,
                             record.statistics)) {
            return;
        }
    }
}

// Executes each selected agent for the object, in order, with the newest
// state for the callables that take the call information; answers false,
// stopping, as soon as a callback has destroyed the pool (alive false).
bool CallbackPool::executeTargeted(const Agents& selected, const ObjectPath& object, const bool& alive,
                                   PassStatistics& statistics) {
    const ModelTree* newest = m_states.empty() ? nullptr : &m_states.back();
    for (const std::shared_ptr<CallbackAgent>& agent : selected) {
        ++statistics.agentsRun;
        ++statistics.calls;
        AgentAccess::executeForPath(*agent, object, newest);
        if (!alive) {
            return false;
        }
    }
    return true;
}

// The agents that watch exactly that type path are filed under it: their
// aspect holds its last type, which the selection by aspect would ask.
CallbackPool::Agents CallbackPool::getCallbacksForObjectTypePath(const TypePath& typePath) const {
    return m_objectTypePathIndex.agentsFor(typePath);
}

CallbackPool::Agents CallbackPool::getCallbacksForParameterTypePath(const TypePath& typePath) const {
    return m_parameterTypePathIndex.agentsFor(typePath);
}
