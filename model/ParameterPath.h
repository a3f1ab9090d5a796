#pragma once

#include "Export.h"
#include "ObjectPath.h"

#include <cstddef>
#include <ostream>
#include <string>

/// Names one parameter: the path of the object that holds it and its name.
/// A move leaves its source as an empty name below the root (size() 1, text() "/").
///
/// Threads: a value: any number of threads may call its const members at once;
/// changing it needs a single owner.
class VADREL_STATEENGINE_MODEL_API ParameterPath {
public:
    /// Parses an object path text followed by one more segment, the parameter's
    /// name ("/Zone:z1/Area"); throws std::invalid_argument quoting the text when
    /// there is no segment, or the last one is empty (a text ending in "/",
    /// such as "Zone/Window/", included) or holds a ":".
    explicit ParameterPath(const std::string& text);

    /// Creates the path of the parameter name held by object.
    ParameterPath(ObjectPath object, std::string name);

    /// Returns the number of levels, the parameter included (at least 1).
    std::size_t size() const;

    /// Returns the type name of object level i; throws std::out_of_range unless i < size() - 1.
    const std::string& getType(std::size_t i) const;

    /// Returns the parameter's name.
    const std::string& getName() const;

    /// Returns the path of the object that holds the parameter.
    const ObjectPath& getObjectPath() const;

    /// Returns the text form: the object path's text, "/" and the name
    /// ("/Zone:z1/Wall:w1/Area", "/Area" below the root). Parsing it gives an
    /// equal path whenever the name is not empty and no text holds "/" or ":".
    std::string text() const;

    /// Compares the object paths and the names.
    bool operator==(const ParameterPath& other) const;

private:
    ObjectPath m_object;
    std::string m_name;
};

/// Writes path.text() to out.
inline std::ostream& operator<<(std::ostream& out, const ParameterPath& path) { return out << path.text(); }
