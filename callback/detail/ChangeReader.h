#pragma once

#include "../../model/IModelChange.h"
#include "../../model/ModelChangeAdapter.h"
#include "../../model/ModelTree.h"
#include "../../model/ObjectPath.h"
#include "../../model/TreeDifference.h"
#include "../TypePath.h"
#include "ReportedPaths.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vadrel::detail {

/// The records of a change record grouped by type, in report order within
/// a type: built once per pass from the type ids the record gave them (no
/// entry is read), so that every agent of the pass selects its objects by
/// type without looking at the others. Keeps its room from pass to pass.
class ReportsByType {
public:
    using Record = TreeDifference::Record;

    /// Groups the records of record; forgets the grouping before.
    void index(const TreeDifference::ChangeRecord& record);

    /// Forgets the grouping, keeping the room for up to kept reports.
    void clear(std::size_t kept) noexcept;

    /// Returns the records of type id type, [first, last).
    std::pair<const Record* const*, const Record* const*> of(std::uint32_t type) const {
        return {m_records.data() + m_starts[type], m_records.data() + m_starts[type + 1]};
    }

private:
    std::vector<std::size_t> m_starts;
    std::vector<std::size_t> m_next;
    std::vector<const Record*> m_records;
};

/// What an agent reads of a model change. Over any IModelChange it asks the
/// change's queries; over the change adapter of a pass it reads the change
/// record in place instead, so that no path is copied into a set or a
/// parameter path: the objects and the order in which an agent meets them
/// may differ, the contexts it gathers from them do not (the delivery sorts
/// them and drops repeats). A pass also gives the newest state, whose groups
/// the siblings of an "_all_" watch are read from.
class ChangeReader {
public:
    /// One per-type object query of a change, as IModelChange declares them.
    using Query = const std::unordered_set<ObjectPath>& (IModelChange::*)(const std::string&) const;

    /// Reads change through its queries.
    explicit ChangeReader(const IModelChange& change) : m_change(change) {}

    /// Reads the record of change in place, through its records grouped by
    /// type in byType; the change leads from previous to newest.
    ChangeReader(const ModelChangeAdapter& change, const ReportsByType& byType, const ModelTree& newest,
                 const ModelTree& previous)
        : m_change(change), m_record(&change.record()), m_byType(&byType), m_newest(&newest), m_previous(&previous) {}

    /// Answers whether the change concerns no object of these types.
    bool emptyFor(const std::set<std::string>& types) const { return m_change.emptyFor(types); }

    /// Returns the state the change leads to, when the reader was given it.
    const ModelTree* newest() const { return m_newest; }

    /// Returns the state the change starts from, when the reader was given it.
    const ModelTree* previous() const { return m_previous; }

    /// Calls visit(const ObjectPath&, std::size_t report) for every object
    /// that query reports for type; report is the index of its record, or
    /// ReportedPaths::kNoReport when the queries answered.
    template <class Visit>
    void forEachObject(Query query, const std::string& type, Visit&& visit) const {
        if (m_record == nullptr) {
            for (const ObjectPath& object : (m_change.*query)(type)) {
                visit(object, ReportedPaths::kNoReport);
            }
            return;
        }
        const TreeDifference::Kind kind = kindOf(query);
        forEachRecordOf(type, [&](const Record& record) {
            if (record.kind == kind) {
                visit(record.reported().path(), indexOf(record));
            }
        });
    }

    /// Calls visit(const ObjectPath&, std::size_t report) for the object of
    /// every changed parameter named name whose object has type ownerType.
    template <class Visit>
    void forEachChangeOfParameter(const std::string& ownerType, const std::string& name, Visit&& visit) const {
        if (m_record == nullptr) {
            for (const ParameterPath& changed : m_change.changedParameters(ownerType, name)) {
                visit(changed.getObjectPath(), ReportedPaths::kNoReport);
            }
            return;
        }
        const std::uint32_t id = m_record->changedNameId(name);
        if (id == TreeDifference::ChangeRecord::kNone) {
            return;
        }
        forEachRecordOf(ownerType, [&](const Record& record) {
            if (record.kind == TreeDifference::Kind::Difference && m_record->changes(record, id)) {
                visit(record.right->path(), indexOf(record));
            }
        });
    }

    /// Calls visit(const ObjectPath&, std::size_t report) for the object of
    /// every changed parameter whose type path equals parameter.
    template <class Visit>
    void forEachChangedParameterOfTypePath(const TypePath& parameter, Visit&& visit) const {
        if (m_record == nullptr) {
            for (const ParameterPath& changed : m_change.changedParameters()) {
                if (TypePath(changed) == parameter) {
                    visit(changed.getObjectPath(), ReportedPaths::kNoReport);
                }
            }
            return;
        }
        for (const Record& record : m_record->records()) {
            for (std::size_t k = 0; k < record.changedCount; ++k) {
                if (hasTypePath(record.right->path(), m_record->changedName(record, k), parameter)) {
                    visit(record.right->path(), indexOf(record));
                }
            }
        }
    }

private:
    using Record = TreeDifference::Record;

    std::size_t indexOf(const Record& record) const {
        return static_cast<std::size_t>(&record - m_record->records().data());
    }

    template <class Visit>
    void forEachRecordOf(const std::string& type, Visit&& visit) const {
        const std::uint32_t id = m_record->typeId(type);
        if (id == TreeDifference::ChangeRecord::kNone) {
            return;
        }
        const auto [first, last] = m_byType->of(id);
        for (auto record = first; record != last; ++record) {
            visit(**record);
        }
    }

    static TreeDifference::Kind kindOf(Query query) {
        if (query == &IModelChange::firstKindObjects) {
            return TreeDifference::Kind::RightOnly;
        }
        return query == &IModelChange::changedObjects ? TreeDifference::Kind::Difference
                                                      : TreeDifference::Kind::LeftOnly;
    }

    // Answers whether the parameter name of object has the type path
    // parameter, without making either path.
    static bool hasTypePath(const ObjectPath& object, const std::string& name, const TypePath& parameter) {
        if (parameter.size() != object.size() + 1 || parameter.lastType() != name) {
            return false;
        }
        for (std::size_t i = 0; i < object.size(); ++i) {
            if (parameter.type(i) != object.segments()[i].first) {
                return false;
            }
        }
        return true;
    }

    const IModelChange& m_change;
    const TreeDifference::ChangeRecord* m_record = nullptr;
    const ReportsByType* m_byType = nullptr;
    const ModelTree* m_newest = nullptr;
    const ModelTree* m_previous = nullptr;
};

} // namespace vadrel::detail
