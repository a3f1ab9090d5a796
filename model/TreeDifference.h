#pragma once

#include "Export.h"
#include "ModelEntry.h"
#include "ModelTree.h"
#include "ObjectPath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class ModelChangeAdapter;

namespace vadrel::detail {
template <class NoteType>
class TreeComparison;
} // namespace vadrel::detail

/// Records the reports of a comparison of an older (left) and a newer (right)
/// model tree. It owns what it refers to: compareTrees hands it shared handles
/// of the two compared trees (O(1)), whose entries it then points at, and
/// onLeftOnly, onRightOnly and onDifference copy the entries they are handed.
/// So a difference, its copies and the change adapters made from it stay
/// valid after the compared trees, the states and the handed entries are gone.
/// It names the changed parameters of a difference while both entries are at
/// hand; the reports with their copied paths are built only when asked for.
///
/// Threads: reports() may be called from several threads at once (the first
/// call builds the reports, once); recording needs a single caller and no
/// concurrent reports().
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

    /// Creates an empty difference.
    TreeDifference();
    /// Copies the records; the copy shares the compared trees and the copied entries.
    TreeDifference(const TreeDifference& other);
    /// Takes over the records; other is left empty.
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

    /// Returns the reports in the order received, building those not built yet.
    const std::vector<Report>& reports() const;

private:
    friend class ModelChangeAdapter;
    template <class NoteType>
    friend class vadrel::detail::TreeComparison;

    // One report as received: the reported entry is right, except for an
    // object only in the older tree (then left); left is null for an object
    // only in the newer tree. Both point into what m_heldTrees or m_heldEntries keep alive.
    // A difference also names its changed parameters: changedCount ids from
    // firstChanged on in m_changedNameIds, each an index into m_changedNames.
    struct Record {
        Kind kind;
        const ModelEntry* left;
        const ModelEntry* right;
        std::size_t firstChanged;
        std::size_t changedCount;

        const ModelEntry& reported() const { return kind == Kind::LeftOnly ? *left : *right; }
    };

    // What the records point into: the children indexes of the compared
    // trees (each once), and the copies of handed entries.
    using Holders = std::vector<std::shared_ptr<const void>>;

    // The children indexes of the compared trees, each once: the two of the
    // usual single comparison in place, so that holding them allocates nothing.
    struct HeldTrees {
        std::array<std::shared_ptr<const void>, 2> first;
        Holders more;

        void hold(std::shared_ptr<const void> index);
    };

    // The comparison's side: keeps the trees first, then records entries of
    // theirs without copying them.
    void holdTree(const ModelTree& tree);
    void recordLeftOnly(const ModelEntry& entry);
    void recordRightOnly(const ModelEntry& entry);
    void recordDifference(const ModelEntry& left, const ModelEntry& right);

    const ModelEntry& heldCopy(const ModelEntry& entry);
    std::uint32_t changedNameId(const std::string& name, std::size_t position);
    std::uint32_t findChangedName(const std::string& name) const;
    void indexChangedNames();

    // Up to this many distinct changed names are found by a scan, without the hash index.
    static constexpr std::size_t kScannedNames = 16;

    std::vector<Record> m_records;
    HeldTrees m_heldTrees;
    Holders m_heldEntries;
    std::vector<std::string> m_changedNames;
    std::unordered_map<std::string, std::uint32_t> m_changedNameIndex;
    std::array<std::uint32_t, 4> m_changedNameAtPosition{};
    std::vector<std::uint32_t> m_changedNameIds;
    mutable std::mutex m_reportsMutex;
    mutable std::vector<Report> m_reports;
};
