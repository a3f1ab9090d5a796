// Refuses the n-th allocation of one pool operation, for every n the
// operation makes, and checks that the failure reaches the host as
// std::bad_alloc, leaves the pool working and consistent, and leaks nothing.
// This binary replaces the global allocation functions with counting ones.

#include "callback/Callback.h"

#include "support/AllocationAttempt.h"
#include "support/CountingAllocator.h"
#include "support/RecordingAgents.h"
#include "support/ThreadSettings.h"
#include "support/WatchedBuilding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::appendState;
using testing_support::Attempt;
using testing_support::attempt;
using testing_support::expectEnding;
using testing_support::ledger;

// Calls of the host functions, kept in fixed storage: recording inside a
// measured window allocates nothing.
class DeliveryLog {
public:
    /// Records one call; a context too long for the storage is cut short.
    void add(const char* tag, const Context& context) noexcept {
        if (m_size == m_deliveries.size()) {
            m_overflow = true;
            return;
        }
        Delivery& delivery = m_deliveries[m_size++];
        delivery.tag = tag;
        std::size_t length = 0;
        for (const auto& [type, name] : context) {
            append(delivery.context, length, " ");
            append(delivery.context, length, type.c_str());
            append(delivery.context, length, ":");
            append(delivery.context, length, name.c_str());
        }
        delivery.context[length] = '\0';
    }

    /// Returns the calls as "tag Type:name ..." and empties the log.
    std::vector<std::string> take() {
        std::vector<std::string> calls;
        for (std::size_t i = 0; i < m_size; ++i) {
            calls.push_back(std::string(m_deliveries[i].tag) + m_deliveries[i].context.data());
        }
        if (m_overflow) {
            calls.push_back("more calls than the log holds");
        }
        m_size = 0;
        m_overflow = false;
        return calls;
    }

private:
    struct Delivery {
        const char* tag;
        std::array<char, 64> context;
    };

    static void append(std::array<char, 64>& text, std::size_t& length, const char* part) noexcept {
        for (; *part != '\0' && length + 1 < text.size(); ++part) {
            text[length++] = *part;
        }
    }

    std::array<Delivery, 16> m_deliveries{};
    std::size_t m_size = 0;
    bool m_overflow = false;
};

// The user data of one host function.
struct Listener {
    const char* tag;
    DeliveryLog* log;
};

void deliver(const std::map<std::string, std::string>& context, void* userData) {
    const auto* listener = static_cast<const Listener*>(userData);
    listener->log->add(listener->tag, context);
}

using Calls = std::vector<std::string>;

ParameterValue area(double value) { return RealParameter(value); }

// A building whose first edit adds a zone, removes one and changes a wall's
// area, watched by four agents of different kinds (an "_all_" path, every
// kind of object change, a watched parameter, pending expression contexts).
class Building {
public:
    Building() {
        testing_support::addBuildingWatchers(pool, [this](const char* tag) { return callback(tag); });
        appendState(states, &testing_support::firstBuildingEdit);
    }

    Building(const Building&) = delete;
    Building& operator=(const Building&) = delete;

    // A further edit: a new area on the wall w3 and a new zone z5.
    void editAgain() {
        appendState(states, [](ModelEditor& editor) {
            editor.setParameter(ObjectPath("/Zone:z2/Wall:w3"), "Area", area(30.0)).addObject(ObjectPath("/Zone:z5"));
        });
    }

    // Runs the first pass once on a copy of the pool, which shares the
    // states and the agents: the caches that a pass fills on first reading
    // (the text forms and hashes of paths) then exist before a measured pass.
    void createLazyParts() {
        CallbackPool(pool).invokeCallbacks();
        log.take();
    }

    // Runs the first pass once on the pool itself and takes its checkpoint
    // back to the first state: the pool then holds the working memory that
    // it keeps from pass to pass, and the next pass sees the same change.
    void warmPool() {
        pool.invokeCallbacks();
        pool.resetCheckpoint();
        log.take();
    }

