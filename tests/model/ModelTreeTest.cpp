#include "callback/Callback.h"

#include "support/HandBuiltTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace {

using Index = otree::TypeToName<ModelEntry>;
using Group = otree::NameToObject<ModelEntry>;
using Node = otree::ObjectNode<ModelEntry>;
using testing_support::filled;

TEST(ModelTreeTest, ReadingAnEmptyChildrenHandleStoresNothing) {
    const ModelTree tree;
    ASSERT_EQ(tree.childrenHandle(), nullptr);

    const Index& index = tree.children();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(tree.childrenHandle(), nullptr);
    // A second, unrelated empty tree gives the same address, so the empty index belongs to neither
    // tree and the reference outlives the temporary.
    EXPECT_EQ(&ModelTree().children(), &index);
}

TEST(ModelTreeTest, ReadingAnEmptyGroupHandleStoresNothing) {
    Index index;
    index["Wall"];
    const Index& view = index;
    ASSERT_EQ(view.at("Wall"), nullptr);

    const Group& group = vadrel::read(view.at("Wall"));
    EXPECT_TRUE(group.empty());
    EXPECT_EQ(view.at("Wall"), nullptr);
    EXPECT_EQ(&vadrel::read(std::shared_ptr<Group>()), &group);
}

TEST(ModelTreeTest, ReadingAnEmptyEntryHandleStoresNothing) {
    const Node node;
    ASSERT_EQ(node.entry, nullptr);

    const ModelEntry& entry = vadrel::read(node.entry);
    EXPECT_EQ(entry.path().size(), 0u);
    EXPECT_TRUE(entry.parameters().empty());
    EXPECT_EQ(node.entry, nullptr);
    EXPECT_EQ(&vadrel::read(Node().entry), &entry);
}

// A tree made by hand whose group and entry handles below the root are empty:
// reading down through the constant tree leaves every handle as it was.
TEST(ModelTreeTest, ReadingDownAConstantTreeLeavesEveryEmptyHandleEmpty) {
    ModelTree built;
    filled(filled(built.childrenHandle())["Zone"])["z1"];
    const ModelTree& tree = built;

    const Node& zone = vadrel::read(tree.children().at("Zone")).at("z1");
    const ModelEntry& entry = vadrel::read(zone.entry);
    const Index& below = zone.subtree.children();
    EXPECT_TRUE(entry.parameters().empty());
    EXPECT_TRUE(below.empty());
    EXPECT_EQ(zone.entry, nullptr);
    EXPECT_EQ(zone.subtree.childrenHandle(), nullptr);

    const Node& again = vadrel::read(tree.children().at("Zone")).at("z1");
    EXPECT_EQ(&again, &zone);
    EXPECT_EQ(&vadrel::read(again.entry), &entry);
    EXPECT_EQ(&again.subtree.children(), &below);
}

TEST(ModelTreeTest, CopiesShareTheIndexTheyHold) {
    const ModelTree before;
    const ModelTree copiedWhileEmpty(before);
    const Index& empty = before.children();
    EXPECT_EQ(copiedWhileEmpty.childrenHandle(), nullptr);
    EXPECT_EQ(&copiedWhileEmpty.children(), &empty);

    ModelTree built;
    filled(built.childrenHandle())["Zone"];
    const ModelTree copy(built);
    // Equal handles mean one index with two owners, so a change made to it in place would show in
    // both trees.
    EXPECT_EQ(copy.childrenHandle(), built.childrenHandle());
    EXPECT_EQ(&copy.children(), &built.children());
}

// A host walks a tree with the plain operations of its shared handles.
TEST(ModelTreeTest, HandlesAreSharedPointers) {
    ModelTree built;
    filled(filled(built.childrenHandle())["Zone"])["z1"].entry =
        std::make_shared<ModelEntry>(ObjectPath("/Zone:z1"), ModelEntry::Parameters());
    const ModelTree& tree = built;

    std::string seen;
    // The children handle of a tree may be empty and is tested before use; the group and entry
    // handles are dereferenced directly because this tree fills them.
    if (tree.childrenHandle()) {
        for (const auto& [type, group] : *tree.childrenHandle()) {
            for (const auto& [name, node] : *group) {
                seen += type + ":" + name + "=" + node.entry->path().text();
            }
        }
    }
    EXPECT_EQ(seen, "Zone:z1=/Zone:z1");
}

