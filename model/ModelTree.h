#pragma once

#include "ModelEntry.h"
#include "PersistentHashMap.h"
#include "ReadHandle.h"
#include "detail/DeferredRelease.h"
#include "detail/EditToken.h"

#include <list>
#include <memory>
#include <string>

template <class E>
class OTree;

namespace otree {

template <class E>
struct NameToObject;

/// The objects directly below one point of the tree, grouped by type name: a
/// hash map with unique keys whose copies share every node (a persistent
/// trie), so that an edit copies only the nodes on the path to its key.
template <class E>
struct TypeToName : PersistentHashMap<std::string, std::shared_ptr<NameToObject<E>>> {
    vadrel::detail::EditToken editToken; ///< the editing session that made this index
};

/// One object of a group: its entry (read through vadrel::read, an empty
/// handle reads as a default entry) and the objects below it.
template <class E>
struct ObjectNode {
    /// The object's entry; may be empty.
    std::shared_ptr<E> entry;
    /// The objects below this one.
    OTree<E> subtree;
};

/// The objects of one type below one point of the tree, by object name, in
/// the same kind of persistent hash map.
template <class E>
struct NameToObject : PersistentHashMap<std::string, ObjectNode<E>> {
    vadrel::detail::EditToken editToken; ///< the editing session that made this group
};

} // namespace otree

/// A tree of typed, named objects. Successive states share every unchanged
/// index, group and entry object through shared ownership.
///
/// Threads: a state is a value. Reading it through constant access stores
/// nothing (an empty handle reads as a shared immutable empty object), so any
/// number of threads may read any states and their copies at once, also while
/// a ModelEditor derives a new state from them. Only an editor changes the
/// objects behind the handles, and only those it made itself.
template <class E>
class OTree {
public:
    /// Creates an empty tree.
    OTree() = default;
    /// Makes a tree that shares other's children index.
    OTree(const OTree&) = default;
    /// Takes over other's children index; other is left empty.
    OTree(OTree&&) noexcept = default;
    /// Shares other's children index.
    OTree& operator=(const OTree&) = default;
    /// Takes over other's children index; other is left empty.
    OTree& operator=(OTree&&) noexcept = default;

    /// Frees the objects that only this tree holds without a recursion as deep as the tree.
    ~OTree() { vadrel::detail::releaseDeferred(m_children); }

    /// Returns the children index; an empty handle reads as an empty index.
    const otree::TypeToName<E>& children() const { return vadrel::read(m_children); }

    /// Returns the handle of the children index.
    const std::shared_ptr<otree::TypeToName<E>>& childrenHandle() const { return m_children; }

    /// Returns the handle of the children index for replacing it.
    std::shared_ptr<otree::TypeToName<E>>& childrenHandle() { return m_children; }

private:
    std::shared_ptr<otree::TypeToName<E>> m_children;
};

/// One state of the model.
using ModelTree = OTree<ModelEntry>;
/// The host's list of successive states, oldest first.
using StateList = std::list<ModelTree>;
