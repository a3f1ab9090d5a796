#pragma once

#include "../PassStatistics.h"

#include <chrono>

namespace vadrel::detail {

/// Times one run of a pool and writes what it did into the pool's statistics
/// when it ends, however it ends, unless the pool is gone by then (alive
/// false). Reads the clock at most three times per run.
class RunRecord {
public:
    /// Starts the clock; target is written when the run ends.
    RunRecord(PassStatistics& target, const bool& alive) : m_target(target), m_alive(alive), m_start(Clock::now()) {}
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    ~RunRecord() {
        if (m_alive) {
            statistics.total = since(m_start);
            m_target = statistics;
        }
    }

    /// Notes that the comparison ends now.
    void comparisonDone() { statistics.comparison = since(m_start); }

    /// What the run did so far.
    PassStatistics statistics;

private:
    using Clock = std::chrono::steady_clock;

    static std::chrono::nanoseconds since(Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    }

    PassStatistics& m_target;
    const bool& m_alive;
    Clock::time_point m_start;
};

} // namespace vadrel::detail
