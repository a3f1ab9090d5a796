// A model 10^5 levels deep, built through the public tree types, compared,
// queried, passed over by a pool and released on the default stack. An
// allocation refused during a deep comparison reaches the caller as
// std::bad_alloc and leaves both trees as they were. This binary replaces
// the global allocation functions with counting ones that can refuse.
#include "callback/Callback.h"

#include "support/CountingAllocator.h"
#include "support/DeepChain.h"
#include "support/RecordingAgents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::CallLog;
using Index = otree::TypeToName<ModelEntry>;
using Group = otree::NameToObject<ModelEntry>;
using Node = otree::ObjectNode<ModelEntry>;
using Kind = TreeDifference::Kind;

constexpr std::size_t kDepth = 100000;

// Each level holds one object /Level:n whose entry has that short path (so
// memory grows linearly with the depth); the deepest object is /Deep:d with
// one parameter. An edited copy shares the entries but no index or group.
class DeepModelTest : public testing::Test {
protected:
    DeepModelTest() {
        for (std::size_t i = 0; i + 1 < kDepth; ++i) {
            m_entries.push_back(std::make_shared<ModelEntry>(ObjectPath("/Level:n"), ModelEntry::Parameters{}));
        }
        m_deep = chain(deepest(1.0));
        m_edited = chain(deepest(2.0));
    }

    static std::shared_ptr<ModelEntry> deepest(double x) {
        return std::make_shared<ModelEntry>(ObjectPath("/Deep:d"), ModelEntry::Parameters{{"x", RealParameter(x)}});
    }

    // Built from the bottom up, one level at a time.
    ModelTree chain(std::shared_ptr<ModelEntry> bottom) const {
        ModelTree below = level("Deep", "d", std::move(bottom), ModelTree());
        for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
            below = level("Level", "n", *entry, std::move(below));
        }
        return below;
    }

    static ModelTree level(const std::string& type, const std::string& name, std::shared_ptr<ModelEntry> entry,
                           ModelTree subtree) {
        auto group = std::make_shared<Group>();
        Node& node = (*group)[name];
        node.entry = std::move(entry);
        node.subtree = std::move(subtree);
        auto index = std::make_shared<Index>();
        (*index)[type] = std::move(group);
        ModelTree tree;
        tree.childrenHandle() = std::move(index);
        return tree;
    }

    static ObjectPath deepestPath() {
        ObjectPath path;
        for (std::size_t i = 0; i + 1 < kDepth; ++i) {
            path.append("Level", "n");
        }
        path.append("Deep", "d");
        return path;
    }

    std::vector<std::shared_ptr<ModelEntry>> m_entries;
    ModelTree m_deep;
    ModelTree m_edited;
};

std::vector<TreeDifference::Report> compare(const ModelTree& left, const ModelTree& right) {
    TreeDifference difference;
    compareTrees(left, right, difference);
    return difference.reports();
}

