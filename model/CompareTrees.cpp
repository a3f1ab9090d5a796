#include "model/CompareTrees.h"

#include "model/detail/TreeComparison.h"

#include <string>

namespace {

// Notes nothing: the plain comparison.
struct NoTypes {
    void operator()(const std::string&, const ModelEntry&) const {}
};

} // namespace

void compareTrees(const ModelTree& left, const ModelTree& right, TreeDifference& difference) {
    vadrel::detail::TreeComparison<NoTypes>(difference, NoTypes{}).run(left, right);
}
