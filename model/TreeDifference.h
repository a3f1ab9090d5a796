#pragma once

#include "Export.h"
#include "ModelEntry.h"
#include "ObjectPath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class ModelChangeAdapter;

/// Records the reports of a comparison of an older (left) and a newer (right)
/// model tree. It keeps pointers to the entries it is handed, so they must
/// outlive its use, as the compared trees do during a pass, and the names of
/// the changed parameters of a difference, read while both entries are at
/// hand; the reports with their copied paths are built only when asked for.
/// Used by one thread at a time.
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
    ~TreeDifference();

    /// Records an object present only in the older tree.
    void onLeftOnly(const ModelEntry& entry);

    /// Records an object present only in the newer tree.
    void onRightOnly(const ModelEntry& entry);

    /// Records an object present in both trees with differing parameters.
    void onDifference(const ModelEntry& left, const ModelEntry& right);

    /// Returns the reports in the order received, building those not built yet.
    const std::vector<Report>& reports() const;

private:
    friend class ModelChangeAdapter;

    // One report as received: the reported entry is right, except for an
    // object only in the older tree (then left); left is null for an object
    // only in the newer tree.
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

    std::uint32_t changedNameId(const std::string& name, std::size_t position);

    std::vector<Record> m_records;
    std::vector<std::string> m_changedNames;
    std::unordered_map<std::string, std::uint32_t> m_changedNameIndex;
    std::array<std::uint32_t, 4> m_changedNameAtPosition{};
    std::vector<std::uint32_t> m_changedNameIds;
    mutable std::vector<Report> m_reports;
};
