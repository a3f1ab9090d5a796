#pragma once

// A persistent hash map: a hash array mapped trie whose versions share nodes.
//
// Layout. The trie branches on the 64-bit hash of the key, 5 bits per level:
// level L branches on bits [5L, 5L + 5), so a path holds at most 13 branches
// (the 13th branches on the top 4 bits) and a map of n entries is about
// log32(n) levels deep. There are three kinds of node:
// - a branch: a 32-bit bitmap of the hash fragments present at its level and
//   exactly popcount(bitmap) child pointers, stored right behind it in the same
//   allocation, in fragment order (the child for fragment f sits at index
//   popcount(bitmap & ((1 << f) - 1))); 16 bytes plus 8 per child;
// - a leaf: one entry (key and value) and the key's full hash, so that a lookup
//   compares hashes before keys and a split never hashes a key again;
// - a collision node: the leaves of keys whose 64-bit hashes are all equal.
// Every entry has a leaf of its own: copying a branch copies child pointers,
// never an entry, and a value can be changed in place in its one leaf. A branch
// never holds a single child that is a leaf or collision node (erasure moves such
// a child up), so the trie stays as shallow as its hashes allow.
//
// Sharing. Every node counts its owners (atomically, as std::shared_ptr does).
// Copying a map adds an owner to its root and copies nothing else. A change
// walks from the root to its key's place; a node on that walk that has one
// owner belongs to this map alone and is changed in place, any other node is
// copied first and the copy takes its place (path copying). So two versions
// share every node off the changed path, several changes of one map copy each
// node at most once, and a version never sees the changes of another.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace otree {

