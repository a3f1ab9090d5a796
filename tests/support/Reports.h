#pragma once

#include "callback/Callback.h"
#include "support/Segments.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace testing_support {

// The reports of a tree comparison as the randomized tests hold them: plain
// values that sort, compare and print.

/// One report of a comparison: its kind, the entry's path and, for a difference, the changed parameters.
struct Seen {
    TreeDifference::Kind kind;
    Segments path;
    std::vector<std::string> changed;

    bool operator<(const Seen& other) const {
        return std::tie(kind, path, changed) < std::tie(other.kind, other.path, other.changed);
    }
    bool operator==(const Seen& other) const {
        return kind == other.kind && path == other.path && changed == other.changed;
    }
};

/// Returns a report as "Kind /path changed...".
inline std::string describe(const Seen& seen) {
    const char* const kinds[] = {"LeftOnly", "RightOnly", "Difference"};
    std::string text = std::string(kinds[static_cast<int>(seen.kind)]) + " " + describe(seen.path);
    for (const std::string& name : seen.changed) {
        text += " " + name;
    }
    return text;
}

/// Returns the reports one a line, in their order.
inline std::string describe(const std::vector<Seen>& reports) {
    std::string text;
    for (const Seen& seen : reports) {
        text += "  " + describe(seen) + "\n";
    }
    return text;
}

/// Returns the reports of compareTrees(left, right), in the order made.
inline std::vector<Seen> libraryReports(const ModelTree& left, const ModelTree& right) {
    TreeDifference difference;
    compareTrees(left, right, difference);
    std::vector<Seen> reports;
    for (const TreeDifference::Report& report : difference.reports()) {
        reports.push_back({report.kind, report.path.segments(), report.changedParameters});
    }
    return reports;
}

/// Returns reports sorted, to be compared as a multiset.
inline std::vector<Seen> sorted(std::vector<Seen> reports) {
    std::sort(reports.begin(), reports.end());
    return reports;
}

/// Returns the reports only in expected and only in actual (both sorted), a few of each.
inline std::string mismatch(const std::vector<Seen>& expected, const std::vector<Seen>& actual) {
    std::vector<Seen> missing;
    std::vector<Seen> unexpected;
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(unexpected));
    std::ostringstream out;
    out << expected.size() << " expected, " << actual.size() << " reported";
    for (std::size_t i = 0; i < std::min<std::size_t>(missing.size(), 10); ++i) {
        out << "\n  missing:    " << describe(missing[i]);
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(unexpected.size(), 10); ++i) {
        out << "\n  unexpected: " << describe(unexpected[i]);
    }
    return out.str();
}

} // namespace testing_support
