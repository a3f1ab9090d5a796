#pragma once

#include "TrieDifference.h"
#include "TrieIterator.h"
#include "TrieNode.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

namespace vadrel::detail {

struct TrieInspection;
struct UnexposedWrites;

/// The state and algorithms of a persistent hash map: the root of its trie,
/// its entry count, and the lookups, changes and walks over them (a lookup or
/// change costs one step per level; TrieNode.h gives the shape).
/// PersistentHashMap is the public face of this class: each public operation
/// here does what the map's operation of that name documents.
template <class K, class V, class Hash, class Equal>
class HashTrie {
    using Nodes = TrieNodes<std::pair<const K, V>>;
    using Node = typename Nodes::Node;
    using Ref = typename Nodes::Ref;
    using Leaf = typename Nodes::Leaf;
    using Collision = typename Nodes::Collision;
    using Branch = typename Nodes::Branch;

public:
    using Entry = std::pair<const K, V>;
    using KeyEqual = Equal;
    using Iterator = TrieIterator<Entry>;

    HashTrie() = default;

    // A copy shares every node that no handed-out reference can write and
    // copies the others (TrieNode.h, Exposure); other is only read.
    HashTrie(const HashTrie& other)
        : m_root(Nodes::unexposedCopy(other.m_root)), m_size(other.m_size), m_hash(other.m_hash),
          m_equal(other.m_equal) {}

    // A move takes every node over, and references into them stay valid;
    // other is left empty, as a new trie.
    HashTrie(HashTrie&& other) noexcept { swap(other); }

    HashTrie& operator=(const HashTrie& other) {
        HashTrie copy(other);
        swap(copy);
        return *this;
    }

    HashTrie& operator=(HashTrie&& other) noexcept {
        HashTrie taken(std::move(other));
        swap(taken);
        return *this;
    }

    std::size_t size() const { return m_size; }

    /// Returns the root node, or nullptr when the trie is empty; for the walks of TrieDifference.h.
    const Node* rootNode() const { return m_root.get(); }

    Iterator begin() const {
        Iterator first;
        if (m_root) {
            first.descendToFirstLeaf(m_root.get());
        }
        return first;
    }

    Iterator find(const K& key) const {
        Iterator found;
        found.m_leaf =
            descend(key, hashKey(key), [&found](const Node* inner, std::uint32_t index) { found.push(inner, index); });
        return found;
    }

    const V* findValue(const K& key) const {
        const Leaf* leaf = lookup(key, hashKey(key));
        return leaf == nullptr ? nullptr : &leaf->entry.second;
    }

    template <class... Args>
    std::pair<V*, bool> tryEmplace(const K& key, Args&&... args) {
        const std::uint64_t hash = hashKey(key);
        const Place place = ownPathTo(hash);
        if (Ref* existing = leafSlot(place, key, hash)) {
            Nodes::own(*existing);
            return {&valueIn(*existing), false};
        }
        return {insertNew(place, hash, key, std::forward<Args>(args)...), true};
    }

    template <class M>
    std::pair<V*, bool> insertOrAssign(const K& key, M&& value) {
        const std::uint64_t hash = hashKey(key);
        const Place place = ownPathTo(hash);
        Ref* existing = leafSlot(place, key, hash);
        if (existing == nullptr) {
            return {insertNew(place, hash, key, std::forward<M>(value)), true};
        }
        if (existing->shared()) {
            *existing = makeLeaf(hash, key, std::forward<M>(value));
        } else {
            valueIn(*existing) = std::forward<M>(value);
        }
        return {&valueIn(*existing), false};
    }

    /// Marks key's leaf and every node above it as exposed: a reference to
    /// its value has been handed out. The change that returned the reference
    /// made that path this trie's own. Requires: key is present.
    void expose(const K& key) {
        const std::uint64_t hash = hashKey(key);
        Node* node = m_root.get();
        for (unsigned shift = 0; node->kind == TrieKind::Branch; shift += kTrieBitsPerLevel) {
            markExposed(*node);
            node = Nodes::asBranch(*node).child(trieBit(hash, shift)).get();
        }
        markExposed(*node);
        if (node->kind == TrieKind::Collision) {
            auto& leaves = Nodes::asCollision(*node).leaves;
            markExposed(**findLeaf(leaves, key, hash));
        }
    }

    std::size_t erase(const K& key) {
        const std::uint64_t hash = hashKey(key);
        if (lookup(key, hash) == nullptr) {
            return 0; // an absent key changes nothing and copies nothing
        }
        eraseBelow(m_root, key, hash, 0);
        assert(!m_root || Nodes::canonical(*m_root));
        --m_size;
        return 1;
    }

