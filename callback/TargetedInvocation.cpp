#include "callback/CallbackPool.h"

#include "callback/detail/ConvertAll.h"

#include <algorithm>

namespace {

bool holdsTypePath(const std::vector<TypePath>& typePaths, const TypePath& wanted) {
    return std::find(typePaths.begin(), typePaths.end(), wanted) != typePaths.end();
}

} // namespace

void CallbackPool::invokeCallbacksFor(const std::vector<std::string>& objectPaths,
                                      const std::vector<std::string>& parameterPaths) {
    const std::vector<ParameterPath> parameters = detail::convertAll<ParameterPath>(parameterPaths);
    const std::vector<ObjectPath> objects = detail::convertAll<ObjectPath>(objectPaths);
    invokeCallbacksFor(objects, parameters);
}

void CallbackPool::invokeCallbacksFor(const std::vector<ObjectPath>& objectPaths,
                                      const std::vector<ParameterPath>& parameterPaths) {
    for (const ObjectPath& path : objectPaths) {
        for (const std::shared_ptr<CallbackAgent>& agent : getCallbacksForObjectTypePath(TypePath(path))) {
            agent->executeForPath(path);
        }
    }
    for (const ParameterPath& path : parameterPaths) {
        for (const std::shared_ptr<CallbackAgent>& agent : getCallbacksForParameterTypePath(TypePath(path))) {
            agent->executeForPath(path);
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