// A copy of a group or an index is a value, as a copy of std::unordered_map
// is: a reference that a non-const access handed out before the copy
// writes only the map it came from, also when the copy is made of a value
// that holds the map (an outer map whose values are groups).
TEST(ModelTreeTest, ACopyOfAGroupOrIndexIsNotWrittenThroughAReferenceTakenBefore) {
    const auto entry = std::make_shared<ModelEntry>(ObjectPath("/Zone:z1/Wall:w1"), ModelEntry::Parameters());
    ModelTree withChild;
    testing_support::nodeAt(withChild, ObjectPath("/Layer:l1"));

    Group group;
    auto& [boundEntry, boundSubtree] = group["w1"];
    const Group groupCopy = group;
    boundEntry = entry;
    boundSubtree = withChild;
    EXPECT_EQ(group.at("w1").entry, entry);
    EXPECT_EQ(group.at("w1").subtree.childrenHandle(), withChild.childrenHandle());
    EXPECT_EQ(groupCopy.at("w1").entry, nullptr);
    EXPECT_EQ(groupCopy.at("w1").subtree.childrenHandle(), nullptr);

    Index index;
    auto& slot = index["Wall"];
    const Index indexCopy = index;
    slot = std::make_shared<Group>(group);
    EXPECT_NE(index.at("Wall"), nullptr);
    EXPECT_EQ(indexCopy.at("Wall"), nullptr);

    otree::PersistentHashMap<std::string, Group> groups;
    auto& inner = groups["Zone:z1"]["w1"];
    const auto groupsCopy = groups;
    inner.entry = entry;
    EXPECT_EQ(groups.at("Zone:z1").at("w1").entry, entry);
    EXPECT_EQ(groupsCopy.at("Zone:z1").at("w1").entry, nullptr);
}

// The value types that hold a map read as empty after a move and take new
// objects; the one that took the contents holds them all.
TEST(ModelTreeTest, MovedFromTreesIndexesAndGroupsAreEmptyAndUsable) {
    Group group;
    group["w1"];
    group["w2"];
    Group movedGroup = std::move(group);
    EXPECT_EQ(group.size(), 0u);
    EXPECT_TRUE(group.empty());
    EXPECT_EQ(group.begin(), group.end());
    group["w3"];
    EXPECT_EQ(group.size(), 1u);
    EXPECT_EQ(movedGroup.size(), 2u);

    Index index;
    index["Wall"] = std::make_shared<Group>(movedGroup);
    Index movedIndex;
    movedIndex = std::move(index);
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.begin(), index.end());
    EXPECT_EQ(index.count("Wall"), 0u);
    EXPECT_EQ(movedIndex.size(), 1u);

    ModelTree tree = ModelEditor(ModelTree()).addObject(ObjectPath("/Zone:z1")).commit();
    const ModelTree movedTree = std::move(tree);
    EXPECT_TRUE(tree.children().empty());
    EXPECT_EQ(movedTree.children().size(), 1u);
    tree = ModelEditor(tree).addObject(ObjectPath("/Zone:z2")).commit();
    EXPECT_EQ(tree.children().size(), 1u);
    EXPECT_EQ(vadrel::read(tree.children().at("Zone")).size(), 1u);
}

// An object node is the two fields entry and subtree, in this order: a host
// builds one as a two-field aggregate and binds one with a structured binding.
TEST(ModelTreeTest, ObjectNodeIsAnAggregateOfEntryAndSubtree) {
    static_assert(std::is_aggregate_v<Node>);
    // The sizes add up only if the node has no further data field and no padding.
    static_assert(sizeof(Node) == sizeof(std::shared_ptr<ModelEntry>) + sizeof(ModelTree));
    const auto entry = std::make_shared<ModelEntry>(ObjectPath("Zone:z1"), ModelEntry::Parameters());
    ModelTree below;
    below.childrenHandle() = std::make_shared<Index>();
    const Node node{entry, below};

    const auto& [boundEntry, boundSubtree] = node;

    EXPECT_EQ(boundEntry, entry);
    EXPECT_EQ(boundSubtree.childrenHandle(), below.childrenHandle());
}

} // namespace