    /// Makes an agent whose function records into the log under tag.
    std::shared_ptr<CallbackAgent> agent(const char* tag, const std::vector<std::string>& objectPaths,
                                         const std::vector<std::string>& parameterPaths,
                                         CallbackAgent::CallbackSpec spec) {
        return std::make_shared<CallbackAgent>(callback(tag), objectPaths, parameterPaths, spec, false);
    }

    /// Returns a function recording into the log under tag.
    StateCallback callback(const char* tag) {
        return StateCallback{&deliver, &m_listeners.emplace_back(Listener{tag, &log})};
    }

    StateList states{testing_support::firstBuilding()};
    DeliveryLog log;
    CallbackPool pool{states};

private:
    std::list<Listener> m_listeners;
};

// Every call of the first pass, in order: the agents in the order of
// addition, each agent's contexts in ascending order.
const Calls firstPass = {
    "walls Wall:w1 Zone:z1", "walls Wall:w2 Zone:z1",   "zones Zone:z3",   "zones Zone:z4",
    "areas Wall:w1 Zone:z1", "pending Wall:w3 Zone:z2", "pending Zone:z1",
};

// The pass after editAgain.
const Calls passAfterFurtherEdit = {
    "walls Wall:w3 Zone:z2", "zones Zone:z5", "areas Wall:w3 Zone:z2", "pending Wall:w3 Zone:z2", "pending Zone:z1",
};

Calls firstCalls(const Calls& calls, std::size_t count) {
    return Calls(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(std::min(count, calls.size())));
}

// Checks that the calls of a failed operation are the first calls of a
// complete one, and no fewer than those of the attempt before.
void expectBeginningOf(const Calls& made, const Calls& complete, std::size_t& madeBefore) {
    EXPECT_LE(made.size(), complete.size());
    EXPECT_EQ(made, firstCalls(complete, made.size()));
    EXPECT_GE(made.size(), madeBefore) << "a later refusal made fewer calls";
    madeBefore = made.size();
}

// Checks the calls of a pass that threw (or not) and of the passes after it:
// a failed pass made the first calls of the complete one (with madeBefore,
// at least as many as the failure before it) and left the checkpoint, so the
// next pass makes them all; then nothing is left to report, and a further
// edit is reported alone.
void expectPassesAfter(Building& building, bool threw, std::size_t* madeBefore) {
    const Calls made = building.log.take();
    if (threw) {
        if (madeBefore != nullptr) {
            expectBeginningOf(made, firstPass, *madeBefore);
        } else {
            EXPECT_LE(made.size(), firstPass.size());
            EXPECT_EQ(made, firstCalls(firstPass, made.size()));
        }
        building.pool.invokeCallbacks();
        EXPECT_EQ(building.log.take(), firstPass);
    } else {
        EXPECT_EQ(made, firstPass);
    }
    building.pool.invokeCallbacks();
    EXPECT_EQ(building.log.take(), Calls{});
    building.editAgain();
    building.pool.invokeCallbacks();
    EXPECT_EQ(building.log.take(), passAfterFurtherEdit);
}

std::size_t allocationsOfAPass(bool treesRead) {
    Building building;
    if (treesRead) {
        building.createLazyParts();
        building.warmPool();
    }
    return attempt(0, [&] { building.pool.invokeCallbacks(); }).allocations;
}

// A pool keeps a few blocks of working memory from its first pass that runs
// an agent (the records grouped by type, the buffers of the contexts),
// never more than this many whatever the passes; every later pass frees all
// it allocates, and the pool frees what it kept.
constexpr long long kKeptBlocks = 16;

