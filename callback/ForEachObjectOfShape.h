#pragma once

#include "../model/ForEachObject.h"
#include "../model/ModelEntry.h"
#include "../model/ModelTree.h"
#include "../model/ReadHandle.h"
#include "TypePath.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vadrel {

/// Calls visit(const ModelEntry&) for every object of tree whose path has the
/// types of shape, level by level from the root ("Storey/Zone/Wall": every
/// wall of every zone of every storey, but no wall placed elsewhere), in the
/// depth-first order of forEachObject. A shape without segments names the
/// root, which has no entry: nothing is visited. The walk descends only into
/// the groups of the type that the shape asks for at each level, so subtrees
/// whose types leave the shape are never read. The walk holds copies of tree
/// and shape, so visit may change or destroy either.
template <class Visit>
void forEachObject(const ModelTree& tree, const TypePath& shape, Visit&& visit) {
    if (shape.size() == 0) {
        return;
    }
    const ModelTree heldTree = tree;
    const TypePath heldShape = shape;
    // Each pending object with its level; an object of level i matches the
    // first i + 1 types of the shape.
    std::vector<std::pair<const otree::ObjectNode<ModelEntry>*, std::size_t>> pending;
    const auto pushGroupBelow = [&pending, &heldShape](const ModelTree& level, std::size_t depth) {
        const auto* group = level.children().findValue(heldShape.type(depth));
        if (group == nullptr) {
            return;
        }
        const std::size_t first = pending.size();
        for (const auto& object : vadrel::read(*group)) {
            pending.emplace_back(&object.second, depth);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    };
    pushGroupBelow(heldTree, 0);
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth + 1 == heldShape.size()) {
            visit(vadrel::read(node->entry));
        } else {
            pushGroupBelow(node->subtree, depth + 1);
        }
    }
}

/// Calls visit for every object whose path has the types of the shape text
/// ("Storey/Zone/Wall"; object names in it are ignored), as the TypePath
/// overload does.
template <class Visit>
void forEachObject(const ModelTree& tree, const std::string& shape, Visit&& visit) {
    forEachObject(tree, TypePath(ObjectPath(shape)), std::forward<Visit>(visit));
}

} // namespace vadrel
