#include "callback/CallbackAgent.h"

#include "callback/detail/ChangeReader.h"
#include "callback/detail/ContextRuns.h"
#include "model/CollectNamesOfType.h"
#include "model/ReadHandle.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using vadrel::detail::ChangeReader;
using vadrel::detail::ContextRuns;

void applyToChildren(const IModelData& data, const ObjectPath& path, Applyable<ModelEntry> applyable) {
    const std::shared_ptr<IModelObject> object = data.objectAt(path);
    const std::shared_ptr<IModelChildren> children = object->children();
    children->apply(applyable);
}

// The groups of siblings (one parent, one type) whose names an execution has
// collected. A reported object stands for its group by its path without its
// last object name; groups are found by a hash of that part and told apart
// segment by segment, so no parent path is made to find one.
class SiblingGroups {
public:
    /// Answers whether the group of object (a path with segments) is met for
    /// the first time with a report of the kinds kind, and notes it. A group
    /// is collected once per kind, so that the siblings' contexts carry every
    /// kind that brought them. Requires: object outlives the execution.
    bool firstMeeting(const ObjectPath& object, std::uint32_t kind) {
        const std::uint64_t key = groupHash(object);
        const auto [first, last] = m_groups.equal_range(key);
        for (auto met = first; met != last; ++met) {
            if (sameGroup(*met->second.object, object)) {
                const bool newKind = (met->second.kinds & kind) == 0;
                met->second.kinds |= kind;
                return newKind;
            }
        }
        m_groups.emplace(key, Met{&object, kind});
        return true;
    }

private:
    static std::uint64_t groupHash(const ObjectPath& object) {
        const std::hash<std::string> hash;
        const auto& segments = object.segments();
        std::uint64_t key = hash(segments.back().first);
        for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
            key = (key * 0x100000001b3ULL) ^ hash(segments[i].first);
            key = (key * 0x100000001b3ULL) ^ hash(segments[i].second);
        }
        return key;
    }

    static bool sameGroup(const ObjectPath& left, const ObjectPath& right) {
        const auto& a = left.segments();
        const auto& b = right.segments();
        return a.size() == b.size() && a.back().first == b.back().first &&
               std::equal(a.begin(), a.end() - 1, b.begin());
    }

    struct Met {
        const ObjectPath* object;
        std::uint32_t kinds;
    };

    std::unordered_multimap<std::uint64_t, Met> m_groups;
};

// The group of type below the object at the first parentSize segments of
// path in tree, or nullptr when the tree has no such object or group.
const otree::NameToObject<ModelEntry>* groupBelowParent(const ModelTree& tree, const ObjectPath& path,
                                                        std::size_t parentSize, const std::string& type) {
    const ModelTree* level = &tree;
    for (std::size_t i = 0; i < parentSize; ++i) {
        const auto* group = level->children().findValue(path.type(i));
        const otree::ObjectNode<ModelEntry>* node =
            group == nullptr ? nullptr : vadrel::read(*group).findValue(path.name(i));
        if (node == nullptr) {
            return nullptr;
        }
        level = &node->subtree;
    }
    const auto* group = level->children().findValue(type);
    return group == nullptr ? nullptr : &vadrel::read(*group);
}

// Adds the siblings of reported straight from its parent's group of its
// type in the newest state: the names the name-collecting visitor would
// collect there (the children whose entry's path ends in that type), with
// nothing allocated once the contexts' buffers have grown.
void addSiblingsFromGroup(const ObjectPath& reported, std::size_t report, const ModelTree& newest,
                          ContextRuns::Origin origin, ContextRuns& result) {
    const std::string& type = reported.lastType();
    const auto* group = groupBelowParent(newest, reported, reported.size() - 1, type);
    if (group == nullptr) {
        return;
    }
    for (const auto& child : *group) {
        const ModelEntry& entry = vadrel::read(child.second.entry);
        if (entry.path().lastType() == type) {
            result.addReportedSibling(report, reported, entry.path().lastName(), origin);
        }
    }
}

