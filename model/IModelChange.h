#pragma once

#include "ObjectPath.h"
#include "ParameterPath.h"

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

/// The difference between two model states, as the agents query it.
///
/// Threads: an implementation's queries must be safe from several threads at
/// once (agents on several threads may read one change); ModelChangeAdapter's are.
struct IModelChange {
    virtual ~IModelChange() = default;
    /// Answers true when the change concerns no object of any of these types.
    virtual bool emptyFor(const std::set<std::string>& types) const = 0;
    /// Returns the objects of this type present only in the newer state.
    virtual const std::unordered_set<ObjectPath>& firstKindObjects(const std::string& type) const = 0;
    /// Returns the objects of this type present in both states with differing parameters.
    virtual const std::unordered_set<ObjectPath>& changedObjects(const std::string& type) const = 0;
    /// Returns the objects of this type present only in the older state.
    virtual const std::unordered_set<ObjectPath>& thirdKindObjects(const std::string& type) const = 0;
    /// Returns every changed parameter of every changed object.
    virtual const std::vector<ParameterPath>& changedParameters() const = 0;
    /// Returns the changed parameters named name of the changed objects of this type.
    virtual const std::vector<ParameterPath>& changedParameters(const std::string& type,
                                                                const std::string& name) const = 0;
};
