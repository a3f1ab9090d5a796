#pragma once

#include "callback/Callback.h"

namespace bench {

/// Compares two states as a host without structural sharing has to: visits every object
/// of both states and compares every pair of entries, also where both states hold the very
/// same index, group or entry. Makes the same reports as compareTrees. Reads without
/// creating: an empty handle counts as an empty index, group or default entry.
void compareFully(const ModelTree& left, const ModelTree& right, TreeDifference& difference);

} // namespace bench
