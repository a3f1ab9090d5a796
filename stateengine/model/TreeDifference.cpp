#include "model/TreeDifference.h"

namespace {

// Names, in order, of the parameters present on one side only or whose values differ.
std::vector<std::string> changedParameterNames(const ModelEntry& left, const ModelEntry& right) {
    std::vector<std::string> names;
    auto l = left.parameters().begin();
    auto r = right.parameters().begin();
    const auto lEnd = left.parameters().end();
    const auto rEnd = right.parameters().end();
    while (l != lEnd || r != rEnd) {
        if (r == rEnd || (l != lEnd && l->first < r->first)) {
            names.push_back((l++)->first);
        } else if (l == lEnd || r->first < l->first) {
            names.push_back((r++)->first);
        } else {
            if (!(l->second == r->second)) {
                names.push_back(l->first);
            }
            ++l;
            ++r;
        }
    }
    return names;
}

} // namespace

TreeDifference::TreeDifference() = default;

void TreeDifference::onLeftOnly(const ModelEntry& entry) { m_reports.push_back({Kind::LeftOnly, entry.path(), {}}); }

void TreeDifference::onRightOnly(const ModelEntry& entry) { m_reports.push_back({Kind::RightOnly, entry.path(), {}}); }

void TreeDifference::onDifference(const ModelEntry& left, const ModelEntry& right) {
    m_reports.push_back({Kind::Difference, right.path(), changedParameterNames(left, right)});
}

const std::vector<TreeDifference::Report>& TreeDifference::reports() const { return m_reports; }
