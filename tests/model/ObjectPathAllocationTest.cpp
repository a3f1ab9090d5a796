// An object path fills its text and hash cache on first use: a refused
// allocation while it fills reaches the caller as std::bad_alloc and leaves
// the cache empty, so that the next call fills it (rather than waiting for a
// filler that will never finish). This binary replaces the global allocation
// functions with counting ones that can refuse.

#include "callback/Callback.h"

#include "support/AllocationAttempt.h"
#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using testing_support::attempt;
using testing_support::Attempt;

// Long enough that the text itself lives on the heap, besides its shared
// holder; its FNV-1a hash computed independently with Python (as in
// ObjectPathTest).
const std::string longText = "/Storey:storey-one/Zone:zone-number-one/Wall:wall-number-one";
constexpr std::uint64_t longTextHash = 0x46a4df4e15a14441ULL;

TEST(ObjectPathAllocationTest, ARefusedAllocationWhileFillingTheCacheLeavesItToBeFilledAgain) {
    SKIP_UNLESS_COUNTING();
    const std::size_t count = [] {
        const ObjectPath path(longText);
        return attempt(0, [&] { (void)path.text(); }).allocations;
    }();
    ASSERT_GT(count, 0u);
    for (std::size_t refused = 1; refused <= count; ++refused) {
        SCOPED_TRACE("refuse allocation " + std::to_string(refused) + " of " + std::to_string(count));
        for (const bool hashFirst : {false, true}) {
            SCOPED_TRACE(hashFirst ? "hash() first" : "text() first");
            const ObjectPath path(longText);
            const Attempt armed = attempt(refused, [&] { hashFirst ? (void)path.hash() : (void)path.text(); });
            EXPECT_TRUE(armed.refused);
            EXPECT_TRUE(armed.threwBadAlloc);
            EXPECT_EQ(armed.liveAfter, armed.liveBefore) << "the failed filling kept blocks";
            EXPECT_EQ(path.text(), longText);
            EXPECT_EQ(path.hash(), longTextHash);
            const ObjectPath copy(path);
            EXPECT_EQ(copy.text(), longText);
        }
    }
}

} // namespace
