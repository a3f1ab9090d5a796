#pragma once

#include "model/Export.h"
#include "model/IModelChange.h"
#include "model/TreeDifference.h"

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/// The model change over a filled tree difference. A report's object type is
/// the type of its path's last segment; every query answers from indexes built
/// once in the constructor.
class VADREL_STATEENGINE_MODEL_API ModelChangeAdapter : public IModelChange {
public:
    /// Indexes the reports of difference.
    explicit ModelChangeAdapter(const TreeDifference& difference);
    ~ModelChangeAdapter() override;

    /// Answers true when the difference holds no report at all.
    bool empty() const;

    /// Returns the type name of every reported object, of any kind.
    const std::unordered_set<std::string>& reportedTypes() const;

    bool emptyFor(const std::set<std::string>& types) const override;
    const std::unordered_set<ObjectPath>& firstKindObjects(const std::string& type) const override;
    const std::unordered_set<ObjectPath>& changedObjects(const std::string& type) const override;
    const std::unordered_set<ObjectPath>& thirdKindObjects(const std::string& type) const override;
    const std::vector<ParameterPath>& changedParameters() const override;
    const std::vector<ParameterPath>& changedParameters(const std::string& type,
                                                        const std::string& name) const override;

private:
    using ObjectsByType = std::unordered_map<std::string, std::unordered_set<ObjectPath>>;
    using ParametersByName = std::unordered_map<std::string, std::vector<ParameterPath>>;

    bool m_empty;
    ObjectsByType m_added;
    ObjectsByType m_changed;
    ObjectsByType m_removed;
    std::unordered_set<std::string> m_reportedTypes;
    std::vector<ParameterPath> m_changedParameters;
    std::unordered_map<std::string, ParametersByName> m_changedParametersByType;
    std::unordered_set<ObjectPath> m_noObjects;
    std::vector<ParameterPath> m_noParameters;
};
