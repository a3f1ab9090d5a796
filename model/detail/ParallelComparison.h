#pragma once

#include "../ModelTree.h"
#include "../TreeDifference.h"

#include <cstddef>
#include <functional>

namespace vadrel::detail {

/// When compareTreesInParallel makes tasks. The defaults suit a pass; the
/// tests choose small ones, so that small trees take every road of it.
struct ParallelComparisonLimits {
    /// The items (pairs of unshared subtrees, parts of a large group's walk)
    /// to gather per thread of the arena before tasks are made; a frontier
    /// that never gets that wide is compared on the calling thread alone.
    std::size_t itemsPerThread = 8;
    /// The walk of a pair of groups that has yielded this many objects on
    /// the calling thread leaves the rest to parts, trie branch by trie
    /// branch, for tasks (0: never).
    std::size_t splitGroupAfter = 128;
    /// An arena of one thread compares exactly as compareTrees does (false:
    /// as on several threads, every task then running on the calling thread).
    bool sequentialOnOneThread = true;
};

/// Records into difference exactly what compareTrees(left, right, difference)
/// records: the same records in the same order (kinds, entries, type ids),
/// the same types, changed names and their ids, the same held trees, so the
/// same reports; the work spread over tasks of the calling thread's oneTBB
/// arena. The caller chooses the arena and isolates the call
/// (task_arena::execute, this_task_arena::isolate); no arena or thread is
/// made here.
///
/// How: the calling thread walks the unshared part of the two trees from the
/// roots level by level, as compareTrees walks it, into a frontier in report
/// order: the reports made on the way, and the items still to compare, each
/// a pair of unshared indexes below one object or a part of the walk of a
/// pair of groups that yields many objects (one place of their tries in one
/// pass, TrieDifferencePart), which the next level splits one trie level
/// further.
/// A report that no item comes before goes into difference at once. Once the
/// frontier holds itemsPerThread items per thread of the arena, its pieces
/// are compared in tasks, consecutive runs of them each by the sequential
/// walk into a difference of its own, and those are appended to difference
/// in order (TreeDifference::recordAll). A frontier that never gets that wide
/// (the usual edit, with one unshared object per level, or any small
/// change) makes no task and costs what compareTrees costs, give or take a
/// few words per level. A part of the second pass of a large group (the
/// keys only right holds) waits for the first pass to be counted and is
/// left out when right holds no key of its own, as compareTrees leaves it out.
///
/// onTask, when given, is called at the start of every task, on its thread.
///
/// Errors: an exception in a task (std::bad_alloc, or one that onTask throws)
/// cancels the tasks not yet started and comes out of this call, on the
/// calling thread, once the running ones have ended; so does one on the
/// calling thread. Nothing leaks, and difference stays valid: it holds both
/// trees and a prefix of the records that compareTrees would make (its
/// types and changed names may hold a few more names).
///
/// Threads: the trees are only read, and may be read by other threads
/// meanwhile; every task records into a difference of its own, and
/// difference is written by the calling thread only.
void compareTreesInParallel(const ModelTree& left, const ModelTree& right, TreeDifference& difference,
                            const std::function<void()>* onTask = nullptr);

/// Does what the compareTreesInParallel above does, making tasks as limits say.
void compareTreesInParallel(const ModelTree& left, const ModelTree& right, TreeDifference& difference,
                            const std::function<void()>* onTask, const ParallelComparisonLimits& limits);

} // namespace vadrel::detail