TEST(AllocationFailureTest, CountingAllocatorSeesThePoolsAllocations) {
    SKIP_UNLESS_COUNTING();
    // What outlives every pool (the shared empty record, the comparison's
    // block that the thread keeps) exists from the first pass on.
    Building().pool.invokeCallbacks();
    const long long baseline = ledger.liveBlocks;
    Attempt pass{};
    {
        Building building;
        building.createLazyParts();
        pass = attempt(0, [&] { building.pool.invokeCallbacks(); });
        EXPECT_GT(pass.allocations, 0U);
        EXPECT_FALSE(pass.threwBadAlloc);
        EXPECT_GT(pass.liveAfter, pass.liveBefore);
        EXPECT_LE(pass.liveAfter - pass.liveBefore, kKeptBlocks);
        EXPECT_EQ(building.log.take(), firstPass);

        building.pool.resetCheckpoint();
        const Attempt again = attempt(0, [&] { building.pool.invokeCallbacks(); });
        EXPECT_EQ(again.liveAfter, again.liveBefore);
        EXPECT_EQ(building.log.take(), firstPass);
    }
    EXPECT_EQ(ledger.liveBlocks, baseline) << "the pool did not free the memory it kept";
    RecordProperty("passAllocations", std::to_string(pass.allocations));
    RecordProperty("passNothrowAllocations", std::to_string(pass.quietAllocations));
    RecordProperty("blocksKeptByThePool", std::to_string(pass.liveAfter - pass.liveBefore));
}

// The allocations of the first pass after an edit that changes walls of one
// zone, by a pool that ran an earlier pass of as many changes (so it holds its
// working memory), with the old state dropped before the pass, as a host
// runs it. One agent watches the walls.
std::size_t allocationsOfAPassOver(std::size_t walls, const testing_support::ThreadSetting& threads) {
    StateList states{ModelTree()};
    const auto edit = [&states, walls](double area) {
        appendState(states, [walls, area](ModelEditor& editor) {
            for (std::size_t i = 0; i < walls; ++i) {
                editor.setParameter(ObjectPath("/Zone:z1/Wall:w" + std::to_string(i)), "Area", RealParameter(area));
            }
        });
    };
    edit(1.0);
    std::size_t calls = 0;
    CallbackPool pool(states);
    threads.applyTo(pool);
    pool.addCallback("walls", vadrel::makeCallbackAgent([&calls](const Context&) { ++calls; }, {"Zone/Wall"}, {},
                                                        CallbackAgent::Changed));
    edit(2.0);
    pool.invokeCallbacks();
    edit(3.0);
    states.erase(states.begin(), std::prev(states.end()));
    calls = 0;
    const Attempt pass = attempt(0, [&] { pool.invokeCallbacks(); });
    EXPECT_EQ(calls, walls);
    return pass.allocations;
}

// A pass on one thread allocates a number of blocks that grows with the
// logarithm of its size at most (the records of the change grow
// geometrically), not with the objects it reports or the calls it makes. A
// pass spread over threads also allocates for its tasks (the comparison's
// parts, their records): a number that follows the tasks, far below the
// objects it reports.
TEST(AllocationFailureTest, APassOverManyChangedObjectsMakesABoundedNumberOfAllocations) {
    SKIP_UNLESS_COUNTING();
    const std::size_t few = allocationsOfAPassOver(1000, testing_support::oneThread);
    const std::size_t many = allocationsOfAPassOver(100000, testing_support::oneThread);
    RecordProperty("allocationsOver1000", std::to_string(few));
    RecordProperty("allocationsOver100000", std::to_string(many));
    EXPECT_LE(many, few + 64);
    EXPECT_LE(many, 256U);
    const std::size_t spread = allocationsOfAPassOver(100000, testing_support::fourThreads);
    RecordProperty("allocationsOver100000OnFourThreads", std::to_string(spread));
    EXPECT_LE(spread, 100000U / 16);
}

