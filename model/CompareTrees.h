#pragma once

#include "Export.h"
#include "ModelTree.h"
#include "TreeDifference.h"

/// Reports to difference every object only in left (onLeftOnly), only in right
/// (onRightOnly), or in both with different parameters (onDifference), depth
/// first, each object before its descendants. Below one parent, the types of
/// left come first (in the iteration order of left's index), then those only
/// right holds (in right's order); within one type, the objects of left come
/// first (in left's order), then those only right holds (in right's order).
/// Index, group and entry objects that both trees share are skipped without
/// looking into them, and so is every part of two indexes or groups that both
/// hold: they are walked side by side, so the cost follows what the two trees
/// do not share. The walk keeps its own stack, bounded by the depth of the
/// model, in a block that the thread keeps for its next comparison: once the
/// thread has compared as deep a model, only the difference allocates, for
/// what it holds and records. A failed allocation throws std::bad_alloc and leaves the reports
/// made so far. The difference holds both trees from then on, so its reports
/// stay valid after the caller's trees are gone. The reports go through the
/// difference's recording interface (holdTree, recordLeftOnly, recordRightOnly,
/// recordDifference), which records the entries of the held trees in place:
/// they are exactly the reports that onLeftOnly, onRightOnly and onDifference
/// would receive, in the same order.
VADREL_CALLBACK_API void compareTrees(const ModelTree& left, const ModelTree& right, TreeDifference& difference);