TEST_F(DeepModelTest, ComparisonsReportEveryLevelInOrder) {
    EXPECT_TRUE(compare(m_deep, m_deep).empty());

    const auto edit = compare(m_deep, m_edited);
    ASSERT_EQ(edit.size(), 1u);
    EXPECT_EQ(edit[0].kind, Kind::Difference);
    EXPECT_EQ(edit[0].path.text(), "/Deep:d");
    EXPECT_EQ(edit[0].changedParameters, std::vector<std::string>{"x"});

    struct Case {
        const char* label;
        const ModelTree* left;
        const ModelTree* right;
        Kind kind;
    };
    const ModelTree empty;
    for (const Case& c : {Case{"against an empty tree", &m_deep, &empty, Kind::LeftOnly},
                          Case{"from an empty tree", &empty, &m_deep, Kind::RightOnly}}) {
        SCOPED_TRACE(c.label);
        const auto reports = compare(*c.left, *c.right);
        ASSERT_EQ(reports.size(), kDepth);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < kDepth; ++i) {
            const bool deepest = i + 1 == kDepth;
            wrong += reports[i].kind != c.kind || reports[i].path.text() != (deepest ? "/Deep:d" : "/Level:n");
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(DeepModelTest, QueriesReachTheDeepestObject) {
    const ObjectPath path = deepestPath();
    const ModelEntry* entry = findEntry(m_deep, path);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->path().text(), "/Deep:d");

    ObjectPath below = path;
    below.append("Missing", "m");
    EXPECT_EQ(findEntry(m_deep, below), nullptr);

    std::vector<std::string> names;
    ImmutableModelDatabase(m_deep).objectAt(path.parent())->children()->apply(makeCollectNamesOfType({"Deep", &names}));
    EXPECT_EQ(names, std::vector<std::string>{"d"});
}

TEST_F(DeepModelTest, APoolPassesOverAChangeAtTheDeepestObject) {
    CallLog log;
    auto states = std::make_unique<StateList>(StateList{m_deep});
    auto pool = std::make_unique<CallbackPool>(*states);
    pool->addCallback("deep",
                      std::make_shared<CallbackAgent>(log.callback("deep"), std::vector<std::string>{"Deep"},
                                                      std::vector<std::string>{}, CallbackAgent::Changed, false));
    states->push_back(std::move(m_edited));
    pool->invokeCallbacks();
    EXPECT_THAT(testing_support::contextsOf(log.take()), testing::ElementsAre(Context{{"Deep", "d"}}));

    // The pool and the states go first; the fixture's trees are the last holders.
    pool.reset();
    states.reset();
}

TEST_F(DeepModelTest, ARefusedAllocationDuringADeepComparisonLeavesBothTreesIntact) {
    using testing_support::ledger;
    if (!testing_support::countingIsInEffect()) {
        GTEST_SKIP() << "the global operator new of this binary is not in use (replaced by a tool)";
    }
    const ModelTree empty;
    const std::size_t needed = testing_support::allocationsOf([&] {
        TreeDifference counted;
        compareTrees(m_deep, empty, counted);
    });
    ASSERT_GT(needed, 2u);
    for (const std::size_t refused : {std::size_t{1}, std::size_t{2}, needed / 2, needed}) {
        SCOPED_TRACE("allocation refused: " + std::to_string(refused) + " of " + std::to_string(needed));
        TreeDifference difference;
        ledger.counted = 0;
        ledger.refused = false;
        ledger.refuseAt = refused;
        EXPECT_THROW(compareTrees(m_deep, empty, difference), std::bad_alloc);
        ledger.refuseAt = 0;
        EXPECT_TRUE(ledger.refused);
        EXPECT_EQ(compare(m_deep, empty).size(), kDepth);
        const auto edit = compare(m_deep, m_edited);
        ASSERT_EQ(edit.size(), 1u);
        EXPECT_EQ(edit[0].path.text(), "/Deep:d");
    }
}

TEST_F(DeepModelTest, ReleasingTheLastHolderFreesEveryLevel) {
    const ModelTree* level = &m_deep;
    const Node* node = nullptr;
    while (!level->children().empty()) {
        node = &vadrel::read(level->children().begin()->second).begin()->second;
        level = &node->subtree;
    }
    ASSERT_NE(node, nullptr);
    const std::weak_ptr<ModelEntry> deepest = node->entry;
    const std::weak_ptr<Index> top = m_deep.childrenHandle();
    m_deep = ModelTree();
    EXPECT_TRUE(top.expired());
    EXPECT_TRUE(deepest.expired());
}

// A chain, one object below the other, is released through one slot of the
// release's worklist: freeing it allocates nothing, so with the next
// allocation refused it neither fails nor falls back to freeing level by
// level in place, which would recurse as deep as the chain (and overflow
// the stack).
TEST_F(DeepModelTest, ReleasingADeepChainAllocatesNothingEvenWhenAllocationsAreRefused) {
    SKIP_UNLESS_COUNTING();
    using testing_support::ledger;
    auto chain = std::make_unique<std::pair<ModelTree, ObjectPath>>(testing_support::deepChain(kDepth));
    const std::weak_ptr<Index> top = chain->first.childrenHandle();
    const long long liveBefore = ledger.liveBlocks;
    ledger.counted = 0;
    ledger.refused = false;
    ledger.refuseAt = 1;
    chain->first = ModelTree();
    ledger.refuseAt = 0;
    EXPECT_EQ(ledger.counted, 0u);
    EXPECT_FALSE(ledger.refused);
    EXPECT_TRUE(top.expired());
    EXPECT_LT(ledger.liveBlocks, liveBefore - static_cast<long long>(kDepth)) << "the levels were not freed";
}

} // namespace
