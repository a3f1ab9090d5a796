#pragma once

#include "../ModelTree.h"
#include "../ObjectPath.h"

namespace vadrel::detail {

/// Returns the node of the object at path, or nullptr when the tree does not
/// hold it (the root, a path without segments, has no node).
template <class E>
const otree::ObjectNode<E>* findNode(const OTree<E>& tree, const ObjectPath& path) {
    const OTree<E>* level = &tree;
    const otree::ObjectNode<E>* node = nullptr;
    for (const auto& [type, name] : path.segments()) {
        const auto* group = level->children().findValue(type);
        if (group == nullptr) {
            return nullptr;
        }
        node = vadrel::read(*group).findValue(name);
        if (node == nullptr) {
            return nullptr;
        }
        level = &node->subtree;
    }
    return node;
}

/// Returns the tree of the objects directly below path: the tree itself for a
/// path without segments, else the subtree of the object at path, or nullptr
/// when the tree does not hold that object.
template <class E>
const OTree<E>* findSubtree(const OTree<E>& tree, const ObjectPath& path) {
    if (path.size() == 0) {
        return &tree;
    }
    const otree::ObjectNode<E>* node = findNode(tree, path);
    return node == nullptr ? nullptr : &node->subtree;
}

} // namespace vadrel::detail
