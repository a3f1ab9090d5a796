#pragma once

#include "model/LazyHandle.h"
#include "model/ModelEntry.h"
#include "model/PersistentHashMap.h"

#include <list>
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
struct TypeToName : PersistentHashMap<std::string, LazyHandle<NameToObject<E>>> {};

/// One object of a group: its entry and the objects below it.
template <class E>
struct ObjectNode {
    LazyHandle<E> entry;
    OTree<E> subtree;
};

/// The objects of one type below one point of the tree, by object name, in
/// the same kind of persistent hash map.
template <class E>
struct NameToObject : PersistentHashMap<std::string, ObjectNode<E>> {};

} // namespace otree

/// A tree of typed, named objects. Successive states share every unchanged
/// index, group and entry object through shared ownership.
template <class E>
class OTree {
public:
    /// Returns the children index, creating an empty one first when the handle is empty.
    const otree::TypeToName<E>& children() const { return m_children.get(); }

    /// Returns the handle of the children index.
    const otree::LazyHandle<otree::TypeToName<E>>& childrenHandle() const { return m_children; }

    /// Returns the handle of the children index for replacing it.
    otree::LazyHandle<otree::TypeToName<E>>& childrenHandle() { return m_children; }

private:
    otree::LazyHandle<otree::TypeToName<E>> m_children;
};

using ModelTree = OTree<ModelEntry>;
using StateList = std::list<ModelTree>;
