#include "model/detail/ParallelComparison.h"

#include "model/detail/ComparisonSteps.h"
#include "model/detail/TreeComparison.h"
#include "model/detail/TrieDifference.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vadrel::detail {
namespace {

using Index = otree::TypeToName<ModelEntry>;
using Group = otree::NameToObject<ModelEntry>;
using Node = otree::ObjectNode<ModelEntry>;
using GroupWalk = Group::Difference;
using Frames = ComparisonStack<TrieWalkFrame, 32>;
using Kind = TreeDifference::Kind;

const Index& emptyIndex() { return vadrel::read(std::shared_ptr<Index>()); }
const Group& emptyGroup() { return vadrel::read(std::shared_ptr<Group>()); }

const Node* nodeOf(const GroupWalk::Entry* entry) { return entry == nullptr ? nullptr : &entry->second; }

// A report made while the frontier grows, held until the items before it are compared.
struct HeldReport {
    Kind kind;
    const ModelEntry* left;
    const ModelEntry* right;
};

void record(TreeDifference& difference, const HeldReport& report) {
    switch (report.kind) {
    case Kind::LeftOnly:
        difference.recordLeftOnly(*report.left);
        return;
    case Kind::RightOnly:
        difference.recordRightOnly(*report.right);
        return;
    case Kind::Difference:
        difference.recordDifference(*report.left, *report.right);
        return;
    }
}

enum class PieceKind : std::uint8_t { Reports, Indexes, LeftPart, RightPart };

// One piece of the frontier, in report order: a run of held reports, the
// two unshared indexes below one object, or a part of the walk of a split
// pair of groups (of its first pass, LeftPart, or of its second).
struct Piece {
    PieceKind kind;
    std::uint8_t shift;  // a part: the hash shift of its place
    std::uint32_t group; // a part: its pair of groups, in Frontier::m_groups
    const void* left;    // indexes: left's; a part: the walked trie's node
    const void* right;   // indexes: right's; a part: the other trie's node at its place
    std::size_t first;   // reports: the first, in Frontier::m_reports
    std::size_t last;    // reports: one past the last

    bool isItem() const { return kind != PieceKind::Reports; }
    const Index& leftIndex() const { return *static_cast<const Index*>(left); }
    const Index& rightIndex() const { return *static_cast<const Index*>(right); }
    TrieDifferencePart part() const { return {left, right, shift, kind == PieceKind::RightPart}; }
};

Piece indexesPiece(const Index& left, const Index& right) { return {PieceKind::Indexes, 0, 0, &left, &right, 0, 0}; }

Piece partPiece(const TrieDifferencePart& part, std::uint32_t group) {
    return {
        part.rightPass ? PieceKind::RightPart : PieceKind::LeftPart, part.shift, group, part.mine, part.theirs, 0, 0};
}

using Pieces = ComparisonStack<Piece, 16>;

// A pair of groups whose walk was split into parts: its sizes, the keys only
// left holds that the frontier has counted, its parts of the first pass
// still to walk, and whether the walk was split in its second pass (so
// right holds keys of its own).
struct SplitGroup {
    std::size_t leftSize;
    std::size_t rightSize;
    std::size_t leftOnly;
    std::size_t pendingLeftParts;
    bool rightHoldsOwnKeys;
};

// The walk of the unshared part of two trees, level by level, on the
// calling thread, as the road to tasks: each level replaces every item of
// the one before by what the sequential walk would meet there, in its
// order (the object's report, then the item of its subtree), so the pieces
// stay in report order. A report that no piece comes before is recorded at
// once; reports after an item are held, and a run of them costs one piece
// per level, whatever its length. One level costs what the sequential walk
// costs for the same objects, plus a piece per item; a chain of single
// items (the usual edit) never leaves the stacks in place. A group's walk
// that has yielded splitGroupAfter objects leaves the rest to parts (items
// too), which each level splits one trie level further or walks.
class Frontier {
public:
    Frontier(TreeDifference& difference, std::size_t wantedItems, std::size_t splitGroupAfter)
        : m_difference(difference), m_wantedItems(std::max<std::size_t>(wantedItems, 1)),
          m_splitGroupAfter(splitGroupAfter) {}