// Adds every sibling of the same type under the parent of reported, unless
// its group was collected already; a path without segments has no parent
// and is not expanded. A pass reads the group in the newest state; any
// other execution walks the model data with the name-collecting visitor.
void addSiblingsOfSameType(const ObjectPath& reported, std::size_t report, const IModelData& data,
                           const ChangeReader& change, ContextRuns::Origin origin, ContextRuns& result,
                           SiblingGroups& collected) {
    if (reported.size() == 0 || !collected.firstMeeting(reported, origin.kinds)) {
        return;
    }
    if (const ModelTree* newest = change.newest()) {
        addSiblingsFromGroup(reported, report, *newest, origin, result);
        return;
    }
    std::vector<std::string> names;
    applyToChildren(data, reported.parent(), makeCollectNamesOfType(CollectNamesOfType{reported.lastType(), &names}));
    for (const std::string& name : names) {
        result.addSibling(reported, name, origin);
    }
}

// Only the last type of the watched type path takes part: every reported
// object of that type is relevant, wherever it lies and whatever its name.
// The reported paths are read here only: their contexts are copied out.
void collectRelevantObjectsForType(const TypePath& typePath, ContextRuns& result, bool allNames, const IModelData& data,
                                   const ChangeReader& change, ChangeReader::Query query, ContextRuns::Origin origin,
                                   SiblingGroups& collected) {
    change.forEachObject(query, typePath.lastType(), [&](const ObjectPath& reported, std::size_t report) {
        result.addReported(report, reported, origin);
        if (allNames) {
            addSiblingsOfSameType(reported, report, data, change, origin, result, collected);
        }
    });
}

// The owner type of a parameter type path is its next-to-last segment; a
// parameter directly below the root has the empty text as owner type.
const std::string& ownerType(const TypePath& parameter) {
    static const std::string root;
    return parameter.size() < 2 ? root : parameter.type(parameter.size() - 2);
}

} // namespace

bool CallbackAgent::matches(const ChangeReader& change) const {
    if (m_aspect.allTypes()) {
        return true;
    }
    return !change.emptyFor(m_aspect.types());
}

void CallbackAgent::relevantChanges(const ChangeReader& change, const IModelData& data, ContextRuns& result) const {
    relevantObjects(change, data, result);
    if ((m_spec & Changed) != 0) {
        addChangedParametersAsParentPaths(change, data, result);
    }
}

// The siblings of one group are collected once per execution, however many
// of its objects the queries report.
void CallbackAgent::relevantObjects(const ChangeReader& change, const IModelData& data, ContextRuns& result) const {
    SiblingGroups collected;
    for (std::size_t w = 0; w < m_watchedObjectTypes.size(); ++w) {
        const WatchedObjectType& watched = m_watchedObjectTypes[w];
        for (const auto& [bit, query] : m_changeQueries) {
            if ((bit & m_spec) != 0) {
                collectRelevantObjectsForType(watched.typePath, result, watched.allNames, data, change, query,
                                              {bit, static_cast<std::uint32_t>(w)}, collected);
            }
        }
    }
}

// The lookup by owner type and name finds the parameter wherever its owner
// lies; the optional scan also checks every type above the owner. The scan
// costs one comparison of type paths per changed parameter per watched parameter.
void CallbackAgent::addChangedParametersAsParentPaths(const ChangeReader& change, const IModelData&,
                                                      ContextRuns& result) const {
    for (std::size_t p = 0; p < m_parameterTypePaths.size(); ++p) {
        const TypePath& parameter = m_parameterTypePaths[p];
        // The owner shapes follow the object watches' shapes in m_objectTypePaths.
        const ContextRuns::Origin origin{Changed, static_cast<std::uint32_t>(m_watchedObjectTypes.size() + p)};
        const auto addObject = [&result, origin](const ObjectPath& object, std::size_t report) {
            result.addReported(report, object, origin);
        };
        change.forEachChangeOfParameter(ownerType(parameter), parameter.lastType(), addObject);
        if (m_scanAllChangedParameters) {
            change.forEachChangedParameterOfTypePath(parameter, addObject);
        }
    }
}
