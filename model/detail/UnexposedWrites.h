#pragma once

// Writes into a persistent hash map that leave its leaves unmarked, for a
// writer that keeps what they return to itself and writes through it only
// until the map is next copied: the model editor within one editing session,
// or a test building a tree by hand. Later copies of the map then go on
// sharing those leaves in O(1). Not part of the map's interface: through any
// other caller, a reference that outlives a copy would write into both
// versions.

#include "../PersistentHashMap.h"

#include <utility>

namespace vadrel::detail {

/// The non-exposing counterparts of PersistentHashMap's writing accesses.
struct UnexposedWrites {
    template <class K, class V, class Hash, class Equal>
    using Map = otree::PersistentHashMap<K, V, Hash, Equal>;

    /// Does what map.try_emplace(key, args...) does, leaving key's leaf unmarked.
    template <class K, class V, class Hash, class Equal, class... Args>
    static std::pair<V*, bool> tryEmplace(Map<K, V, Hash, Equal>& map, const K& key, Args&&... args) {
        return map.m_trie.tryEmplace(key, std::forward<Args>(args)...);
    }

    /// Does what map[key] does, leaving key's leaf unmarked.
    template <class K, class V, class Hash, class Equal>
    static V& valueOf(Map<K, V, Hash, Equal>& map, const K& key) {
        return *tryEmplace(map, key).first;
    }
};

} // namespace vadrel::detail
