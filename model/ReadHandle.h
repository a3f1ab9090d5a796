#pragma once

#include <memory>

namespace vadrel {

/// Returns the object that handle holds or, for an empty handle, one shared
/// immutable default object of its type. Reading stores nothing, so any number
/// of threads may read the same handles at once.
template <class T>
const T& read(const std::shared_ptr<T>& handle) {
    if (handle) {
        return *handle;
    }
    static const T empty{};
    return empty;
}

} // namespace vadrel
