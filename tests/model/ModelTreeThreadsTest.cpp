// Threads reading the same states at once through every constant entry point,
// and an editor deriving from a state while others read it. Each thread's
// readings must equal those of one thread reading an identical fresh state.
// Run under ThreadSanitizer, a write that a read makes shows up as a race.
#include "callback/Callback.h"

#include "support/HandBuiltTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Must be even: the even thread numbers read the state itself and the odd ones need kThreads / 2
// copies.
constexpr std::size_t kThreads = 8;
constexpr int kRounds = 3;

const std::vector<std::string> kTypes = {"Zone", "Wall", "Window"};

// Paths the readings look up: objects, missing ones, and paths below leaf
// objects (into their never-read, empty children handles).
const std::vector<std::string> kLookups = {
    "/Zone:z0",         "/Zone:z1/Wall:w1",        "/Zone:z1/Wall:w1/Window:n0", "/Zone:z2/Wall:w0/Window:n1/Glass:g",
    "/Zone:z9",         "/Zone:z0/Wall:w9/Window", "/Hand:h0/Inner:i0",          "/Hand:h0/Inner:i0/Below:b0",
    "/Hand:h1/Inner:i0"};

// A state of three levels made by an editor, with a part built by hand whose
// group, entry and children handles are empty. Nothing of it was read yet.
ModelTree freshState() {
    // The loops make 3 zones, 9 walls and 18 windows; only zones and walls get a parameter.
    ModelEditor editor{ModelTree()};
    for (int z = 0; z < 3; ++z) {
        const std::string zone = "/Zone:z" + std::to_string(z);
        editor.setParameter(ObjectPath(zone), "Level", IntegerParameter(z));
        for (int w = 0; w < 3; ++w) {
            const std::string wall = zone + "/Wall:w" + std::to_string(w);
            editor.setParameter(ObjectPath(wall), "Area", RealParameter(1.0 + w));
            editor.addObject(ObjectPath(wall + "/Window:n0")).addObject(ObjectPath(wall + "/Window:n1"));
        }
    }
    ModelTree state = editor.commit();
    auto hand = std::make_shared<otree::NameToObject<ModelEntry>>();
    // The Inner key holds an empty group handle, so a lookup of i0 ends there. The next line makes
    // h1 a node with neither entry nor children.
    testing_support::filled((*hand)["h0"].subtree.childrenHandle())["Inner"];
    (*hand)["h1"];
    // The index from the commit is reached through a constant reference, so the Hand key goes into
    // a copy of it. The copy is shallow: the Zone group is still shared.
    auto index = std::make_shared<otree::TypeToName<ModelEntry>>(state.children());
    (*index)["Hand"] = hand;
    state.childrenHandle() = index;
    return state;
}

// The successor of freshState that the comparisons read.
ModelTree editedState(const ModelTree& base) {
    ModelEditor editor(base);
    // Gives the comparison a changed parameter, a removed subtree and an added one. Area of w1
    // goes from 2.0 to 7.0, since freshState gives wall w the area 1.0 + w.
    editor.setParameter(ObjectPath("/Zone:z1/Wall:w1"), "Area", RealParameter(7.0))
        .removeObject(ObjectPath("/Zone:z2"))
        .addObject(ObjectPath("/Zone:z3/Wall:w0"));
    return editor.commit();
}

// Asks for text and hash so that a walk also exercises what a path computes on reading. Parameter
// values are left out: a walk alone does not tell Area 2.0 from 7.0, the comparison reports do.
std::string describe(const ModelEntry& entry) {
    std::string text = entry.path().text() + " #" + std::to_string(entry.path().hash());
    for (const auto& parameter : entry.parameters()) {
        text += " " + parameter.first;
    }
    return text;
}

void walk(const ModelTree& tree, Lines& out) {
    for (const auto& [type, group] : tree.children()) {
        for (const auto& [name, node] : vadrel::read(group)) {
            out.push_back(type + ":" + name + " " + describe(vadrel::read(node.entry)));
            walk(node.subtree, out);
        }
    }
}

