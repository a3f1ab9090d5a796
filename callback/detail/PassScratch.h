#pragma once

#include "ChangeReader.h"
#include "ContextRuns.h"
#include "ReportedPaths.h"

#include <cstddef>
#include <vector>

namespace vadrel::detail {

/// The working memory of a pool's passes, kept from pass to pass so that a
/// pass after the host dropped its old states does not pay the allocator for
/// it again: the records grouped by type, the paths of the reported objects
/// as the agents read them, and the contexts of the agent being executed,
/// which read those paths. What it keeps is bounded: the grouping and the
/// paths the room of the largest pass up to kKeptReports reports and
/// segments, the contexts as much as ContextRuns::clear keeps, in at most
/// 1 + kKeptGathered buffers. A parallel pass gathers the contexts of
/// several agents at once, each in a buffer of gathered. A running pass
/// holds it, so a callback may destroy the pool meanwhile.
struct PassScratch {
    /// The most reports (and reported segments) whose room is kept for the next pass.
    static constexpr std::size_t kKeptReports = std::size_t{1} << 20;
    /// The most buffers of gathered kept for the next pass.
    static constexpr std::size_t kKeptGathered = 4;

    PassScratch() { contexts.readReportedFrom(&reported); }
    PassScratch(const PassScratch&) = delete;
    PassScratch& operator=(const PassScratch&) = delete;

    /// Returns the calls that the buffers' deliveries have made so far.
    std::size_t delivered() const noexcept {
        std::size_t calls = contexts.delivered();
        for (const ContextRuns& buffer : gathered) {
            calls += buffer.delivered();
        }
        return calls;
    }

    /// Empties everything for the next pass, keeping bounded room.
    void clear() noexcept {
        byType.clear(kKeptReports);
        reported.clear(kKeptReports);
        if (gathered.size() > kKeptGathered) {
            gathered.erase(gathered.begin() + kKeptGathered, gathered.end());
        }
        for (ContextRuns& buffer : gathered) {
            buffer.clear();
        }
    }

    ReportsByType byType;
    ReportedPaths reported;
    ContextRuns contexts;
    std::vector<ContextRuns> gathered;
};

} // namespace vadrel::detail
