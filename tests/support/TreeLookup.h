#pragma once

#include "callback/Callback.h"
#include "support/Segments.h"

#include <string>

namespace testing_support {

/// Returns the element of map under key, or nullptr; a missing map holds nothing.
template <class Map>
const typename Map::mapped_type* lookUp(const Map* map, const std::string& key) {
    if (map == nullptr) {
        return nullptr;
    }
    const auto found = map->find(key);
    return found == map->end() ? nullptr : &found->second;
}

/// Returns the node at path in tree, or nullptr (also for the root, which has no node).
inline const otree::ObjectNode<ModelEntry>* lookUpNode(const ModelTree& tree, const Segments& path) {
    const ModelTree* level = &tree;
    const otree::ObjectNode<ModelEntry>* node = nullptr;
    for (const auto& [type, name] : path) {
        const auto* group = lookUp(&level->children(), type);
        node = group == nullptr ? nullptr : lookUp(&vadrel::read(*group), name);
        if (node == nullptr) {
            return nullptr;
        }
        level = &node->subtree;
    }
    return node;
}

} // namespace testing_support