// For every allocation n of one pass: the refusal reaches the host, the
// calls made are the first calls of the pass, the checkpoint stays (the
// next pass reports the whole change again, the one after it nothing), a
// further edit is reported alone, and nothing outlives the building. Over
// trees already read, by a pool that holds its working memory already, the
// failed pass must also free at once all it allocated; over trees never
// read, by a pool that has yet to make its working memory, it may leave the
// parts that the comparison creates on first reading, which belong to the
// trees, and the memory the pool keeps.
TEST(AllocationFailureTest, RefusalAtAnyAllocationOfAPassKeepsTheCheckpointAndLeaksNothing) {
    SKIP_UNLESS_COUNTING();
    for (const bool treesRead : {true, false}) {
        SCOPED_TRACE(treesRead ? "trees already read" : "trees never read");
        const std::size_t count = allocationsOfAPass(treesRead);
        RecordProperty(treesRead ? "injectionPointsTreesRead" : "injectionPointsTreesNeverRead", std::to_string(count));
        std::size_t madeBefore = 0;
        for (std::size_t n = 1; n <= count + 1; ++n) {
            SCOPED_TRACE("refuse allocation " + std::to_string(n) + " of " + std::to_string(count));
            const long long baseline = ledger.liveBlocks;
            {
                Building building;
                if (treesRead) {
                    building.createLazyParts();
                    building.warmPool();
                }

                const Attempt armed = attempt(n, [&] { building.pool.invokeCallbacks(); });
                expectEnding(armed, n, count);
                if (treesRead) {
                    EXPECT_EQ(armed.liveAfter, armed.liveBefore) << "the failed pass did not free what it allocated";
                }
                expectPassesAfter(building, armed.threwBadAlloc, &madeBefore);
            }
            EXPECT_EQ(ledger.liveBlocks, baseline) << "blocks outlived the building";
        }
    }
}

// The same over a pass spread over four threads, by a pool whose passes ran
// so before (so oneTBB's threads and arena exist): a refusal, on whichever
// thread, reaches the host as std::bad_alloc, and then the calls made are the
// first calls of the pass and the checkpoint stays, or is coped with, and
// then the pass made all its calls. How the work splits varies, and with it
// the count and order of the allocations: each is refused in turn, and some
// past them. What is leaked shows under the address sanitizer's leak check:
// the count of live blocks cannot tell it from the caches oneTBB's threads
// keep and drop at their own pace.
TEST(AllocationFailureTest, RefusalAtAnyAllocationOfAParallelPassKeepsTheCheckpointAndLeaksNothing) {
    SKIP_UNLESS_COUNTING();
    const auto warmed = [](Building& building) {
        testing_support::fourThreads.applyTo(building.pool);
        building.createLazyParts();
        building.warmPool();
    };
    std::size_t count = 0;
    {
        Building building;
        warmed(building);
        count = testing_support::allocationsOf([&building] { building.pool.invokeCallbacks(); });
    }
    std::size_t refusals = 0;
    for (std::size_t n = 1; n <= count + 16; ++n) {
        SCOPED_TRACE("refuse allocation " + std::to_string(n) + " of about " + std::to_string(count));
        {
            Building building;
            warmed(building);
            const Attempt armed = attempt(n, [&] { building.pool.invokeCallbacks(); });
            refusals += armed.threwBadAlloc ? 1 : 0;
            expectPassesAfter(building, armed.threwBadAlloc, nullptr);
        }
    }
    EXPECT_GT(refusals, 0U);
}

// The paths select, in this order: areas and walls (ascending names) for
// the wall w1, zones for the zone z4, areas for the parameter.
const std::vector<std::string> targetedObjects = {"/Zone:z1/Wall:w1", "Zone:z4"};
const std::vector<std::string> targetedParameters = {"/Zone:z2/Wall:w3/Area"};
const Calls targetedCalls = {
    "areas Wall:w1 Zone:z1",
    "walls Wall:w1 Zone:z1",
    "zones Zone:z4",
    "areas Wall:w3 Zone:z2",
};

