#pragma once

#include "callback/Callback.h"
#include "model/detail/UnexposedWrites.h"

#include <memory>
#include <string>

namespace testing_support {

/// Returns the object behind handle, first storing a new default one when the
/// handle is empty. For trees built by hand that share nothing yet.
template <class T>
T& filled(std::shared_ptr<T>& handle) {
    if (!handle) {
        handle = std::make_shared<T>();
    }
    return *handle;
}

/// Returns the value of key in an index or group of a tree built by hand,
/// inserting a default one when absent, as the editor writes: the leaf stays
/// shareable, so the test writes through the reference only until the tree
/// is first copied, and copies then share every node as an edited state's do.
template <class Map>
auto& handBuiltSlot(Map& map, const std::string& key) {
    return vadrel::detail::UnexposedWrites::valueOf(map, key);
}

/// Returns the node of (type, name) directly below level, creating the index
/// and group on the way; as handBuiltSlot, only until the tree is first copied.
inline otree::ObjectNode<ModelEntry>& handBuiltNode(ModelTree& level, const std::string& type,
                                                    const std::string& name) {
    return handBuiltSlot(filled(handBuiltSlot(filled(level.childrenHandle()), type)), name);
}

/// Returns the node at path in a tree built by hand, creating the levels on
/// the way with empty entry handles. Only for trees that share nothing yet.
inline otree::ObjectNode<ModelEntry>& nodeAt(ModelTree& tree, const ObjectPath& path) {
    ModelTree* level = &tree;
    otree::ObjectNode<ModelEntry>* node = nullptr;
    for (const auto& [type, name] : path.segments()) {
        node = &handBuiltNode(*level, type, name);
        level = &node->subtree;
    }
    return *node;
}

} // namespace testing_support
