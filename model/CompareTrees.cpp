#include "model/CompareTrees.h"

#include <array>
#include <cstddef>
#include <memory_resource>
#include <string>
#include <vector>

namespace {

using Group = otree::NameToObject<ModelEntry>;
using GroupHandle = std::shared_ptr<Group>;
using Node = otree::ObjectNode<ModelEntry>;

const Group& noObjects() { return otree::read(GroupHandle()); }

// One step of a comparison: a pair of groups of one type (when leftGroup is
// set) or a pair of objects of one name, either of which may be missing.
struct Step {
    const Group* leftGroup;
    const Group* rightGroup;
    const Node* leftNode;
    const Node* rightNode;
};

// The steps of one pair of trees or groups, [begin, end) in the step list;
// next is the first step not yet taken.
struct Frame {
    std::size_t begin;
    std::size_t next;
    std::size_t end;
};

// Compares depth first with explicit stacks, so that the depth of the model
// costs heap, not call stack. A frame lists its steps in the order of the
// visits (left pass, then what only the right side holds) and takes them one
// by one; a step that reaches lower pushes the frame of that level, which
// runs to its end before the next step of its parent.
class Comparison {
public:
    // The stacks start in a buffer inside the comparison, which holds those
    // of most edits: a shallow comparison allocates nothing for them.
    explicit Comparison(TreeDifference& difference)
        : m_difference(difference), m_arena(m_buffer.data(), m_buffer.size()), m_steps(&m_arena), m_frames(&m_arena) {
        m_steps.reserve(kReservedSteps);
        m_frames.reserve(kReservedSteps);
    }

    void run(const ModelTree& left, const ModelTree& right) {
        pushTrees(left, right);
        while (!m_frames.empty()) {
            Frame& frame = m_frames.back();
            if (frame.next == frame.end) {
                m_steps.resize(frame.begin);
                m_frames.pop_back();
                continue;
            }
            const Step step = m_steps[frame.next++];
            if (step.leftGroup != nullptr) {
                pushGroups(*step.leftGroup, *step.rightGroup);
            } else {
                takeObjects(step.leftNode, step.rightNode);
            }
        }
    }

private:
    void pushFrame(std::size_t begin) {
        if (m_steps.size() != begin) {
            m_frames.push_back({begin, begin, m_steps.size()});
        }
    }

    void pushTrees(const ModelTree& left, const ModelTree& right) {
        const auto& leftIndex = left.children();
        const auto& rightIndex = right.children();
        if (&leftIndex == &rightIndex) {
            return;
        }
        const std::size_t begin = m_steps.size();
        leftIndex.forEachUnshared(rightIndex, [&](const std::string& type, const GroupHandle& leftGroup) {
            const GroupHandle* rightGroup = rightIndex.findValue(type);
            m_steps.push_back({&otree::read(leftGroup),
                               rightGroup == nullptr ? &noObjects() : &otree::read(*rightGroup), nullptr, nullptr});
        });
        rightIndex.forEachUnshared(leftIndex, [&](const std::string& type, const GroupHandle& rightGroup) {
            if (leftIndex.findValue(type) == nullptr) {
                m_steps.push_back({&noObjects(), &otree::read(rightGroup), nullptr, nullptr});
            }
        });
        pushFrame(begin);
    }

    // Each object name is looked up once in the other group. A group object
    // that both sides share is skipped whole, and so is every part of the two
    // groups' tries that both hold: the objects there are the very same nodes
    // (same entry, same subtree), which report nothing.
    void pushGroups(const Group& left, const Group& right) {
        if (&left == &right) {
            return;
        }
        const std::size_t begin = m_steps.size();
        left.forEachUnshared(right, [&](const std::string& name, const Node& leftNode) {
            m_steps.push_back({nullptr, nullptr, &leftNode, right.findValue(name)});
        });
        right.forEachUnshared(left, [&](const std::string& name, const Node& rightNode) {
            if (left.findValue(name) == nullptr) {
                m_steps.push_back({nullptr, nullptr, nullptr, &rightNode});
            }
        });
        pushFrame(begin);
    }

    // Reports the object, then compares what lies below it (an object on one
    // side only is compared with an empty tree: every descendant is reported
    // after it).
    void takeObjects(const Node* left, const Node* right) {
        if (right == nullptr) {
            m_difference.onLeftOnly(otree::read(left->entry));
            pushTrees(left->subtree, m_noTree);
        } else if (left == nullptr) {
            m_difference.onRightOnly(otree::read(right->entry));
            pushTrees(m_noTree, right->subtree);
        } else {
            const ModelEntry& leftEntry = otree::read(left->entry);
            const ModelEntry& rightEntry = otree::read(right->entry);
            if (&leftEntry != &rightEntry && !(leftEntry == rightEntry)) {
                m_difference.onDifference(leftEntry, rightEntry);
            }
            pushTrees(left->subtree, right->subtree);
        }
    }

    static constexpr std::size_t kReservedSteps = 64;

    TreeDifference& m_difference;
    const ModelTree m_noTree;
    std::array<std::byte, kReservedSteps*(sizeof(Step) + sizeof(Frame))> m_buffer;
    std::pmr::monotonic_buffer_resource m_arena;
    std::pmr::vector<Step> m_steps;
    std::pmr::vector<Frame> m_frames;
};

} // namespace

void compareTrees(const ModelTree& left, const ModelTree& right, TreeDifference& difference) {
    Comparison(difference).run(left, right);
}
