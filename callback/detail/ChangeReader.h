#pragma once

#include "../../model/IModelChange.h"
#include "../../model/ModelChangeAdapter.h"
#include "../../model/ObjectPath.h"
#include "../../model/TreeDifference.h"
#include "../TypePath.h"

#include <set>
#include <string>

namespace vadrel::detail {

/// What an agent reads of a model change. Over any IModelChange it asks the
/// change's queries; over the change adapter of a pass it reads the
/// difference's records in place instead, so that no path is copied into a
/// set or a parameter path: the objects and the order in which an agent
/// meets them may differ, the contexts it gathers from them do not (the
/// delivery sorts them and drops repeats).
class ChangeReader {
public:
    /// One per-type object query of a change, as IModelChange declares them.
    using Query = const std::unordered_set<ObjectPath>& (IModelChange::*)(const std::string&) const;

    /// Reads change through its queries.
    explicit ChangeReader(const IModelChange& change) : m_change(change), m_records(nullptr) {}

    /// Reads the records of change in place.
    explicit ChangeReader(const ModelChangeAdapter& change) : m_change(change), m_records(&change) {}

    /// Answers whether the change concerns no object of these types.
    bool emptyFor(const std::set<std::string>& types) const { return m_change.emptyFor(types); }

    /// Calls visit(const ObjectPath&) for every object that query reports for type.
    template <class Visit>
    void forEachObject(Query query, const std::string& type, Visit&& visit) const {
        if (m_records == nullptr) {
            for (const ObjectPath& object : (m_change.*query)(type)) {
                visit(object);
            }
            return;
        }
        m_records->forEachReported(type, kindOf(query), [&visit](const ModelEntry& entry) { visit(entry.path()); });
    }

    /// Calls visit(const ObjectPath&) for the object of every changed
    /// parameter named name whose object has type ownerType.
    template <class Visit>
    void forEachChangeOfParameter(const std::string& ownerType, const std::string& name, Visit&& visit) const {
        if (m_records == nullptr) {
            for (const ParameterPath& changed : m_change.changedParameters(ownerType, name)) {
                visit(changed.getObjectPath());
            }
            return;
        }
        m_records->forEachChangeOfParameter(ownerType, name,
                                            [&visit](const ModelEntry& entry) { visit(entry.path()); });
    }

    /// Calls visit(const ObjectPath&) for the object of every changed
    /// parameter whose type path equals parameter.
    template <class Visit>
    void forEachChangedParameterOfTypePath(const TypePath& parameter, Visit&& visit) const {
        if (m_records == nullptr) {
            for (const ParameterPath& changed : m_change.changedParameters()) {
                if (TypePath(changed) == parameter) {
                    visit(changed.getObjectPath());
                }
            }
            return;
        }
        m_records->forEachChangedParameter([&](const ModelEntry& entry, const std::string& name) {
            if (hasTypePath(entry.path(), name, parameter)) {
                visit(entry.path());
            }
        });
    }

private:
    static TreeDifference::Kind kindOf(Query query) {
        if (query == &IModelChange::firstKindObjects) {
            return TreeDifference::Kind::RightOnly;
        }
        return query == &IModelChange::changedObjects ? TreeDifference::Kind::Difference
                                                      : TreeDifference::Kind::LeftOnly;
    }

    // Answers whether the parameter name of object has the type path
    // parameter, without making either path.
    static bool hasTypePath(const ObjectPath& object, const std::string& name, const TypePath& parameter) {
        if (parameter.size() != object.size() + 1 || parameter.lastType() != name) {
            return false;
        }
        for (std::size_t i = 0; i < object.size(); ++i) {
            if (parameter.type(i) != object.segments()[i].first) {
                return false;
            }
        }
        return true;
    }

    const IModelChange& m_change;
    const ModelChangeAdapter* m_records;
};

} // namespace vadrel::detail
