#include "callback/CallbackAgent.h"

#include "callback/detail/ContextRuns.h"
#include "model/CollectNamesOfType.h"

namespace {

using vadrel::detail::ContextRuns;

constexpr std::size_t kPathsAhead = 4;

void applyToChildren(const IModelData& data, const ObjectPath& path, Applyable<ModelEntry> applyable) {
    const std::shared_ptr<IModelObject> object = data.objectAt(path);
    const std::shared_ptr<IModelChildren> children = object->children();
    children->apply(applyable);
}

// Adds every sibling of the same type under the parent of reported; a path
// without segments has no parent and is not expanded.
void addSiblingsOfSameType(const ObjectPath& reported, const IModelData& data, ContextRuns& result) {
    if (reported.size() == 0) {
        return;
    }
    std::vector<std::string> names;
    applyToChildren(data, reported.parent(), makeCollectNamesOfType(CollectNamesOfType{reported.lastType(), &names}));
    for (const std::string& name : names) {
        result.addSibling(reported, name);
    }
}

// Only the last type of the watched type path takes part: every reported
// object of that type is relevant, wherever it lies and whatever its name.
// The answer of the query is read here only: its contexts are copied out.
void collectRelevantObjectsForType(const TypePath& typePath, ContextRuns& result, bool allNames, const IModelData& data,
                                   const IModelChange& change, CallbackAgent::ChangeQuery query) {
    const std::unordered_set<ObjectPath>& found = (change.*query)(typePath.lastType());
    // Reading a path waits on its node and then on its segments: a second
    // iterator a few nodes ahead asks for the segments early.
    auto ahead = found.begin();
    for (std::size_t i = 0; i < kPathsAhead && ahead != found.end(); ++i) {
        ++ahead;
    }
    for (const ObjectPath& reported : found) {
        if (ahead != found.end()) {
            __builtin_prefetch((ahead++)->segments().data());
        }
        result.add(reported);
    }
    if (!allNames) {
        return;
    }
    for (const ObjectPath& reported : found) {
        addSiblingsOfSameType(reported, data, result);
    }
}

// The owner type of a parameter type path is its next-to-last segment; a
// parameter directly below the root has the empty text as owner type.
const std::string& ownerType(const TypePath& parameter) {
    static const std::string root;
    return parameter.size() < 2 ? root : parameter.type(parameter.size() - 2);
}

} // namespace

bool CallbackAgent::matches(const IModelChange& change) const {
    if (m_aspect.allTypes()) {
        return true;
    }
    return !change.emptyFor(m_aspect.types());
}

void CallbackAgent::relevantChanges(const IModelChange& change, const IModelData& data, ContextRuns& result) const {
    relevantObjects(change, data, result);
    if ((m_spec & Changed) != 0) {
        addChangedParametersAsParentPaths(change, data, result);
    }
}

void CallbackAgent::relevantObjects(const IModelChange& change, const IModelData& data, ContextRuns& result) const {
    for (const WatchedObjectType& watched : m_watchedObjectTypes) {
        for (const auto& [bit, query] : m_changeQueries) {
            if ((bit & m_spec) != 0) {
                collectRelevantObjectsForType(watched.typePath, result, watched.allNames, data, change, query);
            }
        }
    }
}

// The lookup by owner type and name finds the parameter wherever its owner
// lies; the optional scan also checks every type above the owner. The scan
// costs one type path per changed parameter per watched parameter.
void CallbackAgent::addChangedParametersAsParentPaths(const IModelChange& change, const IModelData&,
                                                      ContextRuns& result) const {
    for (const TypePath& parameter : m_parameterTypePaths) {
        for (const ParameterPath& changed : change.changedParameters(ownerType(parameter), parameter.lastType())) {
            result.add(changed.getObjectPath());
        }
        if (!m_scanAllChangedParameters) {
            continue;
        }
        for (const ParameterPath& changed : change.changedParameters()) {
            if (TypePath(changed) == parameter) {
                result.add(changed.getObjectPath());
            }
        }
    }
}