// The same for one targeted invocation with texts; it must leave the pool
// as it was, the checkpoint included.
TEST(AllocationFailureTest, RefusalAtAnyAllocationOfATargetedInvocationLeavesThePoolAsItWas) {
    SKIP_UNLESS_COUNTING();
    const std::size_t count = [] {
        Building building;
        return attempt(0, [&] { building.pool.invokeCallbacksFor(targetedObjects, targetedParameters); }).allocations;
    }();
    RecordProperty("injectionPoints", std::to_string(count));
    std::size_t madeBefore = 0;
    for (std::size_t n = 1; n <= count + 1; ++n) {
        SCOPED_TRACE("refuse allocation " + std::to_string(n) + " of " + std::to_string(count));
        const long long baseline = ledger.liveBlocks;
        {
            Building building;

            const Attempt armed =
                attempt(n, [&] { building.pool.invokeCallbacksFor(targetedObjects, targetedParameters); });
            expectEnding(armed, n, count);
            EXPECT_EQ(armed.liveAfter, armed.liveBefore) << "the failed invocation did not free what it allocated";
            const Calls made = building.log.take();
            if (armed.threwBadAlloc) {
                expectBeginningOf(made, targetedCalls, madeBefore);
            } else {
                EXPECT_EQ(made, targetedCalls);
            }
            building.pool.invokeCallbacksFor(targetedObjects, targetedParameters);
            EXPECT_EQ(building.log.take(), targetedCalls);
            building.pool.invokeCallbacks();
            EXPECT_EQ(building.log.take(), firstPass);
        }
        EXPECT_EQ(ledger.liveBlocks, baseline) << "blocks outlived the building";
    }
}

// Longer than the strings kept inline, so that copying it allocates.
const std::string lateName = "agent-registered-after-the-others";

// Whether the agent is registered under lateName: the name leads to it and
// marks it new, and the invocation order holds it (the host holds one
// reference, the index and the order one each).
struct Registration {
    bool named;
    bool isNew;
    bool inOrder;

    bool operator==(const Registration& other) const {
        return named == other.named && isNew == other.isNew && inOrder == other.inOrder;
    }
};

bool lists(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

Registration registrationOf(const CallbackPool& pool, const std::shared_ptr<CallbackAgent>& agent) {
    Registration registration{};
    registration.named =
        lists(pool.getCallbackNamesWithAspect(ModelAspect("Zone")), lateName) && pool.getCallback(lateName) == agent;
    registration.isNew = lists(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), lateName);
    const long references = agent.use_count() - 1 - (registration.named ? 1 : 0);
    EXPECT_TRUE(references == 0 || references == 1) << references << " references besides the host's and the index's";
    registration.inOrder = references == 1;
    return registration;
}

constexpr Registration registered{true, true, true};
constexpr Registration unregistered{false, false, false};

// The passes with the agent added under lateName last.
const Calls firstPassWithLateAgent = {
    "walls Wall:w1 Zone:z1", "walls Wall:w2 Zone:z1",   "zones Zone:z3",   "zones Zone:z4",
    "areas Wall:w1 Zone:z1", "pending Wall:w3 Zone:z2", "pending Zone:z1", "late Zone:z4",
};
const Calls furtherPassWithLateAgent = {
    "walls Wall:w3 Zone:z2",   "zones Zone:z5",   "areas Wall:w3 Zone:z2",
    "pending Wall:w3 Zone:z2", "pending Zone:z1", "late Zone:z5",
};

