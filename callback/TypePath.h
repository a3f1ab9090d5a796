#pragma once

#include "../model/Export.h"
#include "../model/ObjectPath.h"
#include "../model/ParameterPath.h"

#include <cstddef>
#include <ostream>
#include <string>

/// The shape of a place in the model: the type names of a path from the root
/// down, object names dropped. The type path of a parameter ends with the
/// parameter's name. Nothing computes its text form or hash.
///
/// Threads: a value: any number of threads may call its const members at once;
/// changing it needs a single owner.
class VADREL_CALLBACK_API TypePath {
public:
    /// Creates a type path without segments.
    TypePath() = default;

    /// Creates the type path of an object path: the type of every segment, in order.
    explicit TypePath(const ObjectPath& path);

    /// Creates the type path of a parameter path: the types of its object levels, then its name.
    explicit TypePath(const ParameterPath& path);

    /// Adds a segment holding typeName at the end.
    void append(const std::string& typeName);

    /// Returns a new type path of every segment but the last (none stay none).
    TypePath parent() const;

    /// Returns the type name of the last segment, or the empty fallback text without segments.
    const std::string& lastType() const;

    /// Returns the number of segments.
    std::size_t size() const;

    /// Returns the type name at position i; throws std::out_of_range past the end.
    const std::string& type(std::size_t i) const;

    ///@{
    /// Compare the number of segments and the type names at every position.
    bool operator==(const TypePath& other) const;
    bool operator!=(const TypePath& other) const;
    ///@}

private:
    // Shares the representation of an object path: each segment holds an
    // empty first text and the type name as its second text.
    ObjectPath m_path;
};

/// Writes the type names separated by "/" ("Storey/Zone/Wall", "Zone/Wall/Area"
/// for a parameter's shape), nothing for a type path without segments.
inline std::ostream& operator<<(std::ostream& out, const TypePath& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i != 0) {
            out << '/';
        }
        out << path.type(i);
    }
    return out;
}
