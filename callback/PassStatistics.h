#pragma once

#include <chrono>
#include <cstddef>

namespace vadrel {

/// What the last run of a pool did: invokeCallbacks fills every field,
/// invokeCallbacksFor all but comparison (0 there, and reportedObjects counts
/// the paths it was given). A run that ended by an exception tells what was
/// done until then.
///
/// Threads: a plain value, read on the thread that runs the pool.
struct PassStatistics {
    /// The objects the comparison reported (added, changed and removed), or the paths of a targeted run.
    std::size_t reportedObjects = 0;
    /// The agents that were run; the others were skipped without being looked at.
    std::size_t agentsRun = 0;
    /// The calls of host functions made.
    std::size_t calls = 0;
    /// The threads that worked on the run, the calling thread included (1 for a run on that thread alone).
    std::size_t threads = 0;
    /// The time the comparison of the two states took.
    std::chrono::nanoseconds comparison{0};
    /// The time of the whole run, the comparison and the calls included.
    std::chrono::nanoseconds total{0};
};

} // namespace vadrel
