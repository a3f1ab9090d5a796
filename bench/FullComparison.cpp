/*
 * Walks two model trees in step and reports objects found on one side only or whose entries
 * differ. compareFully pairs groups by type and compareGroups pairs their objects by name, calling
 * compareFully again on each pair's subtrees, so the two recurse alternately. An object without a
 * partner goes to reportSubtree with its descendants.
 */
#include "bench/FullComparison.h"

namespace bench {
namespace {

using Group = otree::NameToObject<ModelEntry>;
using Index = otree::TypeToName<ModelEntry>;

// Stands in for the group of a type that one side lacks, so compareGroups needs no special case.
const Group kNoObjects;

enum class Side { Left, Right };

// Reports every object below tree as present on one side only, each before its descendants.
void reportSubtree(const ModelTree& tree, Side side, TreeDifference& difference) {
    for (const auto& [type, handle] : tree.children()) {
        for (const auto& [name, node] : vadrel::read(handle)) {
            if (side == Side::Left) {
                difference.onLeftOnly(vadrel::read(node.entry));
            } else {
                difference.onRightOnly(vadrel::read(node.entry));
            }
            reportSubtree(node.subtree, side, difference);
        }
    }
}

void compareGroups(const Group& left, const Group& right, TreeDifference& difference) {
    for (const auto& [name, leftNode] : left) {
        const auto found = right.find(name);
        if (found == right.end()) {
            difference.onLeftOnly(vadrel::read(leftNode.entry));
            reportSubtree(leftNode.subtree, Side::Left, difference);
            continue;
        }
        const ModelEntry& leftEntry = vadrel::read(leftNode.entry);
        const ModelEntry& rightEntry = vadrel::read(found->second.entry);
        if (!(leftEntry == rightEntry)) {
            difference.onDifference(leftEntry, rightEntry);
        }
        // Descends even when the entries are equal, because a difference may lie only further
        // down.
        compareFully(leftNode.subtree, found->second.subtree, difference);
    }
    // Names on both sides were compared above; with left {a, b} and right {b, c}, only c is
    // reported here.
    for (const auto& [name, rightNode] : right) {
        if (left.find(name) == left.end()) {
            difference.onRightOnly(vadrel::read(rightNode.entry));
            reportSubtree(rightNode.subtree, Side::Right, difference);
        }
    }
}

} // namespace

void compareFully(const ModelTree& left, const ModelTree& right, TreeDifference& difference) {
    const Index& leftIndex = left.children();
    const Index& rightIndex = right.children();
    for (const auto& [type, leftGroup] : leftIndex) {
        const auto found = rightIndex.find(type);
        compareGroups(vadrel::read(leftGroup), found == rightIndex.end() ? kNoObjects : vadrel::read(found->second),
                      difference);
    }
    // Shared types are already done; against the empty group, every object here counts as
    // right-only.
    for (const auto& [type, rightGroup] : rightIndex) {
        if (leftIndex.find(type) == leftIndex.end()) {
            compareGroups(kNoObjects, vadrel::read(rightGroup), difference);
        }
    }
}

} // namespace bench