    // Grows the frontier from the two indexes until it holds the wanted
    // items or none is left; returns whether it holds items to compare
    // (else everything is recorded).
    bool grow(const Index& left, const Index& right) {
        if (&left == &right) {
            return false;
        }
        m_current->emplace_back(indexesPiece(left, right));
        while (!m_current->empty()) {
            m_next->truncate(0);
            m_items = 0;
            for (std::size_t i = 0; i < m_current->size(); ++i) {
                expand((*m_current)[i]);
            }
            std::swap(m_current, m_next);
            if (m_items >= m_wantedItems) {
                return true;
            }
        }
        return false;
    }

    const Pieces& pieces() const { return *m_current; }
    std::size_t items() const { return m_items; }
    const std::vector<HeldReport>& reports() const { return m_reports; }
    std::size_t groupCount() const { return m_groups.size(); }

    // Answers whether every part of group's first pass has been walked here.
    bool counted(std::uint32_t group) const { return m_groups[group].pendingLeftParts == 0; }

    // Answers whether group's right holds no key of its own, given the keys
    // only left holds that were counted elsewhere (in tasks).
    bool noRightOnly(std::uint32_t group, std::size_t leftOnlyElsewhere) const {
        const SplitGroup& split = m_groups[group];
        return !split.rightHoldsOwnKeys && split.rightSize + split.leftOnly + leftOnlyElsewhere == split.leftSize;
    }

private:
    void expand(const Piece& piece) {
        switch (piece.kind) {
        case PieceKind::Reports:
            addReports(piece);
            return;
        case PieceKind::Indexes:
            expandIndexes(piece.leftIndex(), piece.rightIndex());
            return;
        case PieceKind::LeftPart:
        case PieceKind::RightPart:
            expandPart(piece);
            return;
        }
    }

    // As the sequential walk: every type in the walk's order, its pair of
    // groups skipped when both are one object.
    void expandIndexes(const Index& left, const Index& right) {
        Index::Difference types = left.difference(right, m_frames);
        Index::Difference::Step type{};
        while (types.next(m_frames, type)) {
            const Group& leftGroup = type.left == nullptr ? emptyGroup() : vadrel::read(type.left->second);
            const Group& rightGroup = type.right == nullptr ? emptyGroup() : vadrel::read(type.right->second);
            if (&leftGroup != &rightGroup) {
                walkGroup(leftGroup, rightGroup);
            }
        }
    }

    void walkGroup(const Group& left, const Group& right) {
        GroupWalk objects = left.difference(right, m_frames);
        GroupWalk::Step object{};
        std::size_t yielded = 0;
        while (objects.next(m_frames, object)) {
            addObject(nodeOf(object.left), nodeOf(object.right));
            if (++yielded >= m_splitGroupAfter && m_splitGroupAfter != 0 && objects.splittable(m_frames) &&
                !objects.finished(m_frames)) {
                splitGroup(left, right, objects);
                return;
            }
        }
    }

    // The rest of the group's walk becomes parts, in its order.
    void splitGroup(const Group& left, const Group& right, GroupWalk& objects) {
        const auto group = static_cast<std::uint32_t>(m_groups.size());
        m_groups.emplace_back(left.size(), right.size(), objects.leftOnlySoFar(), std::size_t{0},
                              objects.inRightPass());
        objects.splitRest(m_frames, [&](const TrieDifferencePart& part) { addPart(part, group); });
    }

