#pragma once

#include "TrieNode.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace vadrel::detail {

template <class K, class V, class Hash, class Equal>
class HashTrie;

/// A forward iterator over the entries of a trie, depth-first, in an order
/// that carries no meaning. It keeps the inner nodes on the way to its leaf,
/// so a step costs what the trie's shape costs, never a lookup.
template <class Entry>
class TrieIterator {
    using Nodes = TrieNodes<Entry>;
    using Node = typename Nodes::Node;
    using Leaf = typename Nodes::Leaf;

public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    /// Creates the past-the-end iterator.
    TrieIterator() = default;

    // Only the frames in use are copied: making an iterator (every find)
    // leaves the rest of the stack unwritten.
    TrieIterator(const TrieIterator& other) : m_depth(other.m_depth), m_leaf(other.m_leaf) {
        std::copy_n(other.m_frames.begin(), m_depth, m_frames.begin());
    }
    TrieIterator& operator=(const TrieIterator& other) {
        m_depth = other.m_depth;
        m_leaf = other.m_leaf;
        std::copy_n(other.m_frames.begin(), m_depth, m_frames.begin());
        return *this;
    }

    reference operator*() const {
        assert(m_leaf != nullptr && "dereferencing the end of a map");
        return m_leaf->entry;
    }
    pointer operator->() const {
        assert(m_leaf != nullptr && "dereferencing the end of a map");
        return &m_leaf->entry;
    }

    /// Moves to the next entry.
    TrieIterator& operator++() {
        advance();
        return *this;
    }
    TrieIterator operator++(int) {
        TrieIterator before = *this;
        advance();
        return before;
    }

    friend bool operator==(const TrieIterator& left, const TrieIterator& right) { return left.m_leaf == right.m_leaf; }
    friend bool operator!=(const TrieIterator& left, const TrieIterator& right) { return left.m_leaf != right.m_leaf; }

private:
    template <class, class, class, class>
    friend class HashTrie;

    /// An inner node on the way to the current leaf and the index of the child taken there.
    struct Frame {
        const Node* inner;
        std::uint32_t index;
        std::uint32_t count;
    };

    void push(const Node* inner, std::uint32_t index) {
        assert(m_depth < m_frames.size());
        m_frames[m_depth++] = Frame{inner, index, Nodes::childCount(*inner)};
    }

    void descendToFirstLeaf(const Node* node) {
        while (node->kind != TrieKind::Leaf) {
            push(node, 0);
            node = Nodes::childAt(*node, 0);
        }
        m_leaf = &Nodes::asLeaf(*node);
    }

    // Depth-first: the next sibling of the deepest frame that has one, or the end.
    void advance() {
        assert(m_leaf != nullptr && "incrementing the end of a map");
        while (m_depth > 0) {
            Frame& frame = m_frames[m_depth - 1];
            if (++frame.index < frame.count) {
                descendToFirstLeaf(Nodes::childAt(*frame.inner, frame.index));
                return;
            }
            --m_depth;
        }
        m_leaf = nullptr;
    }

    std::array<Frame, kTrieMaxDepth> m_frames;
    std::size_t m_depth = 0;
    const Leaf* m_leaf = nullptr;
};

} // namespace vadrel::detail
