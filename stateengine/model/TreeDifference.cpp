#include "model/TreeDifference.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

using ChangeRecord = TreeDifference::ChangeRecord;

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

std::uint32_t narrowCount(std::size_t count) {
    if (count >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("TreeDifference: more than 2^32 - 2 reports, types or changed parameters");
    }
    return static_cast<std::uint32_t>(count);
}

// Grows the records geometrically so that the next push_back cannot fail.
void reserveOneMore(std::vector<TreeDifference::Record>& records) {
    if (records.size() == records.capacity()) {
        records.reserve(2 * records.size() + 1);
    }
}

// Makes room for more items at the end, growing geometrically, so that
// appending them cannot fail and appending many parts costs O(their items).
template <class T>
void reserveMore(std::vector<T>& items, std::size_t more) {
    const std::size_t wanted = items.size() + more;
    if (wanted > items.capacity()) {
        items.reserve(std::max(wanted, 2 * items.capacity()));
    }
}

// Returns, for every id of from, the id of its name in to, adding the names
// to lacks in the order of from's ids.
std::vector<std::uint32_t> internAll(const vadrel::detail::InternedNames& from, vadrel::detail::InternedNames& to) {
    std::vector<std::uint32_t> ids;
    ids.reserve(from.size());
    for (const std::string& name : from.names()) {
        ids.push_back(to.intern(name));
    }
    return ids;
}

} // namespace

bool ChangeRecord::changes(const Record& record, std::uint32_t nameId) const {
    const auto first = m_changedNameIds.begin() + static_cast<std::ptrdiff_t>(record.firstChanged);
    const auto last = first + static_cast<std::ptrdiff_t>(record.changedCount);
    return std::find(first, last, nameId) != last;
}

