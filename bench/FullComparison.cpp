#include "bench/FullComparison.h"

namespace bench {
namespace {

using Group = otree::NameToObject<ModelEntry>;
using GroupHandle = otree::LazyHandle<Group>;
using Index = otree::TypeToName<ModelEntry>;
using Node = otree::ObjectNode<ModelEntry>;

const Index kNoChildren;
const Group kNoObjects;
const ModelEntry kDefaultEntry;

const Index& indexOf(const ModelTree& tree) { return tree.childrenHandle().empty() ? kNoChildren : tree.children(); }

const Group& groupOf(const GroupHandle& handle) { return handle.empty() ? kNoObjects : handle.get(); }

const ModelEntry& entryOf(const Node& node) { return node.entry.empty() ? kDefaultEntry : node.entry.get(); }

enum class Side { Left, Right };

// Reports every object below tree as present on one side only, each before its descendants.
void reportSubtree(const ModelTree& tree, Side side, TreeDifference& difference) {
    for (const auto& [type, handle] : indexOf(tree)) {
        for (const auto& [name, node] : groupOf(handle)) {
            if (side == Side::Left) {
                difference.onLeftOnly(entryOf(node));
            } else {
                difference.onRightOnly(entryOf(node));
            }
            reportSubtree(node.subtree, side, difference);
        }
    }
}

void compareGroups(const Group& left, const Group& right, TreeDifference& difference) {
    for (const auto& [name, leftNode] : left) {
        const auto found = right.find(name);
        if (found == right.end()) {
            difference.onLeftOnly(entryOf(leftNode));
            reportSubtree(leftNode.subtree, Side::Left, difference);
            continue;
        }
        const ModelEntry& leftEntry = entryOf(leftNode);
        const ModelEntry& rightEntry = entryOf(found->second);
        if (!(leftEntry == rightEntry)) {
            difference.onDifference(leftEntry, rightEntry);
        }
        compareFully(leftNode.subtree, found->second.subtree, difference);
    }
    for (const auto& [name, rightNode] : right) {
        if (left.find(name) == left.end()) {
            difference.onRightOnly(entryOf(rightNode));
            reportSubtree(rightNode.subtree, Side::Right, difference);
        }
    }
}

} // namespace

void compareFully(const ModelTree& left, const ModelTree& right, TreeDifference& difference) {
    const Index& leftIndex = indexOf(left);
    const Index& rightIndex = indexOf(right);
    for (const auto& [type, leftGroup] : leftIndex) {
        const auto found = rightIndex.find(type);
        compareGroups(groupOf(leftGroup), found == rightIndex.end() ? kNoObjects : groupOf(found->second), difference);
    }
    for (const auto& [type, rightGroup] : rightIndex) {
        if (leftIndex.find(type) == leftIndex.end()) {
            compareGroups(kNoObjects, groupOf(rightGroup), difference);
        }
    }
}

} // namespace bench
