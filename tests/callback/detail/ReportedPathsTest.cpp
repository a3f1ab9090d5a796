// The paths of a pass's reports read back as their objects' paths, whether
// each is copied on first use or all are copied up front in chunks on
// several threads, whose types are renumbered into one numbering.

#include "callback/detail/ReportedPaths.h"

#include "callback/detail/PassThreads.h"
#include "model/CompareTrees.h"
#include "model/ModelEditor.h"

#include "support/NamesDifferingLate.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

using vadrel::detail::ReportedPaths;
using Segments = std::vector<std::pair<std::string, std::string>>;

// Returns the segments of report i as paths reads them back.
Segments readBack(ReportedPaths& paths, std::size_t i, const ObjectPath& path) {
    Segments segments;
    const auto [first, last] = paths.segmentsOf(i, path);
    for (auto segment = first; segment != last; ++segment) {
        segments.emplace_back(paths.typeName(segment->type),
                              std::string(paths.names() + segment->nameOffset, segment->nameSize));
    }
    return segments;
}

// Objects of 40 types (more than a type list is scanned for) at depths 1 to
// 3, whose names agree in their first 30 bytes and differ after them by
// bytes below and above 0x80, some of them empty: thousands of reports,
// so that many chunks meet each type.
ModelTree manyTypes(int value) {
    ModelEditor editor{ModelTree()};
    for (std::size_t i = 0; i < 3000; ++i) {
        const std::string name =
            i % 97 == 0 ? std::string()
                        : testing_support::sharedPrefix(30) + (i % 2 ? "\xe2\x82\xac" : "e") + std::to_string(i);
        std::string path = "/T" + std::to_string(i % 40) + ":" + name;
        if (i % 3 > 0) {
            path += "/U" + std::to_string(i % 7) + ":u";
        }
        if (i % 3 > 1) {
            path += "/T" + std::to_string((i + 1) % 40) + ":deep";
        }
        editor.setParameter(ObjectPath(path), "p", IntegerParameter(value));
    }
    return editor.commit();
}

TEST(ReportedPathsTest, PathsCopiedUpFrontOnSeveralThreadsReadBackAsCopiedOnFirstUse) {
    TreeDifference difference;
    compareTrees(manyTypes(1), manyTypes(2), difference);
    const TreeDifference::ChangeRecord& record = *difference.record();
    ASSERT_GE(record.size(), 3000U);

    ReportedPaths upFront;
    upFront.reset(record.size());
    vadrel::detail::ThreadsSeen threads;
    tbb::task_arena(4).execute([&] { upFront.encodeAll(record, threads); });
    EXPECT_LE(threads.count(), 4U);

    // Read on first use in the opposite order, so the types are met in another order.
    ReportedPaths onFirstUse;
    onFirstUse.reset(record.size());
    for (std::size_t i = record.size(); i-- > 0;) {
        readBack(onFirstUse, i, record.records()[i].reported().path());
    }
    for (std::size_t i = 0; i < record.size(); ++i) {
        const ObjectPath& path = record.records()[i].reported().path();
        const Segments expected(path.segments().begin(), path.segments().end());
        ASSERT_EQ(readBack(upFront, i, path), expected) << "report " << i;
        ASSERT_EQ(readBack(onFirstUse, i, path), expected) << "report " << i;
    }
    EXPECT_EQ(upFront.typeCount(), onFirstUse.typeCount());
}

} // namespace
