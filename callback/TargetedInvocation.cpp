/*
 * Runs agents for paths the caller names, without comparing two states. Text paths are converted
 * and passed to the typed overload, which handles objects first and then parameters. For each path
 * it selects the agents watching exactly that type path and executes them in turn. A path given
 * twice runs its agents twice, and the whole run ends once a callback has destroyed the pool.
 */
#include "callback/CallbackPool.h"

#include "callback/detail/ConvertAll.h"

#include <algorithm>
#include <memory>

namespace {

// Executes each selected agent for path, in order; answers false, stopping,
// as soon as a callback has destroyed the pool (alive false).
template <class Path>
bool executeForPath(const std::vector<std::shared_ptr<CallbackAgent>>& selected, const Path& path, const bool& alive) {
    for (const std::shared_ptr<CallbackAgent>& agent : selected) {
        agent->executeForPath(path);
        if (!alive) {
            return false;
        }
    }
    return true;
}

bool holdsTypePath(const std::vector<TypePath>& typePaths, const TypePath& wanted) {
    return std::find(typePaths.begin(), typePaths.end(), wanted) != typePaths.end();
}

} // namespace

void CallbackPool::invokeCallbacksFor(const std::vector<std::string>& objectPaths,
                                      const std::vector<std::string>& parameterPaths) {
    // Both lists are converted in full before the first agent runs.
    const std::vector<ParameterPath> parameters = detail::convertAll<ParameterPath>(parameterPaths);
    const std::vector<ObjectPath> objects = detail::convertAll<ObjectPath>(objectPaths);
    invokeCallbacksFor(objects, parameters);
}

void CallbackPool::invokeCallbacksFor(const std::vector<ObjectPath>& objectPaths,
                                      const std::vector<ParameterPath>& parameterPaths) {
    // This copy shares ownership of the flag, so it can still be read after a callback has
    // destroyed the pool and its members.
    const std::shared_ptr<const bool> alive = m_alive;
    for (const ObjectPath& path : objectPaths) {
        // The returned selection holds shared pointers, which keep its agents alive through the
        // loop even if a callback destroys the pool.
        if (!executeForPath(getCallbacksForObjectTypePath(TypePath(path)), path, *alive)) {
            return;
        }
    }
    for (const ParameterPath& path : parameterPaths) {
        if (!executeForPath(getCallbacksForParameterTypePath(TypePath(path)), path, *alive)) {
            return;
        }
    }
}

// The aspect narrows the candidates to agents watching the last type; the
// whole type path then decides.
CallbackPool::Agents CallbackPool::getCallbacksForObjectTypePath(const TypePath& typePath) const {
    Agents selected;
    for (std::shared_ptr<CallbackAgent>& candidate : getCallbacksWithAspect(ModelAspect(typePath.lastType()))) {
        if (holdsTypePath(candidate->m_objectTypePaths, typePath)) {
            selected.push_back(std::move(candidate));
        }
    }
    return selected;
}

CallbackPool::Agents CallbackPool::getCallbacksForParameterTypePath(const TypePath& typePath) const {
    Agents selected;
    for (std::shared_ptr<CallbackAgent>& candidate :
         getCallbacksWithAspect(ModelAspect(typePath.parent().lastType()))) {
        if (holdsTypePath(candidate->m_parameterTypePaths, typePath)) {
            selected.push_back(std::move(candidate));
        }
    }
    return selected;
}
