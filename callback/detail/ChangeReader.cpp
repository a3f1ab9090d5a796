/*
 * Groups a change record's entries by type id as pointers into that record, so a grouping holds
 * only while the record stays in place.
 */
#include "callback/detail/ChangeReader.h"

namespace vadrel::detail {

// A counting sort by type id: one pass to count, one to place.
void ReportsByType::index(const TreeDifference::ChangeRecord& record) {
    const std::vector<Record>& records = record.records();
    m_starts.assign(record.types().size() + 1, 0);
    for (const Record& recorded : records) {
        // Counted one slot up, so that the sums below yield starts: types 1, 0, 1 give 0, 1, 3.
        ++m_starts[recorded.type + 1];
    }
    for (std::size_t type = 1; type < m_starts.size(); ++type) {
        m_starts[type] += m_starts[type - 1];
    }
    m_records.resize(records.size());
    m_next.assign(m_starts.begin(), m_starts.end() - 1);
    for (const Record& recorded : records) {
        m_records[m_next[recorded.type]++] = &recorded;
    }
}

void ReportsByType::clear(std::size_t kept) noexcept {
    // Clearing a vector keeps its capacity, so oversized buffers are replaced instead.
    if (m_records.capacity() > kept) {
        *this = ReportsByType();
        return;
    }
    m_starts.clear();
    m_next.clear();
    m_records.clear();
}

} // namespace vadrel::detail
