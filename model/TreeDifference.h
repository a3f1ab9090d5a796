#pragma once

#include "model/Export.h"
#include "model/ModelEntry.h"
#include "model/ObjectPath.h"

#include <cstddef>
#include <string>
#include <vector>

class ModelChangeAdapter;

/// Records the reports of a comparison of an older (left) and a newer (right)
/// model tree. It keeps pointers to the entries it is handed, so they must
/// outlive its use, as the compared trees do during a pass; the reports with
/// their copied paths are built only when asked for. Used by one thread at a time.
class VADREL_STATEENGINE_MODEL_API TreeDifference {
public:
    enum class Kind { LeftOnly, RightOnly, Difference };

    /// One reported object. changedParameters (for a difference only) lists in
    /// name order every parameter present on one side only or whose values differ.
    struct Report {
        Kind kind;
        ObjectPath path;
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
    struct Record {
        Kind kind;
        const ModelEntry* left;
        const ModelEntry* right;

        const ModelEntry& reported() const { return kind == Kind::LeftOnly ? *left : *right; }
    };

    std::vector<Record> m_records;
    mutable std::vector<Report> m_reports;
};
