#pragma once

#include "callback/Callback.h"

#include "support/HandBuiltTree.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace testing_support {

/// A state depth levels deep, built through the tree types: each level holds
/// one object /Level:l whose entry has that short path, so that memory grows
/// with the depth alone. Returns the state and the path of its deepest object.
inline std::pair<ModelTree, ObjectPath> deepChain(std::size_t depth) {
    std::pair<ModelTree, ObjectPath> chain;
    ModelTree* level = &chain.first;
    for (std::size_t i = 0; i < depth; ++i) {
        otree::ObjectNode<ModelEntry>& node = handBuiltNode(*level, "Level", "l");
        node.entry = std::make_shared<ModelEntry>(ObjectPath("/Level:l"), ModelEntry::Parameters());
        chain.second.append("Level", "l");
        level = &node.subtree;
    }
    return chain;
}

} // namespace testing_support
