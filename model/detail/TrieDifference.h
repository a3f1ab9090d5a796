#pragma once

// Side-by-side walks of two versions of a trie (TrieNode.h gives the shape).
//
// Both tries branch on the same hash bits at the same depth, so the walk
// holds the two nodes of one place at once: two branches pair their children
// by fragment (children by index when their bitmaps agree), a subtrie that
// both hold (the same node) is skipped by identity, and a leaf met against a
// branch of the other trie follows its own hash down that branch to the one
// node that can hold its key (a collision node is matched by key). So a walk
// reads each node that the two versions do not share once and never looks a
// key up from the root.
//
// The walks are resumable: their frames (one per inner node on the way, at
// most kTrieMaxDepth) sit on top of a stack that the caller owns, so walks
// nested in one another (the tree comparison runs one per model level) share
// one buffer and a walk costs only the frames it uses.

#include "TrieNode.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace vadrel::detail {

/// How a walk reads the node of a frame.
enum class TrieWalkNode : std::uint8_t {
    AlikeBranch, ///< a branch against a branch with the same bitmap: the children pair up by index
    Branch,      ///< a branch against anything else: the children pair up by hash fragment
    Collision,   ///< a collision node, against the other trie's node at its hash
    Leaf         ///< a leaf still to be matched
};

/// One inner node of a walked trie and the node that the other trie holds at
/// its place; the nodes are those of a TrieNodes<Entry>, which the walk knows.
struct TrieWalkFrame {
    const void* mine;   ///< the node
    const void* theirs; ///< the other trie's node at this place (a collision node's: at its hash), or nullptr
    std::uint32_t next; ///< Branch: the bits still to visit; Collision: the next leaf
    std::uint8_t index; ///< AlikeBranch: the next child
    std::uint8_t count; ///< AlikeBranch: the number of children
    std::uint8_t shift; ///< the hash shift of the node's level
    TrieWalkNode node;  ///< how to read mine
};

/// A stack of trie frames in place, enough for one walk at a time.
class TrieWalkFrames {
public:
    std::size_t size() const { return m_size; }
    TrieWalkFrame& back() { return m_frames[m_size - 1]; }
    const TrieWalkFrame& back() const { return m_frames[m_size - 1]; }
    const TrieWalkFrame& operator[](std::size_t position) const { return m_frames[position]; }
    template <class... Fields>
    void emplace_back(Fields... fields) {
        assert(m_size < m_frames.size());
        m_frames[m_size++] = TrieWalkFrame{fields...};
    }
    void pop_back() { --m_size; }
    void truncate(std::size_t size) { m_size = size; }

private:
    std::array<TrieWalkFrame, kTrieMaxDepth> m_frames;
    std::size_t m_size = 0;
};

/// One part of a walk of two tries (TrieWalk, TrieDifference): the entries
/// below one place of the two tries, in one of the two passes of a
/// TrieDifference. The nodes are those of the tries' TrieNodes, which the
/// walk knows.
struct TrieDifferencePart {
    const void* mine;   ///< the walked trie's node at the place: left's in the first pass, right's in the second
    const void* theirs; ///< the other trie's node at the place, or nullptr
    std::uint8_t shift; ///< the hash shift of the place's level
    bool rightPass;     ///< a part of the second pass, which yields the keys only right holds
};

/// Which entries of the walked trie a walk yields.
enum class TrieWalkYields : std::uint8_t {
    Unshared, ///< every entry whose leaf the other trie does not hold, with the other's entry of its key if any
    Unmatched ///< only the entries whose key the other trie lacks
};