    void clear() noexcept {
        m_root = Ref();
        m_size = 0;
    }

    void swap(HashTrie& other) noexcept {
        std::swap(m_root, other.m_root);
        std::swap(m_size, other.m_size);
        std::swap(m_hash, other.m_hash);
        std::swap(m_equal, other.m_equal);
    }

    template <class Visit>
    void forEachUnshared(const HashTrie& other, Visit& visit) const {
        using Walk = TrieWalk<Entry, Equal>;
        TrieWalkFrames frames;
        const Walk walk(m_root.get(), other.m_root.get(), TrieWalkYields::Unshared, frames);
        typename Walk::Step step{};
        while (walk.next(frames, step)) {
            visit(step.mine->first, step.mine->second);
        }
    }

    template <class Visit>
    void forEachDifference(const HashTrie& other, Visit& visit) const {
        TrieWalkFrames frames;
        TrieDifference<HashTrie> difference(*this, other, frames);
        typename TrieDifference<HashTrie>::Step step{};
        while (difference.next(frames, step)) {
            const K& key = step.left != nullptr ? step.left->first : step.right->first;
            visit(key, step.left == nullptr ? nullptr : &step.left->second,
                  step.right == nullptr ? nullptr : &step.right->second);
        }
    }

private:
    friend struct TrieInspection;

    /// A child slot of the trie (or the root) and the hash shift of its level.
    struct Place {
        Ref* slot;
        unsigned shift;
    };

    std::uint64_t hashKey(const K& key) const { return static_cast<std::uint64_t>(m_hash(key)); }

    static void markExposed(Node& node) {
        assert(node.owners.load(std::memory_order_relaxed) == 1 && "exposing a node that another version holds");
        node.exposed = true;
    }

    bool holdsKey(const Leaf& leaf, const K& key, std::uint64_t hash) const {
        return leaf.hash == hash && m_equal(leaf.entry.first, key);
    }

    static V& valueIn(const Ref& leaf) { return Nodes::asLeaf(*leaf).entry.second; }

    template <class... Args>
    static Ref makeLeaf(std::uint64_t hash, const K& key, Args&&... args) {
        return Ref(new Leaf(hash, std::piecewise_construct, std::forward_as_tuple(key),
                            std::forward_as_tuple(std::forward<Args>(args)...)));
    }

    const Leaf* lookup(const K& key, std::uint64_t hash) const {
        return descend(key, hash, [](const Node*, std::uint32_t) {});
    }

    // Returns key's leaf or nullptr; record(inner, index) sees every inner node
    // passed and the index of the child taken there. Costs one step per level.
    template <class Record>
    const Leaf* descend(const K& key, std::uint64_t hash, Record&& record) const {
        const Node* node = m_root.get();
        unsigned shift = 0;
        while (node != nullptr && node->kind == TrieKind::Branch) {
            const Branch& branch = Nodes::asBranch(*node);
            const std::uint32_t bit = trieBit(hash, shift);
            if (!branch.holds(bit)) {
                return nullptr;
            }
            const std::uint32_t index = triePosition(branch.bitmap, bit);
            record(node, index);
            node = branch.children()[index].get();
            shift += kTrieBitsPerLevel;
        }
        return node == nullptr ? nullptr : matchIn(*node, key, hash, record);
    }

    // Returns key's leaf in a leaf or collision node, or nullptr.
    template <class Record>
    const Leaf* matchIn(const Node& node, const K& key, std::uint64_t hash, Record& record) const {
        if (node.kind == TrieKind::Leaf) {
            return holdsKey(Nodes::asLeaf(node), key, hash) ? &Nodes::asLeaf(node) : nullptr;
        }
        const Collision& collision = Nodes::asCollision(node);
        if (collision.hash != hash) {
            return nullptr;
        }
        const auto count = static_cast<std::uint32_t>(collision.leaves.size());
        for (std::uint32_t i = 0; i < count; ++i) {
            const Leaf& leaf = Nodes::asLeaf(*collision.leaves[i]);
            if (m_equal(leaf.entry.first, key)) {
                record(&node, i);
                return &leaf;
            }
        }
        return nullptr;
    }

    // Walks from the root towards hash's place, making every branch it passes
    // this map's own. Stops, leaving that slot's node as it is, at an empty
    // root, at a branch without a child for hash, or at a leaf or collision node.
    Place ownPathTo(std::uint64_t hash) {
        Place place{&m_root, 0};
        while (*place.slot && (*place.slot)->kind == TrieKind::Branch) {
            const std::uint32_t bit = trieBit(hash, place.shift);
            if (!Nodes::asBranch(**place.slot).holds(bit)) {
                break;
            }
            Nodes::own(*place.slot);
            place = Place{&Nodes::asBranch(**place.slot).child(bit), place.shift + kTrieBitsPerLevel};
        }
        return place;
    }

