#pragma once

// Inspection of a persistent hash map's trie for tests and benchmarks that
// observe how versions share nodes. Not part of the map's interface: a node's
// identity is its address, good only for comparing with other identities.

#include "../PersistentHashMap.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vadrel::detail {

/// Reads the nodes of a PersistentHashMap without changing it.
struct TrieInspection {
    template <class K, class V, class Hash, class Equal>
    using Map = otree::PersistentHashMap<K, V, Hash, Equal>;

    /// Returns the identity of the root node, or nullptr when the map is empty.
    template <class K, class V, class Hash, class Equal>
    static const void* rootNode(const Map<K, V, Hash, Equal>& map) {
        return map.m_trie.m_root.get();
    }

    /// Calls visit(node) with the identity of every node: branches, collision nodes and leaves.
    template <class K, class V, class Hash, class Equal, class Visit>
    static void forEachNode(const Map<K, V, Hash, Equal>& map, Visit&& visit) {
        if (const auto* root = map.m_trie.m_root.get()) {
            visitNodes<std::pair<const K, V>>(*root, visit);
        }
    }

    /// Returns the identities of the nodes that a lookup of key reads, from the
    /// root down: every branch, the collision node it ends in (if any), and
    /// key's leaf when key is present.
    template <class K, class V, class Hash, class Equal>
    static std::vector<const void*> nodePath(const Map<K, V, Hash, Equal>& map,
                                             const typename Map<K, V, Hash, Equal>::key_type& key) {
        using Nodes = TrieNodes<std::pair<const K, V>>;
        const auto& trie = map.m_trie;
        std::vector<const void*> path;
        const std::uint64_t hash = trie.hashKey(key);
        const typename Nodes::Node* node = trie.m_root.get();
        for (unsigned shift = 0; node != nullptr && node->kind == TrieKind::Branch; shift += kTrieBitsPerLevel) {
            path.push_back(node);
            node = Nodes::counterpart(node, trieBit(hash, shift), shift);
        }
        if (node != nullptr && node->kind == TrieKind::Collision) {
            path.push_back(node);
        }
        auto ignore = [](const typename Nodes::Node*, std::uint32_t) {};
        const auto* leaf = node == nullptr ? nullptr : trie.matchIn(*node, key, hash, ignore);
        if (leaf != nullptr) {
            path.push_back(leaf);
        }
        return path;
    }

private:
    template <class Entry, class Visit>
    static void visitNodes(const typename TrieNodes<Entry>::Node& node, Visit& visit) {
        visit(static_cast<const void*>(&node));
        if (node.kind == TrieKind::Leaf) {
            return;
        }
        const std::uint32_t count = TrieNodes<Entry>::childCount(node);
        for (std::uint32_t i = 0; i < count; ++i) {
            visitNodes<Entry>(*TrieNodes<Entry>::childAt(node, i), visit);
        }
    }
};

} // namespace vadrel::detail