/// A resumable walk over the entries of one trie (mine) against another
/// (theirs), in mine's iteration order. Frames is a stack of TrieWalkFrame
/// (size, back, operator[], emplace_back, pop_back, truncate); the walk uses
/// the frames above the size it found when it started, and between two steps the caller may
/// use frames above those and take them off again. Equal is default-made, as
/// the trie's own.
template <class Entry, class Equal>
class TrieWalk {
    using Nodes = TrieNodes<Entry>;
    using Node = typename Nodes::Node;
    using Leaf = typename Nodes::Leaf;
    using Collision = typename Nodes::Collision;
    using Branch = typename Nodes::Branch;

public:
    /// One yielded entry of mine and the entry of its key in theirs (nullptr when absent).
    struct Step {
        const Entry* mine;
        const Entry* theirs;
    };

    /// Starts a walk of the trie at mine against the trie at theirs (either
    /// may be nullptr); both are the nodes of one place at the hash shift
    /// shift (0: the roots).
    template <class Frames>
    TrieWalk(const Node* mine, const Node* theirs, TrieWalkYields yields, Frames& frames, unsigned shift = 0)
        : m_base(static_cast<std::uint32_t>(frames.size())), m_yields(yields) {
        if (mine != nullptr && mine != theirs) {
            enter(frames, *mine, theirs, shift);
        }
    }

    /// Returns the size of the stack below the walk's frames.
    std::size_t base() const { return m_base; }

    /// Answers whether the walk has nothing left to read.
    template <class Frames>
    bool finished(const Frames& frames) const {
        return frames.size() == m_base;
    }

    /// Moves to the next entry; returns false, the frames back at base(), when none is left.
    template <class Frames>
    bool next(Frames& frames, Step& step) const {
        while (frames.size() > m_base) {
            TrieWalkFrame& frame = frames.back();
            switch (frame.node) {
            case TrieWalkNode::AlikeBranch:
                if (nextAlikeChild(frames, frame, step)) {
                    return true;
                }
                break;
            case TrieWalkNode::Branch:
                if (nextChild(frames, frame, step)) {
                    return true;
                }
                break;
            case TrieWalkNode::Collision:
                if (nextCollidingLeaf(frames, frame, step)) {
                    return true;
                }
                break;
            case TrieWalkNode::Leaf: {
                const Leaf& leaf = Nodes::asLeaf(mineOf(frame));
                const Node* theirs = settle(theirsOf(frame), leaf.hash, frame.shift);
                frames.pop_back();
                if (match(leaf, theirs, step)) {
                    return true;
                }
                break;
            }
            }
        }
        return false;
    }

    /// Answers whether splitRest can end the walk here: the frame on top is
    /// not a collision node's that has yielded some of its leaves.
    template <class Frames>
    bool splittable(const Frames& frames) const {
        return frames.size() == m_base || frames.back().node != TrieWalkNode::Collision || frames.back().next == 0;
    }

    /// Ends the walk, calling visit(part) for what it has left to read, in
    /// its order: each place below a frame that the other trie does not
    /// share, from the frame on top down, as parts of the pass rightPass
    /// (TrieDifferencePart). Walking the parts one after another yields
    /// what the walk would have yielded. Requires: splittable(frames).
    template <class Frames, class Visit>
    void splitRest(Frames& frames, bool rightPass, Visit&& visit) const {
        for (std::size_t f = frames.size(); f-- > m_base;) {
            const TrieWalkFrame& frame = frames[f];
            switch (frame.node) {
            case TrieWalkNode::AlikeBranch:
                for (std::uint32_t i = frame.index; i < frame.count; ++i) {
                    const Node* child = Nodes::asBranch(mineOf(frame)).children()[i].get();
                    const Node* theirs = Nodes::asBranch(*theirsOf(frame)).children()[i].get();
                    if (child != theirs) {
                        visit(TrieDifferencePart{child, theirs, below(frame), rightPass});
                    }
                }
                break;
            case TrieWalkNode::Branch:
                forEachChildLeft(frame, [&](const Node* child, const Node* theirs) {
                    visit(TrieDifferencePart{child, theirs, below(frame), rightPass});
                });
                break;
            case TrieWalkNode::Collision:
            case TrieWalkNode::Leaf:
                // A leaf still to match, or a collision node not begun: the part is the node itself.
                visit(TrieDifferencePart{frame.mine, frame.theirs, frame.shift, rightPass});
                break;
            }
        }
        frames.truncate(m_base);
    }

private:
    static std::uint8_t below(const TrieWalkFrame& frame) {
        return static_cast<std::uint8_t>(frame.shift + kTrieBitsPerLevel);
    }

