#pragma once

// Walks over the objects of a state without knowing their types or names.
// Every walk reads the indexes through constant access, copies no entry or
// path and keeps its own stack instead of recursing, so a model 10^5 levels
// deep is walked with the default stack.

#include "ModelEntry.h"
#include "ModelTree.h"
#include "ObjectPath.h"
#include "ReadHandle.h"
#include "detail/FindNode.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vadrel::detail {

/// The objects still to be visited by a walk, the next one last.
using PendingObjects = std::vector<const otree::ObjectNode<ModelEntry>*>;

/// Pushes every object directly below level so that they come off the stack
/// in the index's iteration order: type by type, name by name within a type.
inline void pushChildren(PendingObjects& pending, const ModelTree& level) {
    const std::size_t first = pending.size();
    for (const auto& typeGroup : level.children()) {
        for (const auto& object : vadrel::read(typeGroup.second)) {
            pending.push_back(&object.second);
        }
    }
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
}

} // namespace vadrel::detail

namespace vadrel {

/// Calls visit(const ModelEntry&) for every object of tree, depth first: each
/// object before its descendants, and the objects of one level in the order
/// the index iterates them (type by type, then name by name; an order that
/// carries no meaning but stays the same for the same state). An object whose
/// entry handle is empty is visited with an empty default entry. The walk
/// holds a copy of tree (sharing all of it), so visit may change or destroy
/// the tree passed in. The walk's own stack holds a pointer per object seen
/// but not yet visited.
template <class Visit>
void forEachObject(const ModelTree& tree, Visit&& visit) {
    const ModelTree held = tree;
    vadrel::detail::PendingObjects pending;
    vadrel::detail::pushChildren(pending, held);
    while (!pending.empty()) {
        const otree::ObjectNode<ModelEntry>* node = pending.back();
        pending.pop_back();
        visit(vadrel::read(node->entry));
        vadrel::detail::pushChildren(pending, node->subtree);
    }
}

/// Calls visit(const ModelEntry&) for every object directly below parent, in
/// the order the index iterates them (type by type, then name by name): the
/// objects below the root for a path without segments, none when tree does
/// not hold parent. An empty entry handle is visited as an empty default
/// entry. The walk holds a copy of tree and reads parent before the first
/// visit, so visit may change or destroy either.
template <class Visit>
void forEachChild(const ModelTree& tree, const ObjectPath& parent, Visit&& visit) {
    const ModelTree held = tree;
    const ModelTree* level = vadrel::detail::findSubtree(held, parent);
    if (level == nullptr) {
        return;
    }
    for (const auto& typeGroup : level->children()) {
        for (const auto& object : vadrel::read(typeGroup.second)) {
            visit(vadrel::read(object.second.entry));
        }
    }
}

/// Calls visit for every object directly below the object that the path text
/// parent names ("/Storey:s1/Zone:z1"), as the ObjectPath overload does.
template <class Visit>
void forEachChild(const ModelTree& tree, const std::string& parent, Visit&& visit) {
    forEachChild(tree, ObjectPath(parent), std::forward<Visit>(visit));
}

} // namespace vadrel
