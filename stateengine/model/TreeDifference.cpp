#include "model/TreeDifference.h"

#include "stateengine/model/detail/ChangedParameters.h"

#include <utility>

TreeDifference::TreeDifference() = default;

TreeDifference::~TreeDifference() = default;

void TreeDifference::onLeftOnly(const ModelEntry& entry) { m_records.push_back({Kind::LeftOnly, &entry, nullptr}); }

void TreeDifference::onRightOnly(const ModelEntry& entry) { m_records.push_back({Kind::RightOnly, nullptr, &entry}); }

void TreeDifference::onDifference(const ModelEntry& left, const ModelEntry& right) {
    m_records.push_back({Kind::Difference, &left, &right});
}

// Builds the reports of the records received since the last call: each
// copies its entry's path and, for a difference, the changed names.
const std::vector<TreeDifference::Report>& TreeDifference::reports() const {
    m_reports.reserve(m_records.size());
    for (std::size_t i = m_reports.size(); i < m_records.size(); ++i) {
        const Record& record = m_records[i];
        Report report{record.kind, record.reported().path(), {}};
        if (record.kind == Kind::Difference) {
            stateengine::detail::forEachChangedParameter(
                *record.left, *record.right,
                [&report](const std::string& name) { report.changedParameters.push_back(name); });
        }
        m_reports.push_back(std::move(report));
    }
    return m_reports;
}
