#pragma once

#include "ObjectPath.h"
#include "ParameterValue.h"

#include <map>
#include <string>
#include <utility>

/// The entry of one model object: its full path and its parameters by name.
///
/// Threads: a value: any number of threads may read it at once. A
/// ModelEditor changes an entry in place only while the editor's own node is
/// the only holder of the entry's handle; once a committed state or any other
/// handle holds it, it is never changed again (an edit copies it first).
template <class V>
class ModelEntryT {
public:
    /// The parameters by name, in name order.
    using Parameters = std::map<std::string, V>;

    /// Creates a default entry: no path segments, no parameters.
    ModelEntryT() = default;

    /// Creates an entry for the object at path with the given parameters.
    ModelEntryT(ObjectPath path, Parameters parameters)
        : m_path(std::move(path)), m_parameters(std::move(parameters)) {}

    /// Returns the object's path.
    const ObjectPath& path() const { return m_path; }

    /// Returns the parameters, ordered by name.
    const Parameters& parameters() const { return m_parameters; }

    /// Returns the parameters for changing them in place.
    Parameters& parameters() { return m_parameters; }

    ///@{
    /// Compare the parameters only: same names in order, equal values. The paths take no part.
    bool operator==(const ModelEntryT& other) const { return m_parameters == other.m_parameters; }
    bool operator!=(const ModelEntryT& other) const { return !(*this == other); }
    ///@}

private:
    ObjectPath m_path;
    Parameters m_parameters;
};

/// The entry of a model object, with the nine parameter kinds.
using ModelEntry = ModelEntryT<ParameterValue>;
