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
    if (tree.childrenHandle()) {
        for (const auto& [type, group] : *tree.childrenHandle()) {
            for (const auto& [name, node] : *group) {
                seen += type + ":" + name + "=" + node.entry->path().text();
            }
        }
    }
    EXPECT_EQ(seen, "Zone:z1=/Zone:z1");
}

// An object node is the two fields entry and subtree, in this order: a host
// builds one as a two-field aggregate and binds one with a structured binding.
TEST(ModelTreeTest, ObjectNodeIsAnAggregateOfEntryAndSubtree) {
    static_assert(std::is_aggregate_v<Node>);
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
