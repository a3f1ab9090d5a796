#pragma once

#include "Export.h"
#include "ModelEntry.h"
#include "ModelTree.h"
#include "ObjectPath.h"
#include "detail/InternedNames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

/// Records the reports of a comparison of an older (left) and a newer (right)
/// model tree into one change record (ChangeRecord), which the difference, its
/// copies, the change adapters made from it and a pass share and read in
/// place. The record owns what it refers to: a comparison hands it shared
/// handles of the two compared trees (O(1)), whose entries it then points at,
/// and onLeftOnly, onRightOnly and onDifference copy the entries they are
/// handed. So a difference, its copies and the change adapters made from it
/// stay valid after the compared trees, the states and the handed entries are
/// gone. It names the changed parameters of a difference while both entries
/// are at hand; the reports with their copied paths are built only when asked
/// for. A copy shares the record (O(1)); recording into a difference whose
/// record is shared records into a copy of it, so copies stay independent. A
/// move leaves its source empty.
///
/// Threads: reports() and record() may be called from several threads at once
/// (the first reports() builds the reports, once); recording needs a single
/// caller and no concurrent reports().
class VADREL_STATEENGINE_MODEL_API TreeDifference {
public:
    /// Where a reported object is: only in the older tree, only in the newer one, or in both with differing parameters.
    enum class Kind { LeftOnly, RightOnly, Difference };

    /// One reported object. changedParameters (for a difference only) lists in
    /// name order every parameter present on one side only or whose values differ.
    struct Report {
        /// Which kind of report.
        Kind kind;
        /// The path of the reported entry (for a difference, the right one).
        ObjectPath path;
        /// For a difference, the changed parameter names in name order; else empty.
        std::vector<std::string> changedParameters;
    };

    /// One report as recorded. The reported entry is right, except for an
    /// object only in the older tree (then left); left is null for an object
    /// only in the newer tree. Both point into what the record holds. type is
    /// the index, in the record's types(), of the reported entry's last path
    /// type; a difference names its changed parameters by changedCount ids
    /// from firstChanged on (ChangeRecord::changedNameId).
    struct Record {
        /// Which kind of report.
        Kind kind;
        /// The index of the report's type in ChangeRecord::types().
        std::uint32_t type;
        /// The older entry, or null.
        const ModelEntry* left;
        /// The newer entry, or null.
        const ModelEntry* right;
        /// Where the ids of the changed parameter names start.
        std::uint32_t firstChanged;
        /// How many parameters changed (a difference only).
        std::uint32_t changedCount;

        /// Returns the reported entry (for a difference, the newer one).
        const ModelEntry& reported() const { return kind == Kind::LeftOnly ? *left : *right; }
    };

    /// What one comparison (or a run of recordings) recorded: the records in
    /// report order, the distinct types the reports file under (a report's
    /// type is the last type of its entry's path), the distinct changed
    /// parameter names, and what the records point into. Immutable once a
    /// difference has handed it out.
    ///
    /// Threads: const; any number of threads may read it at once.
    class VADREL_STATEENGINE_MODEL_API ChangeRecord {
    public:
        /// The id that names no type or name.
        static constexpr std::uint32_t kNone = vadrel::detail::InternedNames::kNone;

        /// Returns the records in report order.
        const std::vector<Record>& records() const { return m_records; }

        /// Answers whether nothing was reported.
        bool empty() const { return m_records.empty(); }

        /// Returns the number of reports.
        std::size_t size() const { return m_records.size(); }

        /// Returns the distinct report types, in the order of their first report.
        const std::vector<std::string>& types() const { return m_types.names(); }

        /// Returns the index of type in types(), or kNone when no report has it.
        std::uint32_t typeId(const std::string& type) const { return m_types.find(type); }

        /// Returns the distinct changed parameter names, in the order first met.
        const std::vector<std::string>& changedNames() const { return m_changedNames.names(); }

        /// Returns the index of name in changedNames(), or kNone when no difference changed it.
        std::uint32_t changedNameId(const std::string& name) const { return m_changedNames.find(name); }

        /// Returns the number of changed-name ids of all records (the sum of their changedCount).
        std::size_t changedNameIdCount() const { return m_changedNameIds.size(); }

        /// Returns the id of the k-th changed parameter name of record.
        std::uint32_t changedNameId(const Record& record, std::size_t k) const {
            return m_changedNameIds[record.firstChanged + k];
        }