    // Calls visit(child, theirs) for every child of a Branch frame's node
    // still to visit whose place the other trie does not share.
    template <class Visit>
    static void forEachChildLeft(const TrieWalkFrame& frame, Visit&& visit) {
        const Branch& branch = Nodes::asBranch(mineOf(frame));
        for (std::uint32_t bits = frame.next; bits != 0; bits &= bits - 1) {
            const std::uint32_t bit = bits & (~bits + 1);
            const Node* child = branch.children()[triePosition(branch.bitmap, bit)].get();
            const Node* theirs = Nodes::counterpart(theirsOf(frame), bit, frame.shift);
            if (child != theirs) {
                visit(child, theirs);
            }
        }
    }

    static void prefetch(const Node* node) {
#if defined(__GNUC__)
        __builtin_prefetch(node);
#else
        (void)node;
#endif
    }

    static const Node& mineOf(const TrieWalkFrame& frame) { return *static_cast<const Node*>(frame.mine); }
    static const Node* theirsOf(const TrieWalkFrame& frame) { return static_cast<const Node*>(frame.theirs); }

    // Puts a frame for mine, which differs from theirs, the other trie's node
    // at its place. The frame is made in its slot, field by field.
    template <class Frames>
    static void enter(Frames& frames, const Node& mine, const Node* theirs, unsigned shift) {
        const auto level = static_cast<std::uint8_t>(shift);
        if (mine.kind == TrieKind::Branch) {
            const Branch& branch = Nodes::asBranch(mine);
            if (theirs != nullptr && theirs->kind == TrieKind::Branch &&
                Nodes::asBranch(*theirs).bitmap == branch.bitmap) {
                const auto count = static_cast<std::uint8_t>(branch.size());
                frames.emplace_back(&mine, theirs, 0u, std::uint8_t{0}, count, level, TrieWalkNode::AlikeBranch);
            } else {
                frames.emplace_back(&mine, theirs, branch.bitmap, std::uint8_t{0}, std::uint8_t{0}, level,
                                    TrieWalkNode::Branch);
            }
        } else if (mine.kind == TrieKind::Collision) {
            const Node* settled = settle(theirs, Nodes::asCollision(mine).hash, shift);
            if (settled != &mine) {
                frames.emplace_back(&mine, settled, 0u, std::uint8_t{0}, std::uint8_t{0}, level,
                                    TrieWalkNode::Collision);
            }
        } else {
            frames.emplace_back(&mine, theirs, 0u, std::uint8_t{0}, std::uint8_t{0}, level, TrieWalkNode::Leaf);
        }
    }

    // Takes the next child of the branch on top that theirs, a branch of the
    // same bitmap, does not share; pops the frame when none is left. A shared
    // child costs a pointer comparison.
    template <class Frames>
    bool nextAlikeChild(Frames& frames, TrieWalkFrame& frame, Step& step) const {
        const auto* mineChildren = Nodes::asBranch(mineOf(frame)).children();
        const auto* theirChildren = Nodes::asBranch(*theirsOf(frame)).children();
        const std::uint32_t index = firstUnshared(mineChildren, theirChildren, frame.index, frame.count);
        if (index == frame.count) {
            frames.pop_back();
            return false;
        }
        frame.index = static_cast<std::uint8_t>(index + 1);
        if (index + 1 < frame.count) {
            // Both next children are likely read next, after this child's entry has been compared.
            prefetch(mineChildren[index + 1].get());
            prefetch(theirChildren[index + 1].get());
        }
        return visitChild(frames, *mineChildren[index], theirChildren[index].get(), frame.shift + kTrieBitsPerLevel,
                          step);
    }