    // Returns the slot that holds key's leaf at place, or nullptr when key is
    // absent; a collision node holding key becomes this map's own.
    Ref* leafSlot(const Place& place, const K& key, std::uint64_t hash) {
        Ref& slot = *place.slot;
        if (!slot || slot->kind == TrieKind::Branch) {
            return nullptr;
        }
        if (slot->kind == TrieKind::Leaf) {
            return holdsKey(Nodes::asLeaf(*slot), key, hash) ? &slot : nullptr;
        }
        const auto& leaves = Nodes::asCollision(*slot).leaves;
        const auto found = findLeaf(leaves, key, hash);
        if (found == leaves.end()) {
            return nullptr;
        }
        const auto index = static_cast<std::size_t>(found - leaves.begin());
        Nodes::own(slot);
        return &Nodes::asCollision(*slot).leaves[index];
    }

    template <class Leaves>
    auto findLeaf(Leaves& leaves, const K& key, std::uint64_t hash) const {
        return std::find_if(leaves.begin(), leaves.end(),
                            [&](const Ref& leaf) { return holdsKey(Nodes::asLeaf(*leaf), key, hash); });
    }

    template <class... Args>
    V* insertNew(const Place& place, std::uint64_t hash, const K& key, Args&&... args) {
        Ref leaf = makeLeaf(hash, key, std::forward<Args>(args)...);
        V* value = &valueIn(leaf);
        insertAt(place, std::move(leaf), hash);
        assert(Nodes::canonical(**place.slot));
        ++m_size;
        return value;
    }

    // Puts a new leaf for hash at place, where ownPathTo stopped and its key is absent.
    void insertAt(const Place& place, Ref leaf, std::uint64_t hash) {
        Ref& slot = *place.slot;
        if (!slot) {
            slot = std::move(leaf);
            return;
        }
        if (slot->kind == TrieKind::Branch) {
            slot = Nodes::withChild(slot, trieBit(hash, place.shift), std::move(leaf));
            return;
        }
        const std::uint64_t slotHash = Nodes::hashOf(*slot);
        if (slotHash != hash) {
            slot = Nodes::join(slot, slotHash, std::move(leaf), hash, place.shift);
            return;
        }
        if (slot->kind == TrieKind::Leaf) {
            slot = Nodes::makeCollision(hash, slot, std::move(leaf));
            return;
        }
        Nodes::own(slot);
        Nodes::asCollision(*slot).leaves.push_back(std::move(leaf));
    }

    // Removes key, which is present below slot (at shift); leaves slot empty
    // or canonical.
    void eraseBelow(Ref& slot, const K& key, std::uint64_t hash, unsigned shift) {
        switch (slot->kind) {
        case TrieKind::Leaf:
            assert(holdsKey(Nodes::asLeaf(*slot), key, hash) && "erasing a key that is absent");
            slot = Ref();
            return;
        case TrieKind::Collision:
            eraseFromCollision(slot, key, hash);
            return;
        case TrieKind::Branch:
            eraseFromBranch(slot, key, hash, shift);
            return;
        }
    }

    void eraseFromCollision(Ref& slot, const K& key, std::uint64_t hash) {
        Nodes::own(slot);
        auto& leaves = Nodes::asCollision(*slot).leaves;
        const auto found = findLeaf(leaves, key, hash);
        assert(found != leaves.end() && "erasing a key that is absent");
        leaves.erase(found);
        if (leaves.size() == 1) {
            Ref last = std::move(leaves.front());
            slot = std::move(last);
        }
        assert(Nodes::canonical(*slot));
    }

    void eraseFromBranch(Ref& slot, const K& key, std::uint64_t hash, unsigned shift) {
        const std::uint32_t bit = trieBit(hash, shift);
        if (Nodes::asBranch(*slot).child(bit)->kind == TrieKind::Leaf) {
            assert(holdsKey(Nodes::asLeaf(*Nodes::asBranch(*slot).child(bit)), key, hash) &&
                   "erasing a key that is absent");
            slot = Nodes::withoutChild(slot, bit);
            assert(!slot || Nodes::canonical(*slot));
            return;
        }
        Nodes::own(slot);
        eraseBelow(Nodes::asBranch(*slot).child(bit), key, hash, shift + kTrieBitsPerLevel);
        Nodes::collapse(slot);
        assert(Nodes::canonical(*slot));
    }

    Ref m_root;
    std::size_t m_size = 0;
    Hash m_hash;
    Equal m_equal;
};

} // namespace vadrel::detail