        /// Returns the k-th changed parameter name of record, in name order.
        const std::string& changedName(const Record& record, std::size_t k) const {
            return m_changedNames[changedNameId(record, k)];
        }

        /// Answers whether record (a difference) changed the parameter of name id nameId.
        bool changes(const Record& record, std::uint32_t nameId) const;

    private:
        friend class TreeDifference;

        using Names = vadrel::detail::InternedNames;

        // The children indexes of the compared trees, each once: the two of
        // the usual single comparison in place, so that holding them
        // allocates nothing.
        struct HeldTrees {
            std::array<std::shared_ptr<const void>, 2> first;
            std::vector<std::shared_ptr<const void>> more;

            void hold(std::shared_ptr<const void> index);
        };

        std::uint32_t typeOf(const ModelEntry& entry);
        std::uint32_t changedNameIdAt(const std::string& name, std::size_t position);

        std::vector<Record> m_records;
        Names m_types;
        std::uint32_t m_lastType = kNone;
        Names m_changedNames;
        std::array<std::uint32_t, 4> m_changedNameAtPosition{kNone, kNone, kNone, kNone};
        std::vector<std::uint32_t> m_changedNameIds;
        HeldTrees m_heldTrees;
        std::vector<std::shared_ptr<const void>> m_heldEntries;
    };

    /// Creates an empty difference.
    TreeDifference();
    /// Shares the record of other and copies the reports built so far.
    TreeDifference(const TreeDifference& other);
    /// Takes over the record; other is left empty.
    TreeDifference(TreeDifference&& other) noexcept;
    TreeDifference& operator=(const TreeDifference&) = delete;
    TreeDifference& operator=(TreeDifference&&) = delete;
    ~TreeDifference();

    /// Records a copy of an object present only in the older tree.
    void onLeftOnly(const ModelEntry& entry);

    /// Records a copy of an object present only in the newer tree.
    void onRightOnly(const ModelEntry& entry);

    /// Records copies of an object present in both trees with differing parameters.
    void onDifference(const ModelEntry& left, const ModelEntry& right);

    ///@{
    /// The recording interface of a comparison: holdTree makes the record
    /// hold the indexes of a compared tree, after which entries of that tree
    /// are recorded without copies. The reports are exactly those that
    /// onLeftOnly, onRightOnly and onDifference would make with the same
    /// entries. Requires: the entries recorded lie in a tree given to
    /// holdTree (of this difference) and are never changed again.
    ///
    /// reserve makes room for records more records that name changedNames
    /// changed parameters in all, so that recording them (recordAll of the
    /// parts of one comparison, say) does not move the records made before.
    ///
    /// recordAll appends what other recorded (a part of one comparison
    /// that another thread recorded, say) as if each of its records had been
    /// recorded here in its order: the same kinds and entries, and the type
    /// and changed-name ids that recording them here one by one would give;
    /// this difference holds from then on whatever other holds. It costs
    /// O(records and changed names of other), and hashes each distinct type
    /// and changed name of other once, not once per record. A failure
    /// (std::bad_alloc, std::length_error) appends no record, though types
    /// and names of other may have been added to types() and changedNames().
    void holdTree(const ModelTree& tree);
    void recordLeftOnly(const ModelEntry& entry);
    void recordRightOnly(const ModelEntry& entry);
    void recordDifference(const ModelEntry& left, const ModelEntry& right);
    void reserve(std::size_t records, std::size_t changedNames);
    void recordAll(const TreeDifference& other);
    ///@}

    /// Returns the reports in the order received, building those not built yet.
    const std::vector<Report>& reports() const;

    /// Returns the change record, shared (O(1)); later recording into this
    /// difference leaves the returned record as it is.
    std::shared_ptr<const ChangeRecord> record() const;

    /// Returns a shared record with no report, the same object every time.
    static const std::shared_ptr<const ChangeRecord>& emptyRecord();

private:
    ChangeRecord& writable();
    const ModelEntry& heldCopy(const ModelEntry& entry);
    template <class Handle>
    void holdIndex(const Handle& index);

    std::shared_ptr<ChangeRecord> m_record;
    // The indexes of the trees a comparison holds before its first report:
    // the record is made, and takes them, only when something is reported,
    // so comparing equal trees allocates nothing.
    std::array<std::shared_ptr<const void>, 2> m_treesToHold;
    mutable std::mutex m_reportsMutex;
    mutable std::vector<Report> m_reports;
};
