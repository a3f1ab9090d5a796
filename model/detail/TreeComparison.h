#pragma once

#include "../ModelTree.h"
#include "../TreeDifference.h"
#include "ComparisonSteps.h"
#include "TrieDifference.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace vadrel::detail {

/// One model level of a comparison under way: the walk of its two indexes
/// and, while inGroup, that of the two groups of the type it has reached. One
/// type for every comparison, so that they all share the blocks a thread keeps.
struct ComparisonLevel {
    /// Starts the walk of left and right, its frames on top of frames; no group walk is under way yet.
    template <class Frames>
    ComparisonLevel(const otree::TypeToName<ModelEntry>& left, const otree::TypeToName<ModelEntry>& right,
                    Frames& frames)
        : types(left.difference(right, frames)),
          objects(vadrel::read(std::shared_ptr<otree::NameToObject<ModelEntry>>())
                      .difference(vadrel::read(std::shared_ptr<otree::NameToObject<ModelEntry>>()), frames)) {}

    otree::TypeToName<ModelEntry>::Difference types;
    otree::NameToObject<ModelEntry>::Difference objects;
    bool inGroup = false;
};

/// The walk of compareTrees, which records into the difference through its
/// recording interface: the reports are those onLeftOnly, onRightOnly and
/// onDifference would receive, without copies of the entries.
///
/// Depth first, each object before the objects below it. Below one parent,
/// the type groups of the left index come first, in its iteration order, then
/// the types only the right index holds, in its order; within one group, the
/// objects of the left group come first, in its order, then those only the
/// right group holds, in its order. Index, group and entry objects that both
/// sides share are skipped (the objects below a shared entry are still
/// compared), and so is every part of two tries that both hold: each pair of
/// indexes or groups is walked side by side (TrieDifference.h), which reads
/// each trie node the two sides do not share once per pass and looks no key up.
///
/// The state is a ComparisonLevel per model level whose walk is under way
/// (a level whose walks are over once it yields its last object gives its
/// frame up before that object's subtree is compared, so a chain costs one
/// frame however deep) and the trie frames of those walks on one stack. Both
/// stacks start in place and then use a block that the thread keeps, so the
/// depth of the model costs neither call stack nor, once the thread has
/// compared as deep a model, an allocation.
class TreeComparison {
    using Index = otree::TypeToName<ModelEntry>;
    using Group = otree::NameToObject<ModelEntry>;
    using Node = otree::ObjectNode<ModelEntry>;
    using IndexWalk = Index::Difference;
    using GroupWalk = Group::Difference;
    using Level = ComparisonLevel;
    using Frames = ComparisonStack<TrieWalkFrame, 32>;
    using Levels = ComparisonStack<Level, 8>;

public:
    /// Reports to difference.
    explicit TreeComparison(TreeDifference& difference) : m_difference(difference) {}

    /// Reports every difference between left and right, which the difference
    /// holds from the start: the reports point into them.
    void run(const ModelTree& left, const ModelTree& right) {
        m_difference.holdTree(left);
        m_difference.holdTree(right);
        runIndexes(left.children(), right.children());
    }

    /// Reports every difference between the objects below two indexes, as
    /// run does below the roots. Requires: the difference holds (holdTree)
    /// the trees that the indexes lie in.
    void runIndexes(const Index& left, const Index& right) {
        enterIndexes(left, right);
        finish();
    }

    /// Reports the object of one name (left or right null when one side
    /// lacks it) and every difference below it, as run does when its walk
    /// meets the object. Requires: as for runIndexes.
    void runObject(const Node* left, const Node* right) {
        compareObjects(left, right);
        finish();
    }

private:
    void finish() {
        while (!m_levels.empty()) {
            advance();
        }
    }

    static const Index& emptyIndex() { return vadrel::read(std::shared_ptr<Index>()); }
    static const Group& emptyGroup() { return vadrel::read(std::shared_ptr<Group>()); }

    // Takes the next object of the level on top, or moves it to its next
    // type, or ends it. A level whose walks are over once its object is taken
    // ends before that object is compared.
    void advance() {
        Level& level = m_levels.back();
        GroupWalk::Step object{};
        if (level.inGroup && level.objects.next(m_frames, object)) {
            level.inGroup = !level.objects.finished(m_frames);
            if (!level.inGroup && level.types.finished(m_frames)) {
                m_levels.pop_back();
            }
            compareObjects(object.left == nullptr ? nullptr : &object.left->second,
                           object.right == nullptr ? nullptr : &object.right->second);
            return;
        }
        level.inGroup = false;
        if (!enterNextGroup(level)) {
            m_levels.pop_back();
        }
    }

    // Starts the walk of the next pair of groups that are not one object;
    // returns false when the level has none left.
    bool enterNextGroup(Level& level) {
        IndexWalk::Step type{};
        while (level.types.next(m_frames, type)) {
            const Group& left = type.left == nullptr ? emptyGroup() : vadrel::read(type.left->second);
            const Group& right = type.right == nullptr ? emptyGroup() : vadrel::read(type.right->second);
            if (&left != &right) {
                level.objects = left.difference(right, m_frames);
                level.inGroup = true;
                return true;
            }
        }
        return false;
    }

    void enterIndexes(const Index& left, const Index& right) {
        if (&left == &right) {
            return;
        }
        m_levels.emplace_back(left, right, m_frames);
    }

    // Reports the object of one name (an object on one side only is compared
    // with an empty tree: every descendant is reported after it), then enters
    // the indexes below it.
    void compareObjects(const Node* left, const Node* right) {
        if (right == nullptr) {
            m_difference.recordLeftOnly(vadrel::read(left->entry));
            enterIndexes(left->subtree.children(), emptyIndex());
        } else if (left == nullptr) {
            m_difference.recordRightOnly(vadrel::read(right->entry));
            enterIndexes(emptyIndex(), right->subtree.children());
        } else {
            const ModelEntry& leftEntry = vadrel::read(left->entry);
            const ModelEntry& rightEntry = vadrel::read(right->entry);
            if (&leftEntry != &rightEntry && !(leftEntry == rightEntry)) {
                m_difference.recordDifference(leftEntry, rightEntry);
            }
            enterIndexes(left->subtree.children(), right->subtree.children());
        }
    }

    TreeDifference& m_difference;
    Frames m_frames;
    Levels m_levels;
};

} // namespace vadrel::detail
