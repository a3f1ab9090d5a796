#pragma once

#include "callback/Callback.h"

#include <memory>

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

/// Returns the node at path in a tree built by hand, creating the levels on
/// the way with empty entry handles. Only for trees that share nothing yet.
inline otree::ObjectNode<ModelEntry>& nodeAt(ModelTree& tree, const ObjectPath& path) {
    ModelTree* level = &tree;
    otree::ObjectNode<ModelEntry>* node = nullptr;
    for (const auto& [type, name] : path.segments()) {
        node = &filled(filled(level->childrenHandle())[type])[name];
        level = &node->subtree;
    }
    return *node;
}

} // namespace testing_support