// For every allocation n of addCallback under a new name: the refusal
// reaches the host and leaves the pool exactly as it was (no name, no mark
// as new, nothing in the invocation order); the pool then passes as before,
// takes the agent again, runs it once, and frees everything with the
// building. The pool is a copy, whose invocation order has no spare room
// (the copy of a vector allocates exactly its size), so making room allocates.
TEST(AllocationFailureTest, RefusalAtAnyAllocationOfAddCallbackUnderANewNameChangesNothing) {
    SKIP_UNLESS_COUNTING();
    const std::size_t count = [] {
        Building building;
        CallbackPool pool(building.pool);
        const auto late = building.agent("late", {"Zone"}, {}, CallbackAgent::FirstKind);
        return attempt(0, [&] { pool.addCallback(lateName, late); }).allocations;
    }();
    RecordProperty("injectionPoints", std::to_string(count));
    for (std::size_t n = 1; n <= count + 1; ++n) {
        SCOPED_TRACE("refuse allocation " + std::to_string(n) + " of " + std::to_string(count));
        const long long baseline = ledger.liveBlocks;
        {
            Building building;
            CallbackPool pool(building.pool);
            const auto late = building.agent("late", {"Zone"}, {}, CallbackAgent::FirstKind);

            const Attempt armed = attempt(n, [&] { pool.addCallback(lateName, late); });
            expectEnding(armed, n, count);
            EXPECT_TRUE(registrationOf(pool, late) == (armed.threwBadAlloc ? unregistered : registered));

            pool.invokeCallbacks();
            EXPECT_EQ(building.log.take(), armed.threwBadAlloc ? firstPass : firstPassWithLateAgent);
            if (armed.threwBadAlloc) {
                pool.addCallback(lateName, late);
                EXPECT_TRUE(registrationOf(pool, late) == registered);
            }
            building.editAgain();
            pool.invokeCallbacks();
            EXPECT_EQ(building.log.take(), furtherPassWithLateAgent);
        }
        EXPECT_EQ(ledger.liveBlocks, baseline) << "blocks outlived the building";
    }
}

// The calls of the agents "old" and "late" alone, in order.
Calls callsOfOldAndLate(const Calls& calls) {
    Calls kept;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(kept),
                 [](const std::string& call) { return call.rfind("old ", 0) == 0 || call.rfind("late ", 0) == 0; });
    return kept;
}

