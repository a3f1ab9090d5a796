/*
 * Reduces object and parameter paths to their type names and leaves storage, parent and equality
 * to an inner ObjectPath. Type names sit in its name position, so they are read back with lastName
 * and name.
 */
#include "callback/TypePath.h"

#include <stdexcept>

TypePath::TypePath(const ObjectPath& path) {
    for (const auto& segment : path.segments()) {
        append(segment.first);
    }
}

TypePath::TypePath(const ParameterPath& path) {
    // With three segments, the loop adds types 0 and 1 and the parameter's name follows; i + 1
    // avoids the wrap of size() - 1 at zero.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        append(path.getType(i));
    }
    append(path.getName());
}

void TypePath::append(const std::string& typeName) { m_path.append(std::string(), typeName); }

TypePath TypePath::parent() const {
    TypePath result;
    result.m_path = m_path.parent();
    return result;
}

const std::string& TypePath::lastType() const { return m_path.lastName(); }

std::size_t TypePath::size() const { return m_path.size(); }

const std::string& TypePath::type(std::size_t i) const {
    if (i >= m_path.size()) {
        throw std::out_of_range("TypePath::type: position " + std::to_string(i) + " out of range (size " +
                                std::to_string(m_path.size()) + ")");
    }
    return m_path.name(i);
}

bool TypePath::operator==(const TypePath& other) const { return m_path == other.m_path; }

bool TypePath::operator!=(const TypePath& other) const { return !(*this == other); }