    // A part at a branch becomes its parts one trie level down; one at a
    // leaf or collision node is walked here. A part of the second pass
    // waits while parts of its group's first pass are still to walk, and is
    // left out once they show that right holds no key of its own.
    void expandPart(const Piece& piece) {
        const TrieDifferencePart part = piece.part();
        if (part.rightPass && !counted(piece.group)) {
            addItem(piece);
            return;
        }
        if (part.rightPass && noRightOnly(piece.group, 0)) {
            return;
        }
        if (!part.rightPass) {
            --m_groups[piece.group].pendingLeftParts;
        }
        if (GroupWalk::splitPart(part, [&](const TrieDifferencePart& below) { addPart(below, piece.group); })) {
            return;
        }
        const GroupWalk::PartWalk walk(part, m_frames);
        GroupWalk::Step object{};
        while (walk.next(m_frames, object)) {
            if (object.right == nullptr) {
                ++m_groups[piece.group].leftOnly;
            }
            addObject(nodeOf(object.left), nodeOf(object.right));
        }
    }

    // What TreeComparison::compareObjects reports and enters, as pieces.
    void addObject(const Node* left, const Node* right) {
        if (right == nullptr) {
            addReport({Kind::LeftOnly, &vadrel::read(left->entry), nullptr});
            addIndexes(left->subtree.children(), emptyIndex());
            return;
        }
        if (left == nullptr) {
            addReport({Kind::RightOnly, nullptr, &vadrel::read(right->entry)});
            addIndexes(emptyIndex(), right->subtree.children());
            return;
        }
        const ModelEntry& leftEntry = vadrel::read(left->entry);
        const ModelEntry& rightEntry = vadrel::read(right->entry);
        if (&leftEntry != &rightEntry && !(leftEntry == rightEntry)) {
            addReport({Kind::Difference, &leftEntry, &rightEntry});
        }
        addIndexes(left->subtree.children(), right->subtree.children());
    }

    void addIndexes(const Index& left, const Index& right) {
        if (&left != &right) {
            addItem(indexesPiece(left, right));
        }
    }

    void addPart(const TrieDifferencePart& part, std::uint32_t group) {
        if (!part.rightPass) {
            ++m_groups[group].pendingLeftParts;
        } else if (counted(group) && noRightOnly(group, 0)) {
            return;
        }
        addItem(partPiece(part, group));
    }

    void addItem(const Piece& piece) {
        m_next->emplace_back(piece);
        ++m_items;
    }

    void addReport(const HeldReport& report) {
        if (m_next->empty()) {
            record(m_difference, report);
            return;
        }
        const std::size_t at = m_reports.size();
        m_reports.push_back(report);
        Piece& last = m_next->back();
        if (last.kind == PieceKind::Reports && last.last == at) {
            last.last = at + 1;
            return;
        }
        m_next->emplace_back(Piece{PieceKind::Reports, 0, 0, nullptr, nullptr, at, at + 1});
    }

    void addReports(const Piece& run) {
        if (m_next->empty()) {
            for (std::size_t k = run.first; k < run.last; ++k) {
                record(m_difference, m_reports[k]);
            }
            return;
        }
        Piece& last = m_next->back();
        if (last.kind == PieceKind::Reports && last.last == run.first) {
            last.last = run.last;
            return;
        }
        m_next->emplace_back(run);
    }