namespace detail {

/// The kind of a trie node, which fixes its layout.
enum class TrieKind : std::uint8_t { Branch, Collision, Leaf };

/// The number of hash bits that one branch level consumes.
constexpr unsigned trieBitsPerLevel = 5;

/// The most inner nodes on one path: 13 branches and a collision node.
constexpr std::size_t trieMaxDepth = 64 / trieBitsPerLevel + 2;

/// Returns the number of set bits, inline on every target (a builtin popcount
/// becomes a library call without the popcnt instruction enabled).
inline std::uint32_t trieBitCount(std::uint32_t bits) {
    bits = bits - ((bits >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0fu;
    return (bits * 0x01010101u) >> 24;
}

/// Returns the bitmap bit of hash's fragment at shift.
inline std::uint32_t trieBit(std::uint64_t hash, unsigned shift) {
    return std::uint32_t{1} << static_cast<unsigned>((hash >> shift) & 31u);
}

/// Returns the index, among the children of a branch with bitmap, of the child for bit.
inline std::uint32_t triePosition(std::uint32_t bitmap, std::uint32_t bit) { return trieBitCount(bitmap & (bit - 1)); }

/// The nodes of a trie over entries of type Entry, and the operations that make,
/// copy and free them. Every operation that reads a child count or a hash
/// relies on the canonical shape described at the top of this header.
template <class Entry>
struct Trie {
    struct Node {
        explicit Node(TrieKind nodeKind) : kind(nodeKind) {}
        std::atomic<std::uint32_t> owners{1};
        const TrieKind kind;
    };

    /// An owning pointer to a node: a copy adds an owner, destruction removes
    /// one, and the last owner frees the node.
    class Ref {
    public:
        Ref() = default;
        /// Takes over the one owner that a new node starts with.
        explicit Ref(Node* made) noexcept : m_node(made) {}
        Ref(const Ref& other) noexcept : m_node(other.m_node) { addOwner(m_node); }
        Ref(Ref&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
        Ref& operator=(Ref other) noexcept {
            std::swap(m_node, other.m_node);
            return *this;
        }
        ~Ref() { removeOwner(m_node); }

        Node* get() const noexcept { return m_node; }
        Node& operator*() const noexcept { return *m_node; }
        Node* operator->() const noexcept { return m_node; }
        explicit operator bool() const noexcept { return m_node != nullptr; }

        /// Answers whether another owner holds the node too, so that it must not change.
        bool shared() const noexcept { return m_node->owners.load(std::memory_order_acquire) != 1; }

    private:
        Node* m_node = nullptr;
    };

    struct Leaf : Node {
        template <class... Args>
        explicit Leaf(std::uint64_t keyHash, Args&&... args)
            : Node(TrieKind::Leaf), hash(keyHash), entry(std::forward<Args>(args)...) {}
        const std::uint64_t hash;
        Entry entry;
    };

    struct Collision : Node {
        Collision(std::uint64_t keyHash, std::vector<Ref> keyLeaves)
            : Node(TrieKind::Collision), hash(keyHash), leaves(std::move(keyLeaves)) {}
        const std::uint64_t hash;
        std::vector<Ref> leaves;
    };

    /// A branch; its children follow it in memory (see makeBranch).
    struct alignas(Ref) Branch : Node {
        explicit Branch(std::uint32_t childBits) : Node(TrieKind::Branch), bitmap(childBits) {}
        std::uint32_t size() const { return trieBitCount(bitmap); }
        bool holds(std::uint32_t bit) const { return (bitmap & bit) != 0; }
        Ref* children() { return std::launder(reinterpret_cast<Ref*>(this + 1)); }
        const Ref* children() const { return std::launder(reinterpret_cast<const Ref*>(this + 1)); }
        Ref& child(std::uint32_t bit) { return children()[triePosition(bitmap, bit)]; }
        const Ref& child(std::uint32_t bit) const { return children()[triePosition(bitmap, bit)]; }
        const std::uint32_t bitmap;
    };

    static const Leaf& asLeaf(const Node& node) { return static_cast<const Leaf&>(node); }
    static Leaf& asLeaf(Node& node) { return static_cast<Leaf&>(node); }
    static const Collision& asCollision(const Node& node) { return static_cast<const Collision&>(node); }
    static Collision& asCollision(Node& node) { return static_cast<Collision&>(node); }
    static const Branch& asBranch(const Node& node) { return static_cast<const Branch&>(node); }
    static Branch& asBranch(Node& node) { return static_cast<Branch&>(node); }

    /// Returns the key hash of a leaf or of the entries of a collision node.
    static std::uint64_t hashOf(const Node& node) {
        return node.kind == TrieKind::Leaf ? asLeaf(node).hash : asCollision(node).hash;
    }

    /// Returns the number of children of a branch or collision node.
    static std::uint32_t childCount(const Node& inner) {
        if (inner.kind == TrieKind::Branch) {
            return asBranch(inner).size();
        }
        return static_cast<std::uint32_t>(asCollision(inner).leaves.size());
    }

    /// Returns the child at index of a branch or collision node.
    static const Node* childAt(const Node& inner, std::uint32_t index) {
        if (inner.kind == TrieKind::Branch) {
            return asBranch(inner).children()[index].get();
        }
        return asCollision(inner).leaves[index].get();
    }

    /// Makes a branch for bitmap whose child at index i is childAt(i), a Ref
    /// made without throwing; the one allocation comes before the first child
    /// is taken, so a failure leaves every source as it was.
    template <class ChildAt>
    static Ref makeBranch(std::uint32_t bitmap, ChildAt&& childAt) {
        const std::uint32_t count = trieBitCount(bitmap);
        void* memory = ::operator new(sizeof(Branch) + count * sizeof(Ref));
        auto* branch = new (memory) Branch(bitmap);
        auto* storage = static_cast<unsigned char*>(memory) + sizeof(Branch);
        for (std::uint32_t i = 0; i < count; ++i) {
            new (storage + i * sizeof(Ref)) Ref(childAt(i));
        }
        return Ref(branch);
    }

    /// Makes a collision node of two leaves whose keys differ and share hash.
    static Ref makeCollision(std::uint64_t hash, Ref first, Ref second) {
        std::vector<Ref> leaves;
        leaves.reserve(2);
        leaves.push_back(std::move(first));
        leaves.push_back(std::move(second));
        return Ref(new Collision(hash, std::move(leaves)));
    }

    /// Returns a new node with the contents of node; a copied branch or
    /// collision node shares every child with node.
    static Ref clone(const Node& node) {
        switch (node.kind) {
        case TrieKind::Leaf:
            return Ref(new Leaf(asLeaf(node).hash, asLeaf(node).entry));
        case TrieKind::Collision:
            return Ref(new Collision(asCollision(node).hash, asCollision(node).leaves));
        case TrieKind::Branch:
            break;
        }
        const Branch& branch = asBranch(node);
        return makeBranch(branch.bitmap, [&branch](std::uint32_t i) { return branch.children()[i]; });
    }

    /// Makes ref the only owner of its node, copying the node first if another owner holds it.
    static void own(Ref& ref) {
        if (ref.shared()) {
            ref = clone(*ref);
        }
    }

    /// Returns the child at index of branch: moved out when movable, else a new owner of it.
    static Ref takeChild(Branch& branch, std::uint32_t index, bool movable) {
        Ref& child = branch.children()[index];
        if (movable) {
            return std::move(child);
        }
        return child;
    }

    /// Returns a branch with the children of the branch at ref plus child for
    /// bit (a bit it lacks); the children move over when ref owns the branch alone.
    static Ref withChild(Ref& ref, std::uint32_t bit, Ref child) {
        Branch& branch = asBranch(*ref);
        const bool movable = !ref.shared();
        const std::uint32_t bitmap = branch.bitmap | bit;
        const std::uint32_t added = triePosition(bitmap, bit);
        return makeBranch(bitmap, [&](std::uint32_t i) {
            if (i == added) {
                return std::move(child);
            }
            return takeChild(branch, i < added ? i : i - 1, movable);
        });
    }

    /// Returns what replaces the branch at ref once its child for bit is gone:
    /// the one remaining child when that is not a branch, else a smaller branch.
    static Ref withoutChild(Ref& ref, std::uint32_t bit) {
        Branch& branch = asBranch(*ref);
        const bool movable = !ref.shared();
        const std::uint32_t bitmap = branch.bitmap & ~bit;
        const std::uint32_t removed = triePosition(branch.bitmap, bit);
        if (bitmap == 0) {
            return Ref();
        }
        if (trieBitCount(bitmap) == 1) {
            const std::uint32_t remaining = removed == 0 ? 1 : 0;
            if (branch.children()[remaining]->kind != TrieKind::Branch) {
                return takeChild(branch, remaining, movable);
            }
        }
        return makeBranch(bitmap, [&](std::uint32_t i) { return takeChild(branch, i < removed ? i : i + 1, movable); });
    }

    /// Replaces the branch at ref by its child when that is its only child and not a branch.
    static void collapse(Ref& ref) {
        const Branch& branch = asBranch(*ref);
        if (branch.size() != 1 || branch.children()[0]->kind == TrieKind::Branch) {
            return;
        }
        Ref only = branch.children()[0];
        ref = std::move(only);
    }

    /// Returns the subtrie at shift that holds two leaves or collision nodes of
    /// different hashes: single-child branches while their fragments agree,
    /// then a branch of the two.
    static Ref join(Ref first, std::uint64_t firstHash, Ref second, std::uint64_t secondHash, unsigned shift) {
        const std::uint32_t firstBit = trieBit(firstHash, shift);
        const std::uint32_t secondBit = trieBit(secondHash, shift);
        if (firstBit == secondBit) {
            Ref below = join(std::move(first), firstHash, std::move(second), secondHash, shift + trieBitsPerLevel);
            return makeBranch(firstBit, [&below](std::uint32_t) { return std::move(below); });
        }
        Ref& low = firstBit < secondBit ? first : second;
        Ref& high = firstBit < secondBit ? second : first;
        return makeBranch(firstBit | secondBit, [&](std::uint32_t i) { return std::move(i == 0 ? low : high); });
    }

    static void addOwner(Node* node) noexcept {
        if (node != nullptr) {
            node->owners.fetch_add(1, std::memory_order_relaxed);
        }
    }

    static void removeOwner(Node* node) noexcept {
        if (node != nullptr && node->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            destroy(node);
        }
    }

    /// Frees node and gives up its owners of its children.
    static void destroy(Node* node) noexcept {
        switch (node->kind) {
        case TrieKind::Leaf:
            delete &asLeaf(*node);
            return;
        case TrieKind::Collision:
            delete &asCollision(*node);
            return;
        case TrieKind::Branch:
            destroyBranch(asBranch(*node));
            return;
        }
    }

    static void destroyBranch(Branch& branch) noexcept {
        Ref* children = branch.children();
        const std::uint32_t count = branch.size();
        for (std::uint32_t i = 0; i < count; ++i) {
            children[i].~Ref();
        }
        branch.~Branch();
        ::operator delete(static_cast<void*>(&branch));
    }
};

} // namespace detail

/// A hash map with unique keys whose copies share structure: copying is O(1),
/// and a change copies only the nodes on the path to its key that another
/// version shares (see the layout notes at the top of this header).
///
/// A value that operator[], try_emplace or insert_or_assign returns lies in a
/// leaf that this map alone owns at that moment: write through the pointer or
/// reference before the map is next copied, since a copy shares the leaf and
/// would see the write. Such a pointer stays valid until its key is erased or
/// the map is cleared or assigned; once the map has been copied, a later
/// change of that key may move the value to a new leaf. Any change of this map
/// invalidates its iterators; changes of other versions never affect them.
template <class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
class PersistentHashMap {
    using Trie = detail::Trie<std::pair<const K, V>>;
    using Node = typename Trie::Node;
    using Ref = typename Trie::Ref;
    using Leaf = typename Trie::Leaf;
    using Collision = typename Trie::Collision;
    using Branch = typename Trie::Branch;
    using TrieKind = detail::TrieKind;
    static constexpr unsigned levelBits = detail::trieBitsPerLevel;

public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using size_type = std::size_t;
    using hasher = Hash;
    using key_equal = Equal;

    /// A forward iterator over the entries, in an order that carries no meaning.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<const K, V>;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        /// Creates the past-the-end iterator.
        const_iterator() = default;

        // Only the frames in use are copied: making an iterator (every find)
        // leaves the rest of the stack unwritten.
        const_iterator(const const_iterator& other) : m_depth(other.m_depth), m_leaf(other.m_leaf) {
            std::copy_n(other.m_frames.begin(), m_depth, m_frames.begin());
        }
        const_iterator& operator=(const const_iterator& other) {
            m_depth = other.m_depth;
            m_leaf = other.m_leaf;
            std::copy_n(other.m_frames.begin(), m_depth, m_frames.begin());
            return *this;
        }

        reference operator*() const { return m_leaf->entry; }
        pointer operator->() const { return &m_leaf->entry; }

        /// Moves to the next entry.
        const_iterator& operator++() {
            advance();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            advance();
            return before;
        }

        friend bool operator==(const const_iterator& left, const const_iterator& right) {
            return left.m_leaf == right.m_leaf;
        }
        friend bool operator!=(const const_iterator& left, const const_iterator& right) {
            return left.m_leaf != right.m_leaf;
        }

    private:
        friend class PersistentHashMap;

        /// An inner node on the way to the current leaf and the index of the child taken there.
        struct Frame {
            const Node* inner;
            std::uint32_t index;
            std::uint32_t count;
        };

        void push(const Node* inner, std::uint32_t index) {
            m_frames[m_depth++] = Frame{inner, index, Trie::childCount(*inner)};
        }

        void descendToFirstLeaf(const Node* node) {
            while (node->kind != TrieKind::Leaf) {
                push(node, 0);
                node = Trie::childAt(*node, 0);
            }
            m_leaf = &Trie::asLeaf(*node);
        }

        // Depth-first: the next sibling of the deepest frame that has one, or the end.
        void advance() {
            while (m_depth > 0) {
                Frame& frame = m_frames[m_depth - 1];
                if (++frame.index < frame.count) {
                    descendToFirstLeaf(Trie::childAt(*frame.inner, frame.index));
                    return;
                }
                --m_depth;
            }
            m_leaf = nullptr;
        }

        std::array<Frame, detail::trieMaxDepth> m_frames;
        std::size_t m_depth = 0;
        const Leaf* m_leaf = nullptr;
    };
    using iterator = const_iterator;

    /// Creates an empty map.
    PersistentHashMap() = default;

    /// Answers whether the map holds no entry.
    bool empty() const { return m_size == 0; }

    /// Returns the number of entries.
    size_type size() const { return m_size; }

    /// Returns an iterator to the first entry, or end() when empty.
    const_iterator begin() const {
        const_iterator first;
        if (m_root) {
            first.descendToFirstLeaf(m_root.get());
        }
        return first;
    }

    /// Returns the past-the-end iterator.
    const_iterator end() const { return const_iterator(); }

    /// Returns an iterator to key's entry, or end() when key is absent.
    const_iterator find(const K& key) const {
        const_iterator found;
        found.m_leaf =
            descend(key, hashKey(key), [&found](const Node* inner, std::uint32_t index) { found.push(inner, index); });
        return found;
    }

    /// Returns key's value, or nullptr when key is absent; cheaper than find
    /// when no iteration follows.
    const V* findValue(const K& key) const {
        const Leaf* leaf = lookup(key);
        return leaf == nullptr ? nullptr : &leaf->entry.second;
    }

    /// Returns 1 when key is present, else 0.
    size_type count(const K& key) const { return lookup(key) == nullptr ? 0 : 1; }

    /// Returns key's value; throws std::out_of_range when key is absent.
    const V& at(const K& key) const {
        const Leaf* leaf = lookup(key);
        if (leaf == nullptr) {
            throw std::out_of_range("PersistentHashMap::at: key not found");
        }
        return leaf->entry.second;
    }

    /// Returns key's value for changing it, inserting a default value first when key is absent.
    V& operator[](const K& key) { return *try_emplace(key).first; }

    /// Inserts key with a value made from args unless key is present; returns
    /// key's value for changing it and whether it was inserted.
    template <class... Args>
    std::pair<V*, bool> try_emplace(const K& key, Args&&... args) {
        const std::uint64_t hash = hashKey(key);
        const Place place = ownPathTo(hash);
        if (Ref* existing = leafSlot(place, key, hash)) {
            Trie::own(*existing);
            return {&valueIn(*existing), false};
        }
        return {insertNew(place, hash, key, std::forward<Args>(args)...), true};
    }

    /// Gives key the value, inserting key when absent; returns key's value and whether it was inserted.
    template <class M>
    std::pair<V*, bool> insert_or_assign(const K& key, M&& value) {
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

    /// Removes key's entry; returns the number of entries removed (0 or 1).
    size_type erase(const K& key) {
        const std::uint64_t hash = hashKey(key);
        if (lookup(key, hash) == nullptr) {
            return 0; // an absent key changes nothing and copies nothing
        }
        eraseBelow(m_root, key, hash, 0);
        --m_size;
        return 1;
    }

    /// Removes every entry.
    void clear() noexcept {
        m_root = Ref();
        m_size = 0;
    }

    /// Exchanges the contents of two maps.
    void swap(PersistentHashMap& other) noexcept {
        std::swap(m_root, other.m_root);
        std::swap(m_size, other.m_size);
        std::swap(m_hash, other.m_hash);
        std::swap(m_equal, other.m_equal);
    }

    /// Calls visit(key, value) for every entry of this map whose leaf other
    /// does not hold. A subtrie that both maps hold at the same place is
    /// skipped without being looked into, so the cost follows the nodes that
    /// the two versions do not share. Every entry that is absent from other or
    /// has another value there is visited; a visited entry may still equal its
    /// counterpart (the same key and value in another leaf). Both maps must
    /// hash alike.
    template <class Visit>
    void forEachUnshared(const PersistentHashMap& other, Visit&& visit) const {
        if (m_root) {
            visitUnshared(*m_root, other.m_root.get(), 0, visit);
        }
    }

    /// Returns the identity of the root node (nullptr when empty), for observing sharing.
    const void* rootNode() const { return m_root.get(); }

    /// Calls visit(node) with the identity of every node: branches, collision nodes and leaves.
    template <class Visit>
    void forEachNode(Visit&& visit) const {
        if (m_root) {
            visitNodes(*m_root, visit);
        }
    }

    /// Returns the identities of the nodes that a lookup of key reads, from the
    /// root down: every branch, the collision node it ends in (if any), and
    /// key's leaf when key is present.
    std::vector<const void*> nodePath(const K& key) const {
        std::vector<const void*> path;
        const std::uint64_t hash = hashKey(key);
        const Node* node = m_root.get();
        for (unsigned shift = 0; node != nullptr && node->kind == TrieKind::Branch; shift += levelBits) {
            path.push_back(node);
            node = counterpart(node, detail::trieBit(hash, shift), shift);
        }
        if (node != nullptr && node->kind == TrieKind::Collision) {
            path.push_back(node);
        }
        auto ignore = [](const Node*, std::uint32_t) {};
        const Leaf* leaf = node == nullptr ? nullptr : matchIn(*node, key, hash, ignore);
        if (leaf != nullptr) {
            path.push_back(leaf);
        }
        return path;
    }

private:
    /// A child slot of the trie (or the root) and the hash shift of its level.
    struct Place {
        Ref* slot;
        unsigned shift;
    };

    std::uint64_t hashKey(const K& key) const { return static_cast<std::uint64_t>(m_hash(key)); }

    bool holdsKey(const Leaf& leaf, const K& key, std::uint64_t hash) const {
        return leaf.hash == hash && m_equal(leaf.entry.first, key);
    }

    static V& valueIn(const Ref& leaf) { return Trie::asLeaf(*leaf).entry.second; }

    template <class... Args>
    static Ref makeLeaf(std::uint64_t hash, const K& key, Args&&... args) {
        return Ref(new Leaf(hash, std::piecewise_construct, std::forward_as_tuple(key),
                            std::forward_as_tuple(std::forward<Args>(args)...)));
    }

    const Leaf* lookup(const K& key) const { return lookup(key, hashKey(key)); }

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
            const Branch& branch = Trie::asBranch(*node);
            const std::uint32_t bit = detail::trieBit(hash, shift);
            if (!branch.holds(bit)) {
                return nullptr;
            }
            const std::uint32_t index = detail::triePosition(branch.bitmap, bit);
            record(node, index);
            node = branch.children()[index].get();
            shift += levelBits;
        }
        return node == nullptr ? nullptr : matchIn(*node, key, hash, record);
    }

    // Returns key's leaf in a leaf or collision node, or nullptr.
    template <class Record>
    const Leaf* matchIn(const Node& node, const K& key, std::uint64_t hash, Record& record) const {
        if (node.kind == TrieKind::Leaf) {
            return holdsKey(Trie::asLeaf(node), key, hash) ? &Trie::asLeaf(node) : nullptr;
        }
        const Collision& collision = Trie::asCollision(node);
        if (collision.hash != hash) {
            return nullptr;
        }
        const auto count = static_cast<std::uint32_t>(collision.leaves.size());
        for (std::uint32_t i = 0; i < count; ++i) {
            const Leaf& leaf = Trie::asLeaf(*collision.leaves[i]);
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
            const std::uint32_t bit = detail::trieBit(hash, place.shift);
            if (!Trie::asBranch(**place.slot).holds(bit)) {
                break;
            }
            Trie::own(*place.slot);
            place = Place{&Trie::asBranch(**place.slot).child(bit), place.shift + levelBits};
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
            return holdsKey(Trie::asLeaf(*slot), key, hash) ? &slot : nullptr;
        }
        const auto& leaves = Trie::asCollision(*slot).leaves;
        const auto found = std::find_if(leaves.begin(), leaves.end(),
                                        [&](const Ref& leaf) { return holdsKey(Trie::asLeaf(*leaf), key, hash); });
        if (found == leaves.end()) {
            return nullptr;
        }
        const auto index = static_cast<std::size_t>(found - leaves.begin());
        Trie::own(slot);
        return &Trie::asCollision(*slot).leaves[index];
    }

    template <class... Args>
    V* insertNew(const Place& place, std::uint64_t hash, const K& key, Args&&... args) {
        Ref leaf = makeLeaf(hash, key, std::forward<Args>(args)...);
        V* value = &valueIn(leaf);
        insertAt(place, std::move(leaf), hash);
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
            slot = Trie::withChild(slot, detail::trieBit(hash, place.shift), std::move(leaf));
            return;
        }
        const std::uint64_t slotHash = Trie::hashOf(*slot);
        if (slotHash != hash) {
            slot = Trie::join(slot, slotHash, std::move(leaf), hash, place.shift);
            return;
        }
        if (slot->kind == TrieKind::Leaf) {
            slot = Trie::makeCollision(hash, slot, std::move(leaf));
            return;
        }
        Trie::own(slot);
        Trie::asCollision(*slot).leaves.push_back(std::move(leaf));
    }

