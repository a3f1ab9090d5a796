#pragma once

#include <atomic>
#include <mutex>

namespace vadrel::detail {

/// Marks an answer built on first use, for const queries that several threads
/// may ask at once: the first caller builds it under a lock, every later one
/// sees it built with one atomic read. Unlike std::call_once, a build that
/// never waits costs no system call, which matters to answers made afresh on
/// every pass. A build that throws leaves it unbuilt, for the next caller.
class BuildOnce {
public:
    BuildOnce() = default;
    BuildOnce(const BuildOnce&) = delete;
    BuildOnce& operator=(const BuildOnce&) = delete;

    /// Runs build unless an earlier call completed it; holds lock meanwhile,
    /// so callers that come while it runs wait and then find it built.
    template <class Build>
    void operator()(std::mutex& lock, Build build) {
        if (m_built.load(std::memory_order_acquire)) {
            return;
        }
        const std::lock_guard<std::mutex> guard(lock);
        if (m_built.load(std::memory_order_relaxed)) {
            return;
        }
        build();
        m_built.store(true, std::memory_order_release);
    }

    /// Makes the answer unbuilt again, for an owner that drops what it built;
    /// needs a single caller, with no build or query running.
    void reset() noexcept { m_built.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_built{false};
};

} // namespace vadrel::detail
