#pragma once

// A persistent hash map: a hash array mapped trie whose versions share nodes.
// The trie's nodes and their shape are in model/detail/TrieNode.h, its
// algorithms in model/detail/HashTrie.h, its iterator in
// model/detail/TrieIterator.h, the side-by-side walks of two versions in
// model/detail/TrieDifference.h.

#include "detail/HashTrie.h"
#include "detail/TrieIterator.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <utility>

namespace otree {

/// A hash map with unique keys whose copies share structure: a copy is a
/// value of its own, as a copy of std::unordered_map is, and a change copies
/// only the nodes on the path to its key that another version shares; two
/// versions never see each other's changes.
///
/// Values reached through non-const access. operator[], try_emplace and
/// insert_or_assign return a reference or pointer to the value in its key's
/// leaf, valid (as for std::unordered_map) until the key is erased or the map
/// cleared or destroyed; moving or swapping the map keeps it valid. The call
/// makes the leaf private to this map and marks it exposed, and a later copy
/// of the map (copy construction or assignment, also of a value that holds
/// the map) never shares an exposed leaf: it copies that leaf and the nodes
/// above it, so a write through the reference changes this map alone. insert
/// and the const operations hand out no such reference: a map filled only
/// through insert copies in O(1), sharing every node; one with exposed leaves
/// copies in O(exposed leaves x depth). The mark stays while the leaf does.
///
/// Any change of this map invalidates its iterators; changes of other versions
/// never affect them. A moved-from map is empty and ready for use.
///
/// Threads: const operations write nothing, so any number of threads may read
/// a map at once, and a thread may change its own copy while others read
/// theirs. Copying reads the source and writes only into the copy (besides
/// the atomic owner counts of shared nodes), so it is a const operation; only
/// the non-const accesses above set a mark, in nodes this map alone holds.
template <class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
class PersistentHashMap {
public:
    /// The key type.
    using key_type = K;
    /// The mapped type.
    using mapped_type = V;
    /// One entry, as iteration yields it.
    using value_type = std::pair<const K, V>;
    /// The type of sizes.
    using size_type = std::size_t;
    /// The hash function type.
    using hasher = Hash;
    /// The key equality type.
    using key_equal = Equal;

    /// A forward iterator over the entries, in an order that carries no meaning.
    using const_iterator = vadrel::detail::TrieIterator<value_type>;
    /// The same iterator: entries are changed only through the map's operations.
    using iterator = const_iterator;

    /// Creates an empty map.
    PersistentHashMap() = default;

    /// Answers whether the map holds no entry.
    bool empty() const { return m_trie.size() == 0; }

    /// Returns the number of entries.
    size_type size() const { return m_trie.size(); }

    /// Returns an iterator to the first entry, or end() when empty.
    const_iterator begin() const { return m_trie.begin(); }

    /// Returns the past-the-end iterator; it must not be dereferenced or incremented.
    const_iterator end() const { return const_iterator(); }

    /// Returns an iterator to key's entry, or end() when key is absent.
    const_iterator find(const K& key) const { return m_trie.find(key); }

    /// Returns key's value, or nullptr when key is absent; cheaper than find
    /// when no iteration follows.
    const V* findValue(const K& key) const { return m_trie.findValue(key); }

    /// Returns 1 when key is present, else 0.
    size_type count(const K& key) const { return findValue(key) == nullptr ? 0 : 1; }

    /// Returns key's value; throws std::out_of_range when key is absent.
    const V& at(const K& key) const {
        const V* value = findValue(key);
        if (value == nullptr) {
            throw std::out_of_range("PersistentHashMap::at: key not found");
        }
        return *value;
    }

    /// Returns key's value for changing it, inserting a default value first
    /// when key is absent; marks its leaf exposed.
    V& operator[](const K& key) { return *try_emplace(key).first; }

    /// Inserts key with a value made from args unless key is present; returns
    /// key's value for changing it and whether it was inserted; marks its leaf exposed.
    template <class... Args>
    std::pair<V*, bool> try_emplace(const K& key, Args&&... args) {
        return exposing(key, m_trie.tryEmplace(key, std::forward<Args>(args)...));
    }

    /// Gives key the value, inserting key when absent; returns key's value for
    /// changing it and whether it was inserted; marks its leaf exposed.
    template <class M>
    std::pair<V*, bool> insert_or_assign(const K& key, M&& value) {
        return exposing(key, m_trie.insertOrAssign(key, std::forward<M>(value)));
    }

    /// Inserts entry unless its key is present; returns an iterator to the
    /// key's entry and whether it was inserted. Hands out no reference for
    /// changing a value, so copies of the map go on sharing the leaf.
    std::pair<const_iterator, bool> insert(value_type entry) {
        const bool inserted = m_trie.tryEmplace(entry.first, std::move(entry.second)).second;
        return {find(entry.first), inserted};
    }

    /// Removes key's entry; returns the number of entries removed (0 or 1).
    /// Erasing an absent key changes nothing and copies nothing.
    size_type erase(const K& key) { return m_trie.erase(key); }

    /// Removes every entry.
    void clear() noexcept { m_trie.clear(); }

    /// Exchanges the contents of two maps.
    void swap(PersistentHashMap& other) noexcept { m_trie.swap(other.m_trie); }

    /// A resumable walk over the entries in which two maps differ; see
    /// vadrel::detail::TrieDifference (model/detail/TrieDifference.h).
    using Difference = vadrel::detail::TrieDifference<vadrel::detail::HashTrie<K, V, Hash, Equal>>;

    /// Calls visit(key, value) for every entry of this map whose leaf other
    /// does not hold, in this map's iteration order. The two tries are walked
    /// side by side: a subtrie that both maps hold is skipped without being
    /// looked into, and no key is looked up from the root, so the cost follows
    /// the nodes that the two versions do not share. Every entry that is
    /// absent from other or has another value there is visited; a visited
    /// entry may still equal its counterpart (the same key and value in
    /// another leaf). Requires: both maps hash alike.
    template <class Visit>
    void forEachUnshared(const PersistentHashMap& other, Visit&& visit) const {
        m_trie.forEachUnshared(other.m_trie, visit);
    }

    /// Calls visit(key, value, otherValue) for every entry of this map whose
    /// leaf other does not hold, in this map's iteration order, otherValue
    /// being other's value of key or nullptr; then visit(key, nullptr,
    /// otherValue) for every key that only other holds, in other's iteration
    /// order. Costs what forEachUnshared costs, once for each map; the second
    /// walk is left out when the first shows that other holds no key of its
    /// own. Requires: both maps hash alike.
    template <class Visit>
    void forEachDifference(const PersistentHashMap& other, Visit&& visit) const {
        m_trie.forEachDifference(other.m_trie, visit);
    }

    /// Starts the walk that forEachDifference makes, as an object that yields
    /// one entry at a time and keeps its frames (vadrel::detail::TrieWalkFrame) on top
    /// of frames, which the caller owns and may share with other walks.
    template <class Frames>
    Difference difference(const PersistentHashMap& other, Frames& frames) const {
        return Difference(m_trie, other.m_trie, frames);
    }

private:
    friend struct vadrel::detail::TrieInspection;
    friend struct vadrel::detail::UnexposedWrites;

    std::pair<V*, bool> exposing(const K& key, std::pair<V*, bool> placed) {
        m_trie.expose(key);
        return placed;
    }

    vadrel::detail::HashTrie<K, V, Hash, Equal> m_trie;
};

} // namespace otree