    // Removes key, which is present below slot (at shift).
    void eraseBelow(Ref& slot, const K& key, std::uint64_t hash, unsigned shift) {
        switch (slot->kind) {
        case TrieKind::Leaf:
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
        Trie::own(slot);
        auto& leaves = Trie::asCollision(*slot).leaves;
        leaves.erase(std::find_if(leaves.begin(), leaves.end(),
                                  [&](const Ref& leaf) { return holdsKey(Trie::asLeaf(*leaf), key, hash); }));
        if (leaves.size() == 1) {
            Ref last = std::move(leaves.front());
            slot = std::move(last);
        }
    }

    void eraseFromBranch(Ref& slot, const K& key, std::uint64_t hash, unsigned shift) {
        const std::uint32_t bit = detail::trieBit(hash, shift);
        if (Trie::asBranch(*slot).child(bit)->kind == TrieKind::Leaf) {
            slot = Trie::withoutChild(slot, bit); // the leaf is key's
            return;
        }
        Trie::own(slot);
        eraseBelow(Trie::asBranch(*slot).child(bit), key, hash, shift + levelBits);
        Trie::collapse(slot);
    }

    // Visits the entries below mine (at shift) whose leaves theirs, the node at
    // the same place of the other trie, does not hold.
    template <class Visit>
    static void visitUnshared(const Node& mine, const Node* theirs, unsigned shift, Visit& visit) {
        if (&mine == theirs) {
            return;
        }
        if (mine.kind == TrieKind::Branch) {
            visitUnsharedChildren(Trie::asBranch(mine), theirs, shift, visit);
            return;
        }
        if (mine.kind == TrieKind::Leaf) {
            visitUnlessHeld(Trie::asLeaf(mine), theirs, shift, visit);
            return;
        }
        for (const Ref& leaf : Trie::asCollision(mine).leaves) {
            visitUnlessHeld(Trie::asLeaf(*leaf), theirs, shift, visit);
        }
    }

    template <class Visit>
    static void visitUnsharedChildren(const Branch& mine, const Node* theirs, unsigned shift, Visit& visit) {
        std::uint32_t bits = mine.bitmap;
        for (std::uint32_t i = 0; bits != 0; ++i, bits &= bits - 1) {
            const std::uint32_t bit = bits & (~bits + 1);
            visitUnshared(*mine.children()[i], counterpart(theirs, bit, shift), shift + levelBits, visit);
        }
    }

    template <class Visit>
    static void visitUnlessHeld(const Leaf& leaf, const Node* theirs, unsigned shift, Visit& visit) {
        if (!holdsLeaf(theirs, leaf, shift)) {
            visit(leaf.entry.first, leaf.entry.second);
        }
    }

    // Returns what the other trie holds in the place of the child for bit of a
    // branch at shift, given its node theirs at the branch's place: its child
    // there when theirs is a branch, theirs itself when it is a leaf or
    // collision node whose hash leads there, else nullptr.
    static const Node* counterpart(const Node* theirs, std::uint32_t bit, unsigned shift) {
        if (theirs == nullptr) {
            return nullptr;
        }
        if (theirs->kind == TrieKind::Branch) {
            const Branch& branch = Trie::asBranch(*theirs);
            return branch.holds(bit) ? branch.child(bit).get() : nullptr;
        }
        return detail::trieBit(Trie::hashOf(*theirs), shift) == bit ? theirs : nullptr;
    }

    // Answers whether the trie below theirs (at shift) holds this very leaf,
    // which can only lie where its hash leads.
    static bool holdsLeaf(const Node* theirs, const Leaf& leaf, unsigned shift) {
        while (theirs != nullptr && theirs->kind == TrieKind::Branch) {
            theirs = counterpart(theirs, detail::trieBit(leaf.hash, shift), shift);
            shift += levelBits;
        }
        if (theirs == nullptr || theirs == &leaf) {
            return theirs != nullptr;
        }
        if (theirs->kind != TrieKind::Collision) {
            return false;
        }
        const auto& leaves = Trie::asCollision(*theirs).leaves;
        return std::any_of(leaves.begin(), leaves.end(), [&leaf](const Ref& held) { return held.get() == &leaf; });
    }

    template <class Visit>
    static void visitNodes(const Node& node, Visit& visit) {
        visit(static_cast<const void*>(&node));
        if (node.kind == TrieKind::Leaf) {
            return;
        }
        const std::uint32_t count = Trie::childCount(node);
        for (std::uint32_t i = 0; i < count; ++i) {
            visitNodes(*Trie::childAt(node, i), visit);
        }
    }

    Ref m_root;
    size_type m_size = 0;
    Hash m_hash;
    Equal m_equal;
};

} // namespace otree
