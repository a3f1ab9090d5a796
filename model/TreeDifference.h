#pragma once

#include "model/Export.h"
#include "model/ModelEntry.h"
#include "model/ObjectPath.h"

#include <string>
#include <vector>

/// Records the reports of a comparison of an older (left) and a newer (right) model tree.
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

    /// Records an object present only in the older tree.
    void onLeftOnly(const ModelEntry& entry);

    /// Records an object present only in the newer tree.
    void onRightOnly(const ModelEntry& entry);

    /// Records an object present in both trees with differing parameters.
    void onDifference(const ModelEntry& left, const ModelEntry& right);

    /// Returns the reports in the order received.
    const std::vector<Report>& reports() const;

private:
    std::vector<Report> m_reports;
};