// Everything one thread reads of state, in a fixed order.
Lines readAll(const ModelTree& state, const ModelTree& edited) {
    Lines out;
    walk(state, out);
    for (const std::string& lookup : kLookups) {
        const ModelEntry* entry = findEntry(state, ObjectPath(lookup));
        out.push_back(lookup + " -> " + (entry == nullptr ? "none" : describe(*entry)));
    }
    const ImmutableModelDatabase data(state);
    for (const std::string& lookup : kLookups) {
        for (const std::string& type : kTypes) {
            std::vector<std::string> names;
            data.objectAt(ObjectPath(lookup))->children()->apply(makeCollectNamesOfType({type, &names}));
            for (const std::string& name : names) {
                out.push_back(lookup + " has " + type + ":" + name);
            }
        }
    }
    // Comparing state with itself covers the case of equal trees. Both directions go into one
    // TreeDifference, so its reports hold the results of the two calls together.
    for (const ModelTree* other : {&edited, &state}) {
        TreeDifference difference;
        compareTrees(state, *other, difference);
        compareTrees(*other, state, difference);
        for (const auto& report : difference.reports()) {
            std::string line = std::to_string(static_cast<int>(report.kind)) + " " + report.path.text();
            for (const std::string& parameter : report.changedParameters) {
                line += " " + parameter;
            }
            out.push_back(line);
        }
    }
    return out;
}

// Runs every task on a thread of its own, all released at once.
void runTogether(const std::vector<std::function<void()>>& tasks) {
    // Holds back the threads until all of them exist, so that their tasks overlap; without it the
    // first could finish before the last one starts.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (const auto& task : tasks) {
        // The thread refers to the task in the caller's vector without copying it, which works
        // because every thread is joined before this function returns.
        threads.emplace_back([&go, &task] {
            while (!go.load(std::memory_order_acquire)) {
                std::this_thread::yield();
            }
            task();
        });
    }
    // Pairs with the acquire load in the threads: what was written before this store is visible to
    // a task once it sees true.
    go.store(true, std::memory_order_release);
    // After the joins the caller may read what the tasks wrote without further locking.
    for (std::thread& thread : threads) {
        thread.join();
    }
}

class ModelTreeThreadsTest : public testing::Test {
protected:
    // Runs on one thread before a test body starts others. The reference readings come from a
    // state of their own, so the states the tests share are not read here.
    ModelTreeThreadsTest() {
        const ModelTree state = freshState();
        m_expected = readAll(state, editedState(state));
    }

    Lines m_expected;
};

TEST_F(ModelTreeThreadsTest, ThreadsReadOneStateAndItsCopiesAlikeAtOnce) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Built anew in each round, because a state that was read once no longer offers the first
        // read that the threads should compete for.
        const ModelTree shared = freshState();
        const ModelTree edited = editedState(shared);
        // Half of the threads read copies, which share every node with the state.
        std::vector<ModelTree> copies(kThreads / 2, shared);
        // Sized before the threads start: each task then writes only its own element and the
        // vector does not reallocate.
        std::vector<Lines> readings(kThreads);
        std::vector<std::function<void()>> tasks;
        for (std::size_t t = 0; t < kThreads; ++t) {
            // With eight threads, 0, 2, 4 and 6 read shared, while 1, 3, 5 and 7 read copies 0 to
            // 3; thread 5 gets copies[2].
            const ModelTree& state = t % 2 == 0 ? shared : copies[t / 2];
            // Capturing state by reference binds to the tree it names, which outlives the loop
            // step; t changes with the loop and must be captured by value.
            tasks.emplace_back([&state, &edited, &readings, t] { readings[t] = readAll(state, edited); });
        }
        runTogether(tasks);
        for (std::size_t t = 0; t < kThreads; ++t) {
            SCOPED_TRACE("thread " + std::to_string(t));
            EXPECT_EQ(readings[t], m_expected);
        }
    }
}

