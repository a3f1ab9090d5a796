#pragma once

#include "ChangeReader.h"
#include "ContextRuns.h"

namespace vadrel::detail {

/// The working memory of a pool's passes, kept from pass to pass so that a
/// pass after the host dropped its old states does not pay the allocator for
/// it again: the records grouped by type, and the contexts of the agent being
/// executed. What it keeps is bounded: the grouping holds one pointer per
/// report of the largest pass up to kKeptReports, the contexts as much as
/// ContextRuns::clear keeps. A running pass holds it, so a callback may
/// destroy the pool meanwhile.
struct PassScratch {
    /// The most reports whose grouping is kept for the next pass.
    static constexpr std::size_t kKeptReports = std::size_t{1} << 16;

    ReportsByType byType;
    ContextRuns contexts;
};

} // namespace vadrel::detail
