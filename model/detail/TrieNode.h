#pragma once

// The nodes of the persistent hash map's trie and the operations that make,
// copy, reshape and free them.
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
// - a collision node: the leaves (two or more) of keys whose 64-bit hashes are
//   all equal.
// Every entry has a leaf of its own: copying a branch copies child pointers,
// never an entry, and a value can be changed in place in its one leaf.
//
// Canonical shape. No branch is empty, and no branch holds a single child that
// is a leaf or collision node (erasure moves such a child up), so the trie
// stays as shallow as its hashes allow; a single-child branch whose child is a
// branch is kept, since a level fixes which hash bits its branch reads. An
// empty map has no root node.
//
// Sharing. Every node counts its owners (atomically, as std::shared_ptr does).
// Copying a map adds an owner to its root and copies nothing else, unless a
// reference into it was handed out (Exposure, below). A change walks from the
// root to its key's place; a node on that walk that has one owner belongs to
// this map alone and is changed in place, any other node is copied first and
// the copy takes its place (path copying). So two versions share every node
// off the changed path, several changes of one map copy each node at most
// once, and a version never sees the changes of another.
//
// Exposure. A leaf whose value a non-const access handed out for changing
// (operator[], try_emplace, insert_or_assign) is marked exposed, and so is
// every inner node above it: the caller may write through that reference
// later, so no other version may ever share the leaf. Only the map that holds
// the leaf alone sets the mark (the access has just made the path its own),
// and a marked node keeps exactly one owner: copying a map shares every
// unmarked subtrie as before and copies the marked nodes (unmarked in the
// copy), so a map without marks still copies in O(1) and one with marks in
// O(marked nodes). Reshaping passes the mark on to the nodes that take a
// marked node's place or come above it; an erasure may leave an inner node
// marked with nothing marked below it, which costs a copy of that node and
// nothing else.

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace vadrel::detail {

/// The kind of a trie node, which fixes its layout.
enum class TrieKind : std::uint8_t { Branch, Collision, Leaf };

/// The number of hash bits that one branch level consumes.
constexpr unsigned kTrieBitsPerLevel = 5;

/// The most inner nodes on one path: 13 branches and a collision node.
constexpr std::size_t kTrieMaxDepth = 64 / kTrieBitsPerLevel + 2;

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
    assert(shift < 64);
    return std::uint32_t{1} << static_cast<unsigned>((hash >> shift) & 31u);
}

/// Returns the index, among the children of a branch with bitmap, of the child for bit.
inline std::uint32_t triePosition(std::uint32_t bitmap, std::uint32_t bit) {
    assert(trieBitCount(bit) == 1);
    return trieBitCount(bitmap & (bit - 1));
}

/// The nodes of a trie over entries of type Entry, and the operations that make,
/// copy and free them. Every operation that reads a child count or a hash
/// relies on the canonical shape described at the top of this header.
template <class Entry>
struct TrieNodes {
    struct Node {
        explicit Node(TrieKind nodeKind) : kind(nodeKind) {}
        std::atomic<std::uint32_t> owners{1};
        const TrieKind kind;
        /// A handed-out reference may write this leaf, or a leaf below this
        /// inner node; written only by the one map that holds the node.
        bool exposed = false;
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
        Node& operator*() const noexcept {
            assert(m_node != nullptr);
            return *m_node;
        }
        Node* operator->() const noexcept {
            assert(m_node != nullptr);
            return m_node;
        }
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
            : Node(TrieKind::Collision), hash(keyHash), leaves(std::move(keyLeaves)) {
            assert(leaves.size() >= 2);
        }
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
        Ref& child(std::uint32_t bit) {
            assert(holds(bit));
            return children()[triePosition(bitmap, bit)];
        }
        const Ref& child(std::uint32_t bit) const {
            assert(holds(bit));
            return children()[triePosition(bitmap, bit)];
        }
        const std::uint32_t bitmap;
    };

