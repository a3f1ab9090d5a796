/*
 * Runs the TreeComparison template with a note-taker whose call operator is empty, so results
 * reach the caller only through difference.
 */
#include "model/CompareTrees.h"

#include "model/detail/TreeComparison.h"

#include <string>

namespace {

// Notes nothing: the plain comparison.
struct NoNotes {
    void operator()(const std::string&, const ModelEntry&) const {}
};

} // namespace

void compareTrees(const ModelTree& left, const ModelTree& right, TreeDifference& difference) {
    vadrel::detail::TreeComparison<NoNotes>(difference, NoNotes{}).run(left, right);
}