    // Takes the next child of the branch on top that theirs does not hold at
    // its place; pops the frame when none is left.
    template <class Frames>
    bool nextChild(Frames& frames, TrieWalkFrame& frame, Step& step) const {
        const Branch& branch = Nodes::asBranch(mineOf(frame));
        while (frame.next != 0) {
            const std::uint32_t bit = frame.next & (~frame.next + 1);
            frame.next &= frame.next - 1;
            const Node* child = branch.children()[triePosition(branch.bitmap, bit)].get();
            const Node* theirs = Nodes::counterpart(theirsOf(frame), bit, frame.shift);
            if (child != theirs) {
                return visitChild(frames, *child, theirs, frame.shift + kTrieBitsPerLevel, step);
            }
        }
        frames.pop_back();
        return false;
    }

    // Takes the next leaf of the collision node on top; pops the frame when none is left.
    template <class Frames>
    bool nextCollidingLeaf(Frames& frames, TrieWalkFrame& frame, Step& step) const {
        const auto& leaves = Nodes::asCollision(mineOf(frame)).leaves;
        if (frame.next == leaves.size()) {
            frames.pop_back();
            return false;
        }
        return match(Nodes::asLeaf(*leaves[frame.next++]), theirsOf(frame), step);
    }

    // A child of mine (at shift) that theirs, the other trie's node at its
    // place, does not share: a leaf is matched at once, an inner node gets a frame.
    template <class Frames>
    bool visitChild(Frames& frames, const Node& child, const Node* theirs, unsigned shift, Step& step) const {
        if (child.kind == TrieKind::Leaf) {
            const Leaf& leaf = Nodes::asLeaf(child);
            return match(leaf, settle(theirs, leaf.hash, shift), step);
        }
        enter(frames, child, theirs, shift);
        return false;
    }

    // Returns the first index from index on below count whose two children
    // differ, or count. Compares blocks of eight pairs while it can (an edit
    // leaves all but one child of each branch on its path shared), in a form
    // that compilers turn into vector instructions.
    template <class Ref>
    static std::uint32_t firstUnshared(const Ref* mine, const Ref* theirs, std::uint32_t index, std::uint32_t count) {
        static_assert(sizeof(Ref) == sizeof(std::uintptr_t));
        constexpr std::uint32_t block = 8;
        while (index + block <= count) {
            std::uintptr_t differences = 0;
            for (std::uint32_t i = 0; i < block; ++i) {
                differences |= reinterpret_cast<std::uintptr_t>(mine[index + i].get()) ^
                               reinterpret_cast<std::uintptr_t>(theirs[index + i].get());
            }
            if (differences != 0) {
                break;
            }
            index += block;
        }
        while (index < count && mine[index].get() == theirs[index].get()) {
            ++index;
        }
        return index;
    }

    // Follows hash down the branches of theirs (at shift) to the leaf or
    // collision node that can hold its key, or nullptr.
    static const Node* settle(const Node* theirs, std::uint64_t hash, unsigned shift) {
        while (theirs != nullptr && theirs->kind == TrieKind::Branch) {
            theirs = Nodes::counterpart(theirs, trieBit(hash, shift), shift);
            shift += kTrieBitsPerLevel;
        }
        return theirs;
    }

