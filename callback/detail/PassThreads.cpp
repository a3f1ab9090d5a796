#include "callback/detail/PassThreads.h"

#include <algorithm>

namespace vadrel::detail {

// An arena only for a cap above 1: a cap of 1 never makes a task, and no
// cap runs in the arena of the caller, so that the host's own arena and
// tbb::global_control decide.
PassThreads::PassThreads(std::size_t maxThreads) : m_maxThreads(maxThreads) {
    if (maxThreads > 1) {
        m_arena.emplace(static_cast<int>(std::min<std::size_t>(maxThreads, 1U << 15)));
    }
}

PassThreads::~PassThreads() { waitForReleases(); }

std::size_t PassThreads::available() const {
    if (m_maxThreads == 1) {
        return 1;
    }
    const auto concurrency = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    return m_arena ? std::min(m_maxThreads, concurrency) : concurrency;
}

void PassThreads::releaseLater(std::shared_ptr<const void> held) noexcept {
    if (held.use_count() != 1) {
        return;
    }
    try {
        // A task runs as a const callable.
        struct Release {
            mutable std::shared_ptr<const void> held;
            void operator()() const { held.reset(); }
        } release{std::move(held)};
        releaseArena().execute([this, &release] { m_releases.run(std::move(release)); });
        m_releasing = true;
    } catch (...) {
        // held (or the task's copy of it) is dropped here, on this thread.
    }
}

void PassThreads::waitForReleases() noexcept {
    if (!m_releasing) {
        return;
    }
    m_releasing = false;
    try {
        releaseArena().execute([this] { m_releases.wait(); });
    } catch (...) {
        // A release never throws: freeing a tree's blocks does not fail.
    }
}

void ThreadsSeen::note() noexcept {
    const int slot = tbb::this_task_arena::current_thread_index();
    if (slot < 0) {
        return;
    }
    const std::size_t index = static_cast<std::size_t>(slot) % (kWords * 64);
    m_seen[index / 64].fetch_or(std::uint64_t{1} << (index % 64), std::memory_order_relaxed);
}

std::size_t ThreadsSeen::count() const noexcept {
    std::size_t seen = 0;
    for (const std::atomic<std::uint64_t>& word : m_seen) {
        for (std::uint64_t bits = word.load(std::memory_order_relaxed); bits != 0; bits &= bits - 1) {
            ++seen;
        }
    }
    return std::max<std::size_t>(seen, 1);
}

} // namespace vadrel::detail
