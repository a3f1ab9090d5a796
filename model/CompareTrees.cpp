#include "model/CompareTrees.h"

#include <memory>
#include <string>

namespace {

using Group = otree::NameToObject<ModelEntry>;
using GroupHandle = std::shared_ptr<Group>;
using Node = otree::ObjectNode<ModelEntry>;

void compareNameIndexes(const GroupHandle& left, const GroupHandle& right, TreeDifference& difference);

// Reports every object of a subtree that exists on one side only, each
// before its descendants: the subtree is compared with an empty tree.
void reportSubtreeOnLeftOnly(const ModelTree& subtree, TreeDifference& difference) {
    const ModelTree placeholder;
    compareTrees(subtree, placeholder, difference);
}

void reportSubtreeOnRightOnly(const ModelTree& subtree, TreeDifference& difference) {
    const ModelTree placeholder;
    compareTrees(placeholder, subtree, difference);
}

void compareNodes(const Node& left, const Node& right, TreeDifference& difference) {
    const ModelEntry& leftEntry = otree::read(left.entry);
    const ModelEntry& rightEntry = otree::read(right.entry);
    if (&leftEntry != &rightEntry && !(leftEntry == rightEntry)) {
        difference.onDifference(leftEntry, rightEntry);
    }
    compareTrees(left.subtree, right.subtree, difference);
}

// Each object name is looked up once in the other group. A group object
// that both sides share is skipped whole, and so is every part of the two
// groups' tries that both hold: the objects there are the very same nodes
// (same entry, same subtree), which report nothing.
void compareNameIndexes(const GroupHandle& left, const GroupHandle& right, TreeDifference& difference) {
    const Group& leftGroup = otree::read(left);
    const Group& rightGroup = otree::read(right);
    if (&leftGroup == &rightGroup) {
        return;
    }
    leftGroup.forEachUnshared(rightGroup, [&](const std::string& name, const Node& leftNode) {
        const Node* rightNode = rightGroup.findValue(name);
        if (rightNode == nullptr) {
            difference.onLeftOnly(otree::read(leftNode.entry));
            reportSubtreeOnLeftOnly(leftNode.subtree, difference);
        } else {
            compareNodes(leftNode, *rightNode, difference);
        }
    });
    rightGroup.forEachUnshared(leftGroup, [&](const std::string& name, const Node& rightNode) {
        if (leftGroup.findValue(name) == nullptr) {
            difference.onRightOnly(otree::read(rightNode.entry));
            reportSubtreeOnRightOnly(rightNode.subtree, difference);
        }
    });
}

} // namespace

void compareTrees(const ModelTree& left, const ModelTree& right, TreeDifference& difference) {
    const auto& leftIndex = left.children();
    const auto& rightIndex = right.children();
    if (&leftIndex == &rightIndex) {
        return;
    }
    leftIndex.forEachUnshared(rightIndex, [&](const std::string& type, const GroupHandle& leftGroup) {
        const GroupHandle* rightGroup = rightIndex.findValue(type);
        if (rightGroup == nullptr) {
            const GroupHandle placeholder;
            compareNameIndexes(leftGroup, placeholder, difference);
        } else {
            compareNameIndexes(leftGroup, *rightGroup, difference);
        }
    });
    rightIndex.forEachUnshared(leftIndex, [&](const std::string& type, const GroupHandle& rightGroup) {
        if (leftIndex.findValue(type) == nullptr) {
            const GroupHandle placeholder;
            compareNameIndexes(placeholder, rightGroup, difference);
        }
    });
}
