#pragma once

#include "callback/Callback.h"
#include "support/PlainComparison.h"
#include "support/ReportOrder.h"
#include "support/Reports.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// The check of one compareTrees call for the randomized tests: the reports
// as a multiset, their order, and a second comparison that reports the same
// in the same order. Only the first few failures are told in full.

/// What the checks of one test saw.
struct ComparisonTotals {
    std::size_t cases = 0;
    std::size_t reports = 0;
    std::size_t failures = 0;
};

/// Checks actual (the library's reports in the order made) and again (those
/// of a second comparison of the same trees) against expected.
inline void expectSameReports(const ModelTree& left, const std::vector<Seen>& actual, const std::vector<Seen>& again,
                              const std::vector<Seen>& expected, const std::string& what, ComparisonTotals& totals) {
    ++totals.cases;
    totals.reports += expected.size();
    const std::vector<Seen> wanted = sorted(expected);
    const std::vector<Seen> reported = sorted(actual);
    const std::string fault = orderFault(actual, left);
    if (reported == wanted && fault.empty() && again == actual) {
        return;
    }
    if (++totals.failures > 5) {
        return; // the first few failures say enough
    }
    ADD_FAILURE() << what << (fault.empty() ? "" : "\norder: " + fault)
                  << (reported == wanted ? "" : "\n" + mismatch(wanted, reported))
                  << (again == actual ? "" : "\na second comparison reports otherwise:\n" + describe(again))
                  << (actual.size() > 40 ? "" : "\nreported, in order:\n" + describe(actual));
}

/// Checks compareTrees(left, right) against the plain full comparison. The
/// library compares first, then the plain walk, then the library again: what
/// the first walks read changes no report, not even their order.
inline void checkComparison(const ModelTree& left, const ModelTree& right, const std::string& what,
                            ComparisonTotals& totals) {
    const std::vector<Seen> actual = libraryReports(left, right);
    const std::vector<Seen> expected = plainReports(left, right);
    const std::vector<Seen> again = libraryReports(left, right);
    expectSameReports(left, actual, again, expected, what, totals);
}

/// Checks compareTrees(left, right) against reports written out.
inline void expectReports(const ModelTree& left, const ModelTree& right, const std::vector<Seen>& expected,
                          const std::string& what, ComparisonTotals& totals) {
    const std::vector<Seen> actual = libraryReports(left, right);
    const std::vector<Seen> again = libraryReports(left, right);
    expectSameReports(left, actual, again, expected, what, totals);
}

} // namespace testing_support