    // Gives step for leaf of mine against theirs, the leaf or collision node
    // that its hash leads to in the other trie (or nullptr), unless theirs
    // holds this very leaf or the walk yields only unmatched keys and theirs
    // holds leaf's key.
    bool match(const Leaf& leaf, const Node* theirs, Step& step) const {
        const Leaf* counterpart = nullptr;
        if (theirs == &leaf) {
            return false;
        }
        if (theirs != nullptr && theirs->kind == TrieKind::Leaf) {
            const Leaf& other = Nodes::asLeaf(*theirs);
            if (other.hash == leaf.hash && Equal()(other.entry.first, leaf.entry.first)) {
                counterpart = &other;
            }
        } else if (theirs != nullptr && Nodes::asCollision(*theirs).hash == leaf.hash) {
            for (const auto& held : Nodes::asCollision(*theirs).leaves) {
                if (held.get() == &leaf) {
                    return false;
                }
                if (Equal()(Nodes::asLeaf(*held).entry.first, leaf.entry.first)) {
                    counterpart = &Nodes::asLeaf(*held);
                    break;
                }
            }
        }
        if (counterpart != nullptr && m_yields == TrieWalkYields::Unmatched) {
            return false;
        }
        step = Step{&leaf.entry, counterpart == nullptr ? nullptr : &counterpart->entry};
        return true;
    }

    std::uint32_t m_base;
    TrieWalkYields m_yields;
};

/// A resumable walk over the entries in which two versions of a map differ,
/// in two passes: first every entry of left whose leaf right does not hold,
/// in left's iteration order, each with right's entry of its key (or
/// nullptr); then every entry whose key only right holds, in right's
/// iteration order. The first pass counts the keys only left holds, which
/// gives the number of keys only right holds (the key counts of both are
/// known): the second pass is skipped when there are none and stops after
/// the last. Map is a HashTrie; Frames as for TrieWalk.
///
/// A walk under way can also be ended and its rest handed out in parts
/// (TrieDifferencePart), so that several threads walk one pair of large
/// tries: splitRest gives the rest as parts, splitPart gives a part's parts
/// one trie level further down, and PartWalk walks one. Walking the parts
/// one after another, in the order given, yields exactly the rest of the
/// walk's steps, except that a part of the second pass is read even when
/// right holds no key of its own (the whole walk then skips it and yields
/// nothing there either): a caller that has counted the first pass's steps
/// without a right entry (leftOnlySoFar, and those of its parts) knows that
/// right holds right.size() - left.size() + that many keys of its own, and
/// may leave the second pass's parts out when there are none.
template <class Map>
class TrieDifference {
    using Walk = TrieWalk<typename Map::Entry, typename Map::KeyEqual>;
    using Nodes = TrieNodes<typename Map::Entry>;
    using Node = typename Nodes::Node;

public:
    using Entry = typename Map::Entry;

    /// An entry of left and right's entry of its key; left is nullptr for a key only right holds.
    struct Step {
        const Entry* left;
        const Entry* right;
    };

    /// A resumable walk over the steps of one part, as TrieDifference::next gives them.
    class PartWalk {
    public:
        /// Starts the walk of part, its frames on top of frames.
        template <class Frames>
        PartWalk(const TrieDifferencePart& part, Frames& frames)
            : m_walk(static_cast<const Node*>(part.mine), static_cast<const Node*>(part.theirs),
                     part.rightPass ? TrieWalkYields::Unmatched : TrieWalkYields::Unshared, frames, part.shift),
              m_rightPass(part.rightPass) {}

        /// Moves to the next step of the part; returns false, the frames back
        /// where they were at the start, when none is left.
        template <class Frames>
        bool next(Frames& frames, Step& step) const {
            typename Walk::Step found{};
            if (!m_walk.next(frames, found)) {
                return false;
            }
            step = m_rightPass ? Step{nullptr, found.mine} : Step{found.mine, found.theirs};
            return true;
        }

    private:
        Walk m_walk;
        bool m_rightPass;
    };

    /// Answers whether splitRest can end the walk now: always but just
    /// after a leaf of a collision node (hash collisions of 64 bits: rare).
    template <class Frames>
    bool splittable(const Frames& frames) const {
        return m_walk.splittable(frames);
    }

    /// Answers whether the walk is in its second pass.
    bool inRightPass() const { return m_rightPass; }

    /// Returns, during the first pass, how many of its steps so far had no right entry.
    std::size_t leftOnlySoFar() const { return m_rightPass ? 0 : m_count; }

