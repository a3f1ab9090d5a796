/*
 * Compares two model trees with a temporary walker built anew per call.
 */
#include "model/CompareTrees.h"

#include "model/detail/TreeComparison.h"

void compareTrees(const ModelTree& left, const ModelTree& right, TreeDifference& difference) {
    vadrel::detail::TreeComparison(difference).run(left, right);
}
