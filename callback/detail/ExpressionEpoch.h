#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vadrel::detail {

/// Counts, for one pool, the changes of whether one of its agents delivers
/// expression contexts: the pool's agents bump it, and a pool that reads the
/// count it saw last knows that none of its agents changed its answer. Each
/// pool has its own, so pools on different threads share nothing. Atomic only
/// so that an agent the pool has let go of may bump it from another thread.
struct ExpressionEpoch {
    std::atomic<std::uint64_t> changes{0};
};

/// The epochs of the pools that hold one agent. A pool joins when it takes
/// the agent and never leaves (a needless bump only makes that pool sweep its
/// invocation order again); the epochs of destroyed pools are dropped at the
/// next join. A copy starts empty: a copied agent belongs to no pool.
///
/// Threads: join and bump may run on any threads at once (pools on several
/// threads copying, filling or dropping pools that share the agent); a mutex
/// guards the list, which is touched only when a pool takes the agent or the
/// agent's expression state flips.
class PoolEpochs {
public:
    PoolEpochs() = default;
    PoolEpochs(const PoolEpochs&) : PoolEpochs() {}
    PoolEpochs& operator=(const PoolEpochs&) = delete;

    /// Makes bump reach epoch from now on (once, however often it joins).
    void join(const std::shared_ptr<ExpressionEpoch>& epoch) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_epochs.erase(std::remove_if(m_epochs.begin(), m_epochs.end(),
                                      [](const std::weak_ptr<ExpressionEpoch>& held) { return held.expired(); }),
                       m_epochs.end());
        const auto same = [&epoch](const std::weak_ptr<ExpressionEpoch>& held) { return held.lock() == epoch; };
        if (std::none_of(m_epochs.begin(), m_epochs.end(), same)) {
            m_epochs.push_back(epoch);
        }
    }

    /// Counts one change in the epoch of every pool that joined and still exists.
    void bump() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::weak_ptr<ExpressionEpoch>& held : m_epochs) {
            if (const std::shared_ptr<ExpressionEpoch> epoch = held.lock()) {
                epoch->changes.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::weak_ptr<ExpressionEpoch>> m_epochs;
};

} // namespace vadrel::detail