    TreeDifference& m_difference;
    const std::size_t m_wantedItems;
    const std::size_t m_splitGroupAfter;
    Frames m_frames;
    std::array<Pieces, 2> m_levels;
    Pieces* m_current = &m_levels[0];
    Pieces* m_next = &m_levels[1];
    std::size_t m_items = 0; // in the level under construction, then in the last one
    std::vector<HeldReport> m_reports;
    ComparisonStack<SplitGroup, 4> m_groups;
};

// A run of consecutive pieces of the frontier that one task compares into a
// difference of its own. A part of a second pass whose group's first pass
// is still to count in tasks is a chunk alone, deferred to a second round.
struct Chunk {
    std::size_t first;
    std::size_t last;
    bool deferred;
};

// A part of a deferred chunk, compared in the second round.
struct LatePart {
    std::size_t chunk;
    std::uint32_t group;
    TrieDifferencePart part;
};

// The frontier's pieces compared in tasks, then appended in order: the
// chunks first, then the parts of the second passes that wait for their
// group's first pass (only those whose right holds keys of its own, each
// split one trie level down).
class FrontierTasks {
public:
    FrontierTasks(const Frontier& frontier, const ModelTree& left, const ModelTree& right,
                  const std::function<void()>* onTask, std::size_t wantedChunks)
        : m_frontier(frontier), m_left(left), m_right(right), m_onTask(onTask != nullptr && *onTask ? onTask : nullptr),
          m_leftOnly(std::make_unique<std::atomic<std::size_t>[]>(frontier.groupCount())) {
        cut(std::max<std::size_t>(frontier.items() / std::max<std::size_t>(wantedChunks, 1), 1));
    }

    // Compares the chunks in tasks, then the late parts in tasks, then
    // appends every part to difference in report order. The appending is
    // O(records) on the calling thread.
    void run(TreeDifference& difference) {
        std::vector<std::size_t> ready;
        for (std::size_t c = 0; c < m_chunks.size(); ++c) {
            if (!m_chunks[c].deferred) {
                ready.push_back(c);
            }
        }
        m_parts.resize(m_chunks.size());
        inTasks(ready.size(), [&](std::size_t k) { compareChunk(m_chunks[ready[k]], m_parts[ready[k]]); });
        planLateParts();
        m_lateParts.resize(m_late.size());
        inTasks(m_late.size(), [&](std::size_t k) { compareLatePart(m_late[k], m_lateParts[k]); });
        reserveAll(difference);
        std::size_t late = 0;
        for (std::size_t c = 0; c < m_chunks.size(); ++c) {
            difference.recordAll(m_parts[c]);
            for (; late < m_late.size() && m_late[late].chunk == c; ++late) {
                difference.recordAll(m_lateParts[late]);
            }
        }
    }

private:
    // Makes room in difference for the records of every part at once.
    void reserveAll(TreeDifference& difference) const {
        std::size_t records = 0;
        std::size_t changedNames = 0;
        for (const std::vector<TreeDifference>* parts : {&m_parts, &m_lateParts}) {
            for (const TreeDifference& part : *parts) {
                const auto record = part.record();
                records += record->size();
                changedNames += record->changedNameIdCount();
            }
        }
        if (records != 0) {
            difference.reserve(records, changedNames);
        }
    }

    // About perChunk items to a chunk, each deferred part alone.
    void cut(std::size_t perChunk) {
        const Pieces& pieces = m_frontier.pieces();
        std::size_t first = 0;
        std::size_t items = 0;
        const auto close = [&](std::size_t last) {
            if (first < last) {
                m_chunks.push_back({first, last, false});
            }
            first = last;
            items = 0;
        };
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Piece& piece = pieces[i];
            if (piece.kind == PieceKind::RightPart && !m_frontier.counted(piece.group)) {
                close(i);
                m_chunks.push_back({i, i + 1, true});
                first = i + 1;
                continue;
            }
            if (piece.isItem() && ++items >= perChunk) {
                close(i + 1);
            }
        }
        close(pieces.size());
    }

    // The deferred parts whose group's right holds keys of its own, once
    // the first passes are counted, each as its parts one level down.
    void planLateParts() {
        for (std::size_t c = 0; c < m_chunks.size(); ++c) {
            if (!m_chunks[c].deferred) {
                continue;
            }
            const Piece& piece = m_frontier.pieces()[m_chunks[c].first];
            if (m_frontier.noRightOnly(piece.group, m_leftOnly[piece.group].load(std::memory_order_relaxed))) {
                continue;
            }
            const auto late = [&](const TrieDifferencePart& part) { m_late.push_back({c, piece.group, part}); };
            if (!GroupWalk::splitPart(piece.part(), late)) {
                late(piece.part());
            }
        }
    }