    /// Returns node as the node type To of kind. Requires: node is of kind.
    template <class To, TrieKind kind, class From>
    static To& as(From& node) {
        assert(node.kind == kind);
        return static_cast<To&>(node);
    }
    static const Leaf& asLeaf(const Node& node) { return as<const Leaf, TrieKind::Leaf>(node); }
    static Leaf& asLeaf(Node& node) { return as<Leaf, TrieKind::Leaf>(node); }
    static const Collision& asCollision(const Node& node) { return as<const Collision, TrieKind::Collision>(node); }
    static Collision& asCollision(Node& node) { return as<Collision, TrieKind::Collision>(node); }
    static const Branch& asBranch(const Node& node) { return as<const Branch, TrieKind::Branch>(node); }
    static Branch& asBranch(Node& node) { return as<Branch, TrieKind::Branch>(node); }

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
        assert(index < childCount(inner));
        if (inner.kind == TrieKind::Branch) {
            return asBranch(inner).children()[index].get();
        }
        return asCollision(inner).leaves[index].get();
    }

    /// Answers whether node has the canonical shape at its own level: a
    /// branch holds a branch or two or more children, a collision node two or
    /// more leaves of its hash. Looks at node and its children only.
    static bool canonical(const Node& node) {
        if (node.kind == TrieKind::Leaf) {
            return true;
        }
        if (node.kind == TrieKind::Collision) {
            const Collision& collision = asCollision(node);
            for (const Ref& leaf : collision.leaves) {
                if (leaf->kind != TrieKind::Leaf || asLeaf(*leaf).hash != collision.hash) {
                    return false;
                }
            }
            return collision.leaves.size() >= 2;
        }
        const Branch& branch = asBranch(node);
        return branch.size() >= 2 || (branch.size() == 1 && branch.children()[0]->kind == TrieKind::Branch);
    }

    /// Makes a branch for bitmap whose child at index i is childAt(i), a Ref
    /// made without throwing; the one allocation comes before the first child
    /// is taken, so a failure leaves every source as it was.
    template <class ChildAt>
    static Ref makeBranch(std::uint32_t bitmap, ChildAt&& childAt) {
        assert(bitmap != 0);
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
        assert(first.get() != second.get());
        std::vector<Ref> leaves;
        leaves.reserve(2);
        leaves.push_back(std::move(first));
        leaves.push_back(std::move(second));
        const bool exposed = leaves[0]->exposed || leaves[1]->exposed;
        return marked(Ref(new Collision(hash, std::move(leaves))), exposed);
    }

    /// Returns node, marked exposed when exposed is true.
    static Ref marked(Ref node, bool exposed) {
        node->exposed = node->exposed || exposed;
        return node;
    }

    /// Returns what a copy of the map holds in ref's place: ref's node itself
    /// (one more owner) when nothing at or below it is exposed, else a copy of
    /// it whose exposed children are copied the same way and whose other
    /// children are shared. Reads ref's nodes and writes none of them, so a
    /// map is copied as a const operation; the copies are unmarked.
    static Ref unexposedCopy(const Ref& ref) {
        if (!ref || !ref->exposed) {
            return ref;
        }
        return copyOfExposed(*ref);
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

    // The copying part of unexposedCopy, apart so that the test before it
    // stays small enough to be inlined into every copy of a map.
    static Ref copyOfExposed(const Node& node) {
        switch (node.kind) {
        case TrieKind::Leaf:
            return clone(node);
        case TrieKind::Collision:
            return unexposedCollision(asCollision(node));
        case TrieKind::Branch:
            break;
        }
        return unexposedBranch(asBranch(node));
    }

    static Ref unexposedCollision(const Collision& collision) {
        std::vector<Ref> leaves;
        leaves.reserve(collision.leaves.size());
        for (const Ref& leaf : collision.leaves) {
            leaves.push_back(unexposedCopy(leaf));
        }
        return Ref(new Collision(collision.hash, std::move(leaves)));
    }

    // The exposed children are copied before the branch is made, so that a
    // failure leaves nothing half built.
    static Ref unexposedBranch(const Branch& branch) {
        const std::uint32_t count = branch.size();
        std::array<Ref, 32> copies;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (branch.children()[i]->exposed) {
                copies[i] = unexposedCopy(branch.children()[i]);
            }
        }
        return makeBranch(branch.bitmap,
                          [&](std::uint32_t i) { return copies[i] ? std::move(copies[i]) : branch.children()[i]; });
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
        assert(!branch.holds(bit));
        const bool movable = !ref.shared();
        const bool exposed = branch.exposed || child->exposed;
        const std::uint32_t bitmap = branch.bitmap | bit;
        const std::uint32_t added = triePosition(bitmap, bit);
        return marked(makeBranch(bitmap,
                                 [&](std::uint32_t i) {
                                     if (i == added) {
                                         return std::move(child);
                                     }
                                     return takeChild(branch, i < added ? i : i - 1, movable);
                                 }),
                      exposed);
    }

    /// Returns what replaces the branch at ref once its child for bit is gone:
    /// the one remaining child when that is not a branch, else a smaller branch.
    static Ref withoutChild(Ref& ref, std::uint32_t bit) {
        Branch& branch = asBranch(*ref);
        assert(branch.holds(bit));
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
        return marked(
            makeBranch(bitmap, [&](std::uint32_t i) { return takeChild(branch, i < removed ? i : i + 1, movable); }),
            branch.exposed);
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
        assert(firstHash != secondHash);
        const std::uint32_t firstBit = trieBit(firstHash, shift);
        const std::uint32_t secondBit = trieBit(secondHash, shift);
        const bool exposed = first->exposed || second->exposed;
        if (firstBit == secondBit) {
            Ref below = join(std::move(first), firstHash, std::move(second), secondHash, shift + kTrieBitsPerLevel);
            return marked(makeBranch(firstBit, [&below](std::uint32_t) { return std::move(below); }), exposed);
        }
        Ref& low = firstBit < secondBit ? first : second;
        Ref& high = firstBit < secondBit ? second : first;
        return marked(makeBranch(firstBit | secondBit, [&](std::uint32_t i) { return std::move(i == 0 ? low : high); }),
                      exposed);
    }

    /// Returns what the trie of theirs holds in the place of the child for bit
    /// of a branch at shift, given theirs, its node at the branch's place: its
    /// child there when theirs is a branch, theirs itself when it is a leaf or
    /// collision node whose hash leads there, else nullptr.
    static const Node* counterpart(const Node* theirs, std::uint32_t bit, unsigned shift) {
        if (theirs == nullptr) {
            return nullptr;
        }
        if (theirs->kind == TrieKind::Branch) {
            const Branch& branch = asBranch(*theirs);
            return branch.holds(bit) ? branch.child(bit).get() : nullptr;
        }
        return trieBit(hashOf(*theirs), shift) == bit ? theirs : nullptr;
    }

    static void addOwner(Node* node) noexcept {
        if (node != nullptr) {
            node->owners.fetch_add(1, std::memory_order_relaxed);
        }
    }

    static void removeOwner(Node* node) noexcept {
        if (node == nullptr) {
            return;
        }
        const std::uint32_t before = node->owners.fetch_sub(1, std::memory_order_acq_rel);
        assert(before != 0);
        if (before == 1) {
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

} // namespace vadrel::detail