void ChangeRecord::HeldTrees::hold(std::shared_ptr<const void> index) {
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

// Reports come group by group: the type is first compared with the last
// report's.
std::uint32_t ChangeRecord::typeOf(const ModelEntry& entry) {
    const std::string& type = entry.path().lastType();
    if (m_lastType != kNone && m_types[m_lastType] == type) {
        return m_lastType;
    }
    m_lastType = m_types.intern(type);
    return m_lastType;
}

// Changed objects mostly change the same parameters: the name is first
// compared with the one last met at the same position in an object.
std::uint32_t ChangeRecord::changedNameIdAt(const std::string& name, std::size_t position) {
    const bool memo = position < m_changedNameAtPosition.size();
    if (memo && m_changedNameAtPosition[position] != kNone &&
        m_changedNames[m_changedNameAtPosition[position]] == name) {
        return m_changedNameAtPosition[position];
    }
    const std::uint32_t id = m_changedNames.intern(name);
    if (memo) {
        m_changedNameAtPosition[position] = id;
    }
    return id;
}

TreeDifference::TreeDifference() = default;

TreeDifference::TreeDifference(const TreeDifference& other)
    : m_record(other.m_record), m_treesToHold(other.m_treesToHold) {
    const std::lock_guard<std::mutex> lock(other.m_reportsMutex);
    m_reports = other.m_reports;
}

TreeDifference::TreeDifference(TreeDifference&& other) noexcept
    : m_record(std::move(other.m_record)), m_treesToHold(std::exchange(other.m_treesToHold, {})),
      m_reports(std::move(other.m_reports)) {
    other.m_reports.clear();
}

TreeDifference::~TreeDifference() = default;

// One empty record for every difference without reports, held by nothing:
// a handle that aliases it without owning it allocates nothing.
const std::shared_ptr<const ChangeRecord>& TreeDifference::emptyRecord() {
    static const ChangeRecord empty;
    static const std::shared_ptr<const ChangeRecord> shared(std::shared_ptr<const ChangeRecord>(), &empty);
    return shared;
}

std::shared_ptr<const ChangeRecord> TreeDifference::record() const {
    if (!m_record) {
        return emptyRecord();
    }
    return m_record;
}

// The record is written in place while nothing else holds it; once shared
// (a copy of the difference, an adapter, a pass), recording goes on in a
// copy, so that what was shared never changes.
ChangeRecord& TreeDifference::writable() {
    if (!m_record) {
        m_record = std::make_shared<ChangeRecord>();
    } else if (m_record.use_count() > 1) {
        m_record = std::make_shared<ChangeRecord>(*m_record);
    }
    for (std::shared_ptr<const void>& tree : m_treesToHold) {
        if (tree) {
            m_record->m_heldTrees.hold(std::move(tree));
            tree.reset();
        }
    }
    return *m_record;
}

// Returns a copy of entry that lives as long as the record.
const ModelEntry& TreeDifference::heldCopy(const ModelEntry& entry) {
    auto copy = std::make_shared<const ModelEntry>(entry);
    const ModelEntry& held = *copy;
    writable().m_heldEntries.push_back(std::move(copy));
    return held;
}

// Each public report copies its entries first, with room for the record
// made before, so that a failure records nothing.
void TreeDifference::onLeftOnly(const ModelEntry& entry) {
    reserveOneMore(writable().m_records);
    recordLeftOnly(heldCopy(entry));
}

void TreeDifference::onRightOnly(const ModelEntry& entry) {
    reserveOneMore(writable().m_records);
    recordRightOnly(heldCopy(entry));
}

void TreeDifference::onDifference(const ModelEntry& left, const ModelEntry& right) {
    const ModelEntry& leftCopy = heldCopy(left);
    recordDifference(leftCopy, heldCopy(right));
}

// A tree whose children index is held already, or that has none (its
// entries are the shared empty ones), adds nothing.
void TreeDifference::holdTree(const ModelTree& tree) {
    if (!tree.childrenHandle()) {
        return;
    }
    holdIndex(tree.childrenHandle());
}

template <class Handle>
void TreeDifference::holdIndex(const Handle& index) {
    if (m_record) {
        writable().m_heldTrees.hold(index);
        return;
    }
    for (std::shared_ptr<const void>& slot : m_treesToHold) {
        if (slot == index) {
            return;
        }
        if (!slot) {
            slot = index;
            return;
        }
    }
    writable().m_heldTrees.hold(index);
}

void TreeDifference::recordLeftOnly(const ModelEntry& entry) {
    ChangeRecord& record = writable();
    const std::uint32_t type = record.typeOf(entry);
    record.m_records.push_back({Kind::LeftOnly, type, &entry, nullptr, 0, 0});
}

void TreeDifference::recordRightOnly(const ModelEntry& entry) {
    ChangeRecord& record = writable();
    const std::uint32_t type = record.typeOf(entry);
    record.m_records.push_back({Kind::RightOnly, type, nullptr, &entry, 0, 0});
}

// The comparison has just read both parameter maps: walking them again
// here costs little, while a later query would wait on their memory anew.
void TreeDifference::recordDifference(const ModelEntry& left, const ModelEntry& right) {
    ChangeRecord& record = writable();
    const std::uint32_t type = record.typeOf(right);
    const std::size_t first = record.m_changedNameIds.size();
    forEachChangedParameter(left, right, [&](const std::string& name) {
        record.m_changedNameIds.push_back(record.changedNameIdAt(name, record.m_changedNameIds.size() - first));
    });
    record.m_records.push_back({Kind::Difference, type, &left, &right, narrowCount(first),
                                narrowCount(record.m_changedNameIds.size() - first)});
}

void TreeDifference::reserve(std::size_t records, std::size_t changedNames) {
    ChangeRecord& record = writable();
    reserveMore(record.m_records, records);
    reserveMore(record.m_changedNameIds, changedNames);
}

// Other's types and changed names get their ids here through one table
// each, in the order of their ids there, which is the order of their first
// report there: so a name new here gets the id that recording other's
// records one by one would give it. Everything that can fail comes before
// the first record: what other holds, the room, the tables.
void TreeDifference::recordAll(const TreeDifference& other) {
    const std::array<std::shared_ptr<const void>, 2> otherTrees = other.m_treesToHold;
    for (const std::shared_ptr<const void>& tree : otherTrees) {
        if (tree) {
            holdIndex(tree);
        }
    }
    if (!other.m_record) {
        return;
    }
    // Keeps other's record as it is while this one grows (other may be this difference).
    const std::shared_ptr<const ChangeRecord> source = other.m_record;
    ChangeRecord& record = writable();
    for (const std::shared_ptr<const void>& tree : source->m_heldTrees.first) {
        if (tree) {
            record.m_heldTrees.hold(tree);
        }
    }
    for (const std::shared_ptr<const void>& tree : source->m_heldTrees.more) {
        record.m_heldTrees.hold(tree);
    }
    const std::size_t changedOffset = record.m_changedNameIds.size();
    narrowCount(record.m_records.size() + source->m_records.size());
    narrowCount(changedOffset + source->m_changedNameIds.size());
    reserveMore(record.m_records, source->m_records.size());
    reserveMore(record.m_changedNameIds, source->m_changedNameIds.size());
    reserveMore(record.m_heldEntries, source->m_heldEntries.size());
    const std::vector<std::uint32_t> typeIds = internAll(source->m_types, record.m_types);
    const std::vector<std::uint32_t> nameIds = internAll(source->m_changedNames, record.m_changedNames);
    for (const std::uint32_t id : source->m_changedNameIds) {
        record.m_changedNameIds.push_back(nameIds[id]);
    }
    const auto offset = static_cast<std::uint32_t>(changedOffset);
    for (const Record& recorded : source->m_records) {
        const std::uint32_t first = recorded.kind == Kind::Difference ? recorded.firstChanged + offset : 0;
        record.m_records.push_back(
            {recorded.kind, typeIds[recorded.type], recorded.left, recorded.right, first, recorded.changedCount});
    }
    record.m_heldEntries.insert(record.m_heldEntries.end(), source->m_heldEntries.begin(), source->m_heldEntries.end());
    if (!source->m_records.empty()) {
        record.m_lastType = typeIds[source->m_records.back().type];
    }
}

// Builds the reports of the records received since the last call: each
// copies its entry's path and, for a difference, the changed names.
const std::vector<TreeDifference::Report>& TreeDifference::reports() const {
    const std::lock_guard<std::mutex> lock(m_reportsMutex);
    const std::shared_ptr<const ChangeRecord> held = record();
    const std::vector<Record>& records = held->records();
    m_reports.reserve(records.size());
    for (std::size_t i = m_reports.size(); i < records.size(); ++i) {
        const Record& recorded = records[i];
        Report report{recorded.kind, recorded.reported().path(), {}};
        for (std::size_t k = 0; k < recorded.changedCount; ++k) {
            report.changedParameters.push_back(held->changedName(recorded, k));
        }
        m_reports.push_back(std::move(report));
    }
    return m_reports;
}