    // Calls compare(k) for k below count in tasks, onTask first in each.
    template <class Compare>
    void inTasks(std::size_t count, const Compare& compare) {
        if (count == 0) {
            return;
        }
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                if (m_onTask != nullptr) {
                    (*m_onTask)();
                }
                for (std::size_t k = range.begin(); k != range.end(); ++k) {
                    compare(k);
                }
            },
            tbb::simple_partitioner());
    }

    // The sequential walk of the chunk's pieces into part, which holds both
    // trees as the whole difference does.
    void compareChunk(const Chunk& chunk, TreeDifference& part) {
        part.holdTree(m_left);
        part.holdTree(m_right);
        TreeComparison comparison(part);
        const Pieces& pieces = m_frontier.pieces();
        for (std::size_t i = chunk.first; i < chunk.last; ++i) {
            const Piece& piece = pieces[i];
            switch (piece.kind) {
            case PieceKind::Reports:
                for (std::size_t k = piece.first; k < piece.last; ++k) {
                    record(part, m_frontier.reports()[k]);
                }
                break;
            case PieceKind::Indexes:
                comparison.runIndexes(piece.leftIndex(), piece.rightIndex());
                break;
            case PieceKind::LeftPart:
            case PieceKind::RightPart:
                comparePart(piece.part(), piece.group, comparison);
                break;
            }
        }
    }

    void compareLatePart(const LatePart& late, TreeDifference& part) {
        part.holdTree(m_left);
        part.holdTree(m_right);
        TreeComparison comparison(part);
        comparePart(late.part, late.group, comparison);
    }

    // Every object of the part and what lies below it; a part of a first
    // pass counts the keys only left holds there.
    void comparePart(const TrieDifferencePart& part, std::uint32_t group, TreeComparison& comparison) {
        TrieWalkFrames frames;
        const GroupWalk::PartWalk walk(part, frames);
        GroupWalk::Step object{};
        std::size_t leftOnly = 0;
        while (walk.next(frames, object)) {
            leftOnly += object.right == nullptr ? 1 : 0;
            comparison.runObject(nodeOf(object.left), nodeOf(object.right));
        }
        if (leftOnly != 0) {
            m_leftOnly[group].fetch_add(leftOnly, std::memory_order_relaxed);
        }
    }

    const Frontier& m_frontier;
    const ModelTree& m_left;
    const ModelTree& m_right;
    const std::function<void()>* m_onTask;
    std::unique_ptr<std::atomic<std::size_t>[]> m_leftOnly; // by group: counted in tasks
    std::vector<Chunk> m_chunks;
    std::vector<TreeDifference> m_parts; // by chunk
    std::vector<LatePart> m_late;
    std::vector<TreeDifference> m_lateParts; // by late part
};

} // namespace

void compareTreesInParallel(const ModelTree& left, const ModelTree& right, TreeDifference& difference,
                            const std::function<void()>* onTask) {
    compareTreesInParallel(left, right, difference, onTask, ParallelComparisonLimits{});
}

void compareTreesInParallel(const ModelTree& left, const ModelTree& right, TreeDifference& difference,
                            const std::function<void()>* onTask, const ParallelComparisonLimits& limits) {
    const auto threads = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    if (threads == 1 && limits.sequentialOnOneThread) {
        TreeComparison(difference).run(left, right);
        return;
    }
    difference.holdTree(left);
    difference.holdTree(right);
    const std::size_t wanted = limits.itemsPerThread * threads;
    Frontier frontier(difference, wanted, limits.splitGroupAfter);
    if (!frontier.grow(left.children(), right.children())) {
        return;
    }
    FrontierTasks(frontier, left, right, onTask, wanted).run(difference);
}

} // namespace vadrel::detail
