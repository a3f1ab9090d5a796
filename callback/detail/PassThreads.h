#pragma once

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace vadrel::detail {

/// The threads that the passes of one pool may use: the host's cap
/// (CallbackPool::setMaxThreads), the oneTBB task arena that holds a cap
/// above 1, and the releases of dropped states that a parallel pass leaves
/// to the arena's threads. Work runs isolated: a thread waiting for the
/// pass's tasks takes none of the host's own tasks meanwhile, so no host
/// code runs in the middle of a pass's parallel part.
///
/// Threads: run and releaseLater are called by the thread that runs the
/// pool; the work they are given runs on the arena's threads.
class PassThreads {
public:
    /// Caps the threads at maxThreads (0: as many as oneTBB allows where the pass is called).
    explicit PassThreads(std::size_t maxThreads);
    PassThreads(const PassThreads&) = delete;
    PassThreads& operator=(const PassThreads&) = delete;

    /// Waits for the releases still under way.
    ~PassThreads();

    /// Returns the cap the host set.
    std::size_t maxThreads() const noexcept { return m_maxThreads; }

    /// Returns how many threads a pass could use now, the calling thread included.
    std::size_t available() const;

    /// Runs work() in the arena of the cap, isolated, and returns when it is
    /// done; an exception of work (or of one of its tasks) comes out here.
    template <class Work>
    void run(Work&& work) {
        const auto isolated = [&work] { tbb::this_task_arena::isolate(work); };
        if (m_arena) {
            m_arena->execute(isolated);
        } else {
            isolated();
        }
    }

    /// Lets a thread of the pool's arena drop held (the last handles of a
    /// state that the pass no longer reads), so that freeing it does not hold
    /// up the thread that called the pass. The next pass, and the destructor,
    /// wait for it first; a thread that waits frees it itself when no other
    /// took it. Drops it at once when no task can be made.
    void releaseLater(std::shared_ptr<const void> held) noexcept;

    /// Waits for the releases under way.
    void waitForReleases() noexcept;

private:
    // The arena of the releases: the cap's, or one of oneTBB's default size
    // (made on first use), so that they run and are waited for in one arena
    // whichever thread of the host runs the pool.
    tbb::task_arena& releaseArena() { return m_arena ? *m_arena : m_defaultArena; }

    std::size_t m_maxThreads;
    std::optional<tbb::task_arena> m_arena;
    tbb::task_arena m_defaultArena;
    tbb::task_group m_releases;
    bool m_releasing = false;
};

/// The distinct threads that worked on the parallel parts of one pass: each
/// task notes its thread (by its slot in the arena), and the pass reports
/// how many there were. Slots past the first 1,024 are not told apart.
class ThreadsSeen {
public:
    /// Notes the calling thread, a thread of the current arena.
    void note() noexcept;

    /// Returns the number of distinct threads noted, at least 1.
    std::size_t count() const noexcept;

private:
    static constexpr std::size_t kWords = 16;

    std::array<std::atomic<std::uint64_t>, kWords> m_seen{};
};

} // namespace vadrel::detail
