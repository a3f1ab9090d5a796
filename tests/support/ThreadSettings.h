#pragma once

#include "callback/CallbackPool.h"

#include <cstddef>
#include <vector>

namespace testing_support {

/// How a pool spreads its passes: the tests run each case under both
/// settings, which must make the same calls.
struct ThreadSetting {
    const char* name;
    std::size_t maxThreads;
    std::size_t threshold;

    /// Gives pool this setting.
    void applyTo(CallbackPool& pool) const {
        pool.setMaxThreads(maxThreads);
        pool.setParallelThreshold(threshold);
    }
};

/// Every pass on the calling thread alone.
inline constexpr ThreadSetting oneThread{"one thread", 1, CallbackPool::kParallelReports};

/// Every pass that reports anything spread over four threads (an arena may
/// have more threads than the machine has cores).
inline constexpr ThreadSetting fourThreads{"four threads", 4, 1};

/// Both settings, the one thread first.
inline const std::vector<ThreadSetting>& threadSettings() {
    static const std::vector<ThreadSetting> settings{oneThread, fourThreads};
    return settings;
}

} // namespace testing_support