    /// Ends the walk, calling visit(part) for what it has left to read, in
    /// its order: the rest of the pass under way as parts one trie level
    /// below the places of its frames, from the deepest up, then, during the
    /// first pass, the second as one part at the roots (unless right's trie
    /// is empty or shared). Requires: splittable(frames).
    template <class Frames, class Visit>
    void splitRest(Frames& frames, Visit&& visit) {
        m_walk.splitRest(frames, m_rightPass, visit);
        const Node* leftRoot = m_left->rootNode();
        const Node* rightRoot = m_right->rootNode();
        if (!m_rightPass && rightRoot != nullptr && rightRoot != leftRoot) {
            visit(TrieDifferencePart{rightRoot, leftRoot, 0, true});
        }
        m_walk = Walk(nullptr, nullptr, TrieWalkYields::Unmatched, frames);
        m_rightPass = true;
        m_count = 0;
    }

    /// Answers whether part's node is a branch; if so, calls visit(subpart)
    /// for every child whose place the other trie does not share, in the
    /// walk's order (that of the hash fragments). Costs one step per child.
    template <class Visit>
    static bool splitPart(const TrieDifferencePart& part, Visit&& visit) {
        const Node& mine = *static_cast<const Node*>(part.mine);
        if (mine.kind != TrieKind::Branch) {
            return false;
        }
        const auto& branch = Nodes::asBranch(mine);
        const auto* theirs = static_cast<const Node*>(part.theirs);
        const auto shift = static_cast<std::uint8_t>(part.shift + kTrieBitsPerLevel);
        const bool alike =
            theirs != nullptr && theirs->kind == TrieKind::Branch && Nodes::asBranch(*theirs).bitmap == branch.bitmap;
        for (std::uint32_t bits = branch.bitmap, i = 0; bits != 0; bits &= bits - 1, ++i) {
            const std::uint32_t bit = bits & (~bits + 1);
            const Node* child = branch.children()[i].get();
            const Node* counterpart =
                alike ? Nodes::asBranch(*theirs).children()[i].get() : Nodes::counterpart(theirs, bit, part.shift);
            if (child != counterpart) {
                visit(TrieDifferencePart{child, counterpart, shift, part.rightPass});
            }
        }
        return true;
    }

    /// Starts the walk over left and right.
    template <class Frames>
    TrieDifference(const Map& left, const Map& right, Frames& frames)
        : m_left(&left), m_right(&right), m_walk(left.rootNode(), right.rootNode(), TrieWalkYields::Unshared, frames) {}

    /// Moves to the next entry; returns false, the frames back where they were at the start, when none is left.
    template <class Frames>
    bool next(Frames& frames, Step& step) {
        typename Walk::Step found{};
        while (!m_walk.next(frames, found)) {
            if (m_rightPass || rightOnly() == 0) {
                return false;
            }
            m_count = rightOnly();
            m_rightPass = true;
            m_walk = Walk(m_right->rootNode(), m_left->rootNode(), TrieWalkYields::Unmatched, frames);
        }
        if (m_rightPass) {
            step = Step{nullptr, found.mine};
            if (--m_count == 0) {
                frames.truncate(m_walk.base());
            }
        } else {
            step = Step{found.mine, found.theirs};
            m_count += found.theirs == nullptr ? 1 : 0;
        }
        return true;
    }

    /// Answers whether next would return false.
    template <class Frames>
    bool finished(const Frames& frames) const {
        return m_walk.finished(frames) && (m_rightPass ? m_count == 0 : rightOnly() == 0);
    }

private:
    // The keys only right holds, once the first pass has counted those only left holds.
    std::size_t rightOnly() const { return m_right->size() + m_count - m_left->size(); }

    const Map* m_left;
    const Map* m_right;
    Walk m_walk;
    std::size_t m_count = 0; // first pass: keys only left holds; second pass: right-only keys still to meet
    bool m_rightPass = false;
};

} // namespace vadrel::detail