TEST_F(ModelTreeThreadsTest, AnEditorDerivesFromAStateWhileOthersReadIt) {
    const auto derive = [](const ModelTree& base) {
        ModelEditor editor(base);
        // The first two edits pass through the hand-built empty handles, the others through nodes
        // made by an editor, so both kinds are derived from while being read.
        editor.addObject(ObjectPath("/Hand:h0/Inner:i0/Below:b0"))
            .setParameter(ObjectPath("/Hand:h1"), "Tag", StringParameter("t"))
            .setParameter(ObjectPath("/Zone:z0/Wall:w0/Window:n0"), "Open", LogicalParameter(true))
            .removeObject(ObjectPath("/Zone:z1/Wall:w2"))
            .removeParameter(ObjectPath("/Zone:z2"), "Level");
        return editor.commit();
    };
    Lines expectedDerived;
    walk(derive(freshState()), expectedDerived);

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ModelTree base = freshState();
        const ModelTree edited = editedState(base);
        // One thread fewer than kThreads reads, since the remaining one runs the editor.
        std::vector<Lines> readings(kThreads - 1);
        ModelTree derived;
        std::vector<std::function<void()>> tasks;
        // Only this task touches derived until runTogether has joined the threads; the checks
        // below read it afterwards.
        tasks.emplace_back([&] { derived = derive(base); });
        for (std::size_t t = 0; t + 1 < kThreads; ++t) {
            tasks.emplace_back([&base, &edited, &readings, t] { readings[t] = readAll(base, edited); });
        }
        runTogether(tasks);
        for (std::size_t t = 0; t + 1 < kThreads; ++t) {
            SCOPED_TRACE("reader " + std::to_string(t));
            EXPECT_EQ(readings[t], m_expected);
        }
        Lines derivedReading;
        walk(derived, derivedReading);
        EXPECT_EQ(derivedReading, expectedDerived);
        // Reads base once more after the edit has ended, to show that deriving left it unchanged.
        EXPECT_EQ(readAll(base, edited), m_expected);
    }
}

// Copying an index is a const operation on it, also when references into
// it were handed out (which makes a copy copy those leaves): threads copy one
// such index at once and change their copies through references of their
// own, while others read it.
TEST(IndexThreadsTest, ThreadsCopyAnIndexWithHandedOutReferencesAndChangeTheirCopiesAtOnce) {
    using Index = otree::TypeToName<ModelEntry>;
    using Group = otree::NameToObject<ModelEntry>;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Index built;
        for (const std::string& type : kTypes) {
            built[type] = std::make_shared<Group>();
        }
        const Index& source = built;
        std::vector<Index> copies(kThreads);
        std::vector<std::shared_ptr<Group>> written(kThreads);
        std::vector<std::size_t> seen(kThreads, 0);
        std::vector<std::function<void()>> tasks;
        for (std::size_t t = 0; t < kThreads; ++t) {
            tasks.emplace_back([&, t] {
                if (t % 2 == 0) {
                    copies[t] = source;
                    written[t] = std::make_shared<Group>();
                    copies[t]["Wall"] = written[t];
                    return;
                }
                for (const auto& entry : source) {
                    if (entry.second != nullptr) {
                        ++seen[t];
                    }
                }
            });
        }
        runTogether(tasks);
        for (std::size_t t = 0; t < kThreads; ++t) {
            SCOPED_TRACE("thread " + std::to_string(t));
            if (t % 2 == 0) {
                EXPECT_EQ(copies[t].at("Wall"), written[t]);
                EXPECT_EQ(copies[t].at("Zone"), source.at("Zone"));
            } else {
                EXPECT_EQ(seen[t], kTypes.size());
            }
        }
        EXPECT_NE(source.at("Wall"), written[0]);
    }
}

// Threads reading text and hash of one never-read path, and copying it.
TEST(ObjectPathThreadsTest, ThreadsFillingTheCacheOfOnePathReadTheSameTextAndHash) {
    const ObjectPath fresh("Zone:z1/Wall:w1/Window:n0");
    const std::string expectedText = fresh.text();
    const std::uint64_t expectedHash = fresh.hash();
    for (int round = 0; round < kRounds; ++round) {
        // A new path per round, since the cache is filled by the first read. The expected values
        // come from a separate path, so this one is still unread when the threads start.
        const ObjectPath shared("Zone:z1/Wall:w1/Window:n0");
        std::vector<std::string> texts(kThreads);
        std::vector<std::uint64_t> hashes(kThreads);
        std::vector<std::function<void()>> tasks;
        for (std::size_t t = 0; t < kThreads; ++t) {
            tasks.emplace_back([&, t] {
                // Every thread copies, also those that go on to read shared, so copying can
                // coincide with another thread's first read of the same path.
                const ObjectPath copy(shared);
                texts[t] = t % 2 == 0 ? shared.text() : copy.text();
                hashes[t] = t % 2 == 0 ? shared.hash() : copy.hash();
            });
        }
        runTogether(tasks);
        for (std::size_t t = 0; t < kThreads; ++t) {
            EXPECT_EQ(texts[t], expectedText);
            EXPECT_EQ(hashes[t], expectedHash);
        }
    }
}

} // namespace
