#include "model/TreeDifference.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

// Calls visit with the name of every parameter present in only one of the
// two entries or whose values differ, in name order. Walks both ordered
// maps once, side by side.
template <class Visit>
void forEachChangedParameter(const ModelEntry& left, const ModelEntry& right, Visit visit) {
    auto l = left.parameters().begin();
    auto r = right.parameters().begin();
    const auto lEnd = left.parameters().end();
    const auto rEnd = right.parameters().end();
    while (l != lEnd || r != rEnd) {
        if (r == rEnd || (l != lEnd && l->first < r->first)) {
            visit((l++)->first);
        } else if (l == lEnd || r->first < l->first) {
            visit((r++)->first);
        } else {
            if (!(l->second == r->second)) {
                visit(l->first);
            }
            ++l;
            ++r;
        }
    }
}

} // namespace

TreeDifference::TreeDifference() = default;

TreeDifference::TreeDifference(const TreeDifference& other)
    : m_records(other.m_records), m_heldTrees(other.m_heldTrees), m_heldEntries(other.m_heldEntries),
      m_changedNames(other.m_changedNames), m_changedNameIndex(other.m_changedNameIndex),
      m_changedNameAtPosition(other.m_changedNameAtPosition), m_changedNameIds(other.m_changedNameIds) {
    const std::lock_guard<std::mutex> lock(other.m_reportsMutex);
    m_reports = other.m_reports;
}

TreeDifference::TreeDifference(TreeDifference&& other) noexcept
    : m_records(std::move(other.m_records)), m_heldTrees(std::move(other.m_heldTrees)),
      m_heldEntries(std::move(other.m_heldEntries)), m_changedNames(std::move(other.m_changedNames)),
      m_changedNameIndex(std::move(other.m_changedNameIndex)), m_changedNameAtPosition(other.m_changedNameAtPosition),
      m_changedNameIds(std::move(other.m_changedNameIds)), m_reports(std::move(other.m_reports)) {
    other.m_records.clear();
    other.m_changedNames.clear();
    other.m_changedNameIndex.clear();
    other.m_changedNameAtPosition = {};
    other.m_changedNameIds.clear();
    other.m_reports.clear();
}

TreeDifference::~TreeDifference() = default;

// Returns a copy of entry that lives as long as the difference and its copies.
const ModelEntry& TreeDifference::heldCopy(const ModelEntry& entry) {
    auto copy = std::make_shared<const ModelEntry>(entry);
    const ModelEntry& held = *copy;
    m_heldEntries.push_back(std::move(copy));
    return held;
}

// Each public report copies its entries first, with room for the record
// made before, so that a failure records nothing.
void TreeDifference::onLeftOnly(const ModelEntry& entry) {
    m_records.reserve(m_records.size() + 1);
    recordLeftOnly(heldCopy(entry));
}

void TreeDifference::onRightOnly(const ModelEntry& entry) {
    m_records.reserve(m_records.size() + 1);
    recordRightOnly(heldCopy(entry));
}

void TreeDifference::onDifference(const ModelEntry& left, const ModelEntry& right) {
    const ModelEntry& leftCopy = heldCopy(left);
    recordDifference(leftCopy, heldCopy(right));
}

// A tree whose children index is held already, or that has none (its
// entries are the shared empty ones), adds nothing.
void TreeDifference::holdTree(const ModelTree& tree) {
    if (tree.childrenHandle()) {
        m_heldTrees.hold(tree.childrenHandle());
    }
}

void TreeDifference::HeldTrees::hold(std::shared_ptr<const void> index) {
    for (std::shared_ptr<const void>& slot : first) {
        if (slot == index) {
            return;
        }
        if (!slot) {
            slot = std::move(index);
            return;
        }
    }
    if (std::find(more.begin(), more.end(), index) == more.end()) {
        more.push_back(std::move(index));
    }
}

void TreeDifference::recordLeftOnly(const ModelEntry& entry) {
    m_records.push_back({Kind::LeftOnly, &entry, nullptr, 0, 0});
}

void TreeDifference::recordRightOnly(const ModelEntry& entry) {
    m_records.push_back({Kind::RightOnly, nullptr, &entry, 0, 0});
}

// The comparison has just read both parameter maps: walking them again
// here costs little, while a later query would wait on their memory anew.
void TreeDifference::recordDifference(const ModelEntry& left, const ModelEntry& right) {
    const std::size_t first = m_changedNameIds.size();
    forEachChangedParameter(left, right, [&](const std::string& name) {
        m_changedNameIds.push_back(changedNameId(name, m_changedNameIds.size() - first));
    });
    m_records.push_back({Kind::Difference, &left, &right, first, m_changedNameIds.size() - first});
}

// The id of name, or the number of names when it has none yet: a scan while
// there are few names, a hash lookup beyond.
std::uint32_t TreeDifference::findChangedName(const std::string& name) const {
    if (m_changedNames.size() <= kScannedNames) {
        return static_cast<std::uint32_t>(std::find(m_changedNames.begin(), m_changedNames.end(), name) -
                                          m_changedNames.begin());
    }
    const auto found = m_changedNameIndex.find(name);
    return found == m_changedNameIndex.end() ? static_cast<std::uint32_t>(m_changedNames.size()) : found->second;
}

// Makes the hash index hold every name so far, built aside so that a
// failure leaves it as it was.
void TreeDifference::indexChangedNames() {
    if (m_changedNameIndex.size() == m_changedNames.size()) {
        return;
    }
    std::unordered_map<std::string, std::uint32_t> index;
    for (std::size_t id = 0; id < m_changedNames.size(); ++id) {
        index.emplace(m_changedNames[id], static_cast<std::uint32_t>(id));
    }
    m_changedNameIndex.swap(index);
}

// Changed objects mostly change the same parameters: the name is first
// compared with the one last met at the same position in an object.
std::uint32_t TreeDifference::changedNameId(const std::string& name, std::size_t position) {
    const bool memo = position < m_changedNameAtPosition.size();
    if (memo && m_changedNameAtPosition[position] < m_changedNames.size() &&
        m_changedNames[m_changedNameAtPosition[position]] == name) {
        return m_changedNameAtPosition[position];
    }
    if (m_changedNames.size() == std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("TreeDifference::onDifference: too many distinct parameter names");
    }
    std::uint32_t id = findChangedName(name);
    if (id == m_changedNames.size()) {
        // Whatever throws here throws before the name table and its index part ways.
        std::string copy = name;
        m_changedNames.reserve(m_changedNames.size() + 1);
        if (m_changedNames.size() >= kScannedNames) {
            indexChangedNames();
            m_changedNameIndex.emplace(name, id);
        }
        m_changedNames.push_back(std::move(copy));
    }
    if (memo) {
        m_changedNameAtPosition[position] = id;
    }
    return id;
}

// Builds the reports of the records received since the last call: each
// copies its entry's path and, for a difference, the changed names.
const std::vector<TreeDifference::Report>& TreeDifference::reports() const {
    const std::lock_guard<std::mutex> lock(m_reportsMutex);
    m_reports.reserve(m_records.size());
    for (std::size_t i = m_reports.size(); i < m_records.size(); ++i) {
        const Record& record = m_records[i];
        Report report{record.kind, record.reported().path(), {}};
        for (std::size_t k = 0; k < record.changedCount; ++k) {
            report.changedParameters.push_back(m_changedNames[m_changedNameIds[record.firstChanged + k]]);
        }
        m_reports.push_back(std::move(report));
    }
    return m_reports;
}
