#pragma once

namespace vadrel::detail {

/// Marks, on this thread, the pool run whose agents are delivering: it holds
/// the flag that tells whether the pool still exists, so that an agent stops
/// delivering the rest of its contexts once a callback has destroyed the pool
/// running it. Runs nest (a callback may run another pool); each puts back the
/// run it found.
class ActiveRun {
public:
    /// Makes the run whose pool is alive while alive is true the active one.
    explicit ActiveRun(const bool& alive);
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;

    /// Puts back the run that was active before.
    ~ActiveRun();

    /// Answers whether the active run's pool has been destroyed; false outside any run.
    static bool stopped();

private:
    const bool* m_outer;
};

} // namespace vadrel::detail
