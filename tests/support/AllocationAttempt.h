#pragma once

// Runs an operation with one of its allocations refused and checks how it
// ended. Needs the counting allocation functions of CountingAllocator.h in
// the same test binary.

#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

namespace testing_support {

// What one attempt of an operation did: how it ended, how many allocations it
// made, whether and how the armed one was refused, and the live blocks
// before and after it.
struct Attempt {
    bool threwBadAlloc;
    std::size_t allocations;
    std::size_t quietAllocations;
    bool refused;
    bool refusedQuietly;
    long long liveBefore;
    long long liveAfter;
};

// Runs operation with the allocation numbered refuseAt refused (0: none). The
// bad_alloc object itself comes from the runtime's exception storage, not
// from operator new, so it does not disturb the count of live blocks.
template <class Operation>
Attempt attempt(std::size_t refuseAt, Operation operation) {
    Attempt result{};
    result.liveBefore = ledger.liveBlocks;
    ledger.counted = 0;
    ledger.quietCalls = 0;
    ledger.refused = false;
    ledger.refusedQuietly = false;
    ledger.refuseAt = refuseAt;
    try {
        operation();
    } catch (const std::bad_alloc&) {
        result.threwBadAlloc = true;
    }
    ledger.refuseAt = 0;
    result.allocations = ledger.counted;
    result.quietAllocations = ledger.quietCalls;
    result.refused = ledger.refused;
    result.refusedQuietly = ledger.refusedQuietly;
    result.liveAfter = ledger.liveBlocks;
    return result;
}

// Checks how an attempt armed at refuseAt ended, given the allocations the
// operation makes when nothing is refused: a refused allocation must reach
// the host as std::bad_alloc (a refused nothrow one may be coped with), and
// beyond the count the operation must complete untouched.
inline void expectEnding(const Attempt& armed, std::size_t refuseAt, std::size_t count) {
    if (refuseAt > count) {
        EXPECT_FALSE(armed.refused);
        EXPECT_FALSE(armed.threwBadAlloc);
        EXPECT_EQ(armed.allocations, count);
        return;
    }
    EXPECT_TRUE(armed.refused);
    if (!armed.refusedQuietly) {
        EXPECT_TRUE(armed.threwBadAlloc) << "the refused allocation did not reach the host";
    }
}

} // namespace testing_support
