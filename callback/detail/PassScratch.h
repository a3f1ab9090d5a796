#pragma once

#include "ChangeReader.h"
#include "ContextRuns.h"
#include "ReportedPaths.h"

namespace vadrel::detail {

/// The working memory of a pool's passes, kept from pass to pass so that a
/// pass after the host dropped its old states does not pay the allocator for
/// it again: the records grouped by type, the paths of the reported objects
/// as the agents read them, and the contexts of the agent being executed,
/// which read those paths. What it keeps is bounded: the grouping and the
/// paths the room of the largest pass up to kKeptReports reports and
/// segments, the contexts as much as ContextRuns::clear keeps. A running pass
/// holds it, so a callback may destroy the pool meanwhile.
struct PassScratch {
    /// The most reports (and reported segments) whose room is kept for the next pass.
    static constexpr std::size_t kKeptReports = std::size_t{1} << 20;

    PassScratch() { contexts.readReportedFrom(&reported); }
    PassScratch(const PassScratch&) = delete;
    PassScratch& operator=(const PassScratch&) = delete;

    ReportsByType byType;
    ReportedPaths reported;
    ContextRuns contexts;
};

} // namespace vadrel::detail
