#pragma once

#include "Export.h"

#include <set>
#include <string>

/// The part of the model an agent watches: a set of object type names, or all types.
/// A move leaves its source as a default-made aspect: no type name, not all types.
///
/// Threads: a value: any number of threads may call its const members at once;
/// changing it needs a single owner.
class VADREL_STATEENGINE_AGENTS_API ModelAspect {
public:
    /// Creates an aspect without type names.
    ModelAspect();

    /// Creates an aspect holding the one type name type.
    explicit ModelAspect(const std::string& type);

    /// Copies the type names and whether all types are covered.
    ModelAspect(const ModelAspect& other);
    /// Takes over other's type names and flag; other is left as a default-made aspect.
    ModelAspect(ModelAspect&& other) noexcept;
    /// Copies the type names and whether all types are covered.
    ModelAspect& operator=(const ModelAspect& other);
    /// Takes over other's type names and flag; other is left as a default-made aspect.
    ModelAspect& operator=(ModelAspect&& other) noexcept;

    /// Returns the aspect that covers every type (allTypes() true, types() empty).
    static ModelAspect all();

    /// Adds a type name, kept as given; a name inserted twice is kept once.
    void insert(const std::string& type);

    /// Returns the ordered set of type names.
    const std::set<std::string>& types() const;

    /// Answers whether the aspect covers every type.
    bool allTypes() const;

private:
    std::set<std::string> m_types;
    bool m_allTypes;
};
