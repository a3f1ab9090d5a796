#pragma once

#include "Export.h"
#include "ModelTree.h"
#include "TreeDifference.h"

/// Reports to difference every object only in left (onLeftOnly), only in right
/// (onRightOnly), or in both with different parameters (onDifference), depth
/// first, each object before its descendants. Index, group and entry objects
/// that both trees share are skipped without looking into them. The
/// difference holds both trees from then on, so its reports stay valid after
/// the caller's trees are gone.
VADREL_CALLBACK_API void compareTrees(const ModelTree& left, const ModelTree& right, TreeDifference& difference);