// For every allocation n of addCallback under a name that leads to another
// agent: a refusal leaves the name leading to the old agent, reachable by
// targeted invocation under each of its type paths, and the new one
// unregistered. When the new agent shares one type path with the old one
// and adds others, a refusal while filing the added ones must leave the old
// agent filed under the shared one.
TEST(AllocationFailureTest, RefusalAtAnyAllocationOfAddCallbackUnderAReusedNameKeepsTheOldAgent) {
    SKIP_UNLESS_COUNTING();
    struct Watches {
        std::vector<std::string> objects;
        std::vector<std::string> parameters;
    };
    struct Case {
        std::string what;
        std::string property; // the name of the recorded count of allocations
        Watches old;
        Watches late;
        Calls oldCalls;  // of the targeted invocation, when the name leads to the old agent
        Calls lateCalls; // ... to the new one
    };
    const std::vector<Case> cases{
        {"the same type paths",
         "injectionPointsSameTypePaths",
         {{"Zone"}, {}},
         {{"Zone"}, {}},
         {"old Zone:z9"},
         {"late Zone:z9"}},
        {"one type path shared, others added",
         "injectionPointsTypePathsAdded",
         {{"Zone"}, {"Zone/Wall/Area"}},
         {{"Zone", "Roof"}, {"Zone/Wall/Area", "Roof/Area"}},
         {"old Zone:z9", "old Wall:w9 Zone:z9"},
         {"late Zone:z9", "late Roof:r9", "late Wall:w9 Zone:z9", "late Roof:r9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto armedRun = [&c](std::size_t n) {
            Building building;
            CallbackPool pool(building.pool);
            const auto old = building.agent("old", c.old.objects, c.old.parameters, CallbackAgent::FirstKind);
            const auto late = building.agent("late", c.late.objects, c.late.parameters, CallbackAgent::FirstKind);
            pool.addCallback(lateName, old);
            pool.clearNewCallbackNames();
            const Attempt armed = attempt(n, [&] { pool.addCallback(lateName, late); });
            const bool threw = armed.threwBadAlloc;
            EXPECT_EQ(pool.getCallback(lateName), threw ? old : late);
            EXPECT_EQ(lists(pool.getNewCallbackNamesWithAspect(ModelAspect("Zone")), lateName), !threw);
            EXPECT_EQ(late.use_count(), threw ? 1 : 3)
                << "the new agent is held by the index and the order, or by neither";
            pool.invokeCallbacksFor(std::vector<std::string>{"/Zone:z9", "/Roof:r9"},
                                    std::vector<std::string>{"/Zone:z9/Wall:w9/Area", "/Roof:r9/Area"});
            EXPECT_EQ(callsOfOldAndLate(building.log.take()), threw ? c.oldCalls : c.lateCalls);
            return armed;
        };
        const std::size_t count = armedRun(0).allocations;
        RecordProperty(c.property, std::to_string(count));
        for (std::size_t n = 1; n <= count + 1; ++n) {
            SCOPED_TRACE("refuse allocation " + std::to_string(n) + " of " + std::to_string(count));
            const long long baseline = ledger.liveBlocks;
            expectEnding(armedRun(n), n, count);
            EXPECT_EQ(ledger.liveBlocks, baseline) << "blocks outlived the building";
        }
    }
}

// An agent that counts its destructions.
class CountedAgent : public CallbackAgent {
public:
    CountedAgent(StateCallback callback, int& destructions)
        : CallbackAgent(callback, {"Zone"}, {}, CallbackAgent::FirstKind, false), m_destructions(destructions) {}
    CountedAgent(const CountedAgent&) = delete;
    CountedAgent& operator=(const CountedAgent&) = delete;
    ~CountedAgent() override { ++m_destructions; }

private:
    int& m_destructions;
};

// For every allocation n of addCallbackPtr: when the shared pointer cannot
// be made (the first allocation) the agent is deleted and the pool is
// unchanged; later refusals leave the agent alive exactly when the index
// holds it. The pool then passes as before and, once destroyed, has deleted
// the agent exactly once and freed everything.
TEST(AllocationFailureTest, RefusalAtAnyAllocationOfAddCallbackPtrDeletesTheAgentUnlessThePoolHoldsIt) {
    SKIP_UNLESS_COUNTING();
    const std::size_t count = [] {
        int destructions = 0; // outlives the pool, which deletes the agent
        Building building;
        CallbackPool pool(building.pool);
        auto* late = new CountedAgent(building.callback("late"), destructions);
        return attempt(0, [&] { pool.addCallbackPtr(lateName, late); }).allocations;
    }();
    RecordProperty("injectionPoints", std::to_string(count));
    for (std::size_t n = 1; n <= count + 1; ++n) {
        SCOPED_TRACE("refuse allocation " + std::to_string(n) + " of " + std::to_string(count));
        const long long baseline = ledger.liveBlocks;
        int destructions = 0;
        {
            Building building;
            std::optional<CallbackPool> pool(std::in_place, building.pool);
            auto* late = new CountedAgent(building.callback("late"), destructions);

            const Attempt armed = attempt(n, [&] { pool->addCallbackPtr(lateName, late); });
            expectEnding(armed, n, count);
            const bool held = lists(pool->getCallbackNamesWithAspect(ModelAspect("Zone")), lateName);
            EXPECT_EQ(destructions, held ? 0 : 1);
            if (n == 1) {
                EXPECT_FALSE(held) << "the first allocation is the shared pointer's";
            }
            pool->invokeCallbacks();
            EXPECT_EQ(building.log.take(), armed.threwBadAlloc ? firstPass : firstPassWithLateAgent);
            pool.reset();
            EXPECT_EQ(destructions, 1);
        }
        EXPECT_EQ(ledger.liveBlocks, baseline) << "blocks outlived the building";
    }
}

} // namespace
