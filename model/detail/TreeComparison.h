#pragma once

#include "../ModelTree.h"
#include "../TreeDifference.h"
#include "ComparisonSteps.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace otree::detail {

/// The walk of compareTrees. After each report it calls
/// noteType(group key, reported entry) (for a difference, the right entry).
///
/// Compares depth first with an explicit stack, so that the depth of the model
/// costs heap, not call stack. The steps of one pair of indexes are pushed in
/// the order of the visits (per type of the left pass, then per type only the
/// right side holds: the group's left pass, then its objects only on the right)
/// and then turned over; a step reports its object and pushes the steps below
/// it on top, so that they all come off before the step's next sibling.
template <class NoteType>
class TreeComparison {
    using Index = TypeToName<ModelEntry>;
    using Group = NameToObject<ModelEntry>;
    using GroupHandle = std::shared_ptr<Group>;
    using Node = ObjectNode<ModelEntry>;

public:
    /// Reports to difference; noteType sees every report after it is made.
    TreeComparison(TreeDifference& difference, NoteType noteType)
        : m_difference(difference), m_noteType(std::move(noteType)) {}

    /// Reports every difference between left and right, which the difference
    /// holds from the start: the reports point into them.
    void run(const ModelTree& left, const ModelTree& right) {
        m_difference.holdTree(left);
        m_difference.holdTree(right);
        pushIndexes(left.children(), right.children());
        while (!m_steps.empty()) {
            take(m_steps.pop());
        }
    }

private:
    static const Index& noTypes() { return read(std::shared_ptr<Index>()); }
    static const Group& noObjects() { return read(GroupHandle()); }

    // Each type name is looked up once in the other index. An index object
    // that both sides share is skipped whole, and so is every part of the two
    // indexes' tries that both hold.
    void pushIndexes(const Index& left, const Index& right) {
        if (&left == &right) {
            return;
        }
        const std::size_t begin = m_steps.size();
        left.forEachUnshared(right, [&](const std::string& type, const GroupHandle& leftGroup) {
            const GroupHandle* rightGroup = right.findValue(type);
            pushGroups(type, read(leftGroup), rightGroup == nullptr ? noObjects() : read(*rightGroup));
        });
        right.forEachUnshared(left, [&](const std::string& type, const GroupHandle& rightGroup) {
            if (left.findValue(type) == nullptr) {
                pushGroups(type, noObjects(), read(rightGroup));
            }
        });
        m_steps.reverseFrom(begin);
    }

    // Each object name is looked up once in the other group. A group object
    // that both sides share is skipped whole, and so is every part of the two
    // groups' tries that both hold: the objects there are the very same nodes
    // (same entry, same subtree), which report nothing.
    void pushGroups(const std::string& type, const Group& left, const Group& right) {
        if (&left == &right) {
            return;
        }
        left.forEachUnshared(right, [&](const std::string& name, const Node& leftNode) {
            m_steps.push({&leftNode, right.findValue(name), &type});
        });
        right.forEachUnshared(left, [&](const std::string& name, const Node& rightNode) {
            if (left.findValue(name) == nullptr) {
                m_steps.push({nullptr, &rightNode, &type});
            }
        });
    }

    // Reports the object, then pushes what lies below it (an object on one
    // side only is compared with an empty tree: every descendant is reported
    // after it). A leaf pushes nothing: both sides read the same empty index.
    void take(const ComparisonStep<ModelEntry>& step) {
        if (step.right == nullptr) {
            const ModelEntry& entry = read(step.left->entry);
            m_difference.recordLeftOnly(entry);
            m_noteType(*step.type, entry);
            pushIndexes(step.left->subtree.children(), noTypes());
        } else if (step.left == nullptr) {
            const ModelEntry& entry = read(step.right->entry);
            m_difference.recordRightOnly(entry);
            m_noteType(*step.type, entry);
            pushIndexes(noTypes(), step.right->subtree.children());
        } else {
            const ModelEntry& leftEntry = read(step.left->entry);
            const ModelEntry& rightEntry = read(step.right->entry);
            if (&leftEntry != &rightEntry && !(leftEntry == rightEntry)) {
                m_difference.recordDifference(leftEntry, rightEntry);
                m_noteType(*step.type, rightEntry);
            }
            pushIndexes(step.left->subtree.children(), step.right->subtree.children());
        }
    }

    TreeDifference& m_difference;
    NoteType m_noteType;
    ComparisonSteps<ModelEntry> m_steps;
};

} // namespace otree::detail
