#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Index = otree::TypeToName<ModelEntry>;
using Group = otree::NameToObject<ModelEntry>;
using Node = otree::ObjectNode<ModelEntry>;

TEST(ModelTreeTest, ReadingAnEmptyChildrenHandleStoresANewEmptyIndex) {
    const ModelTree tree;
    ASSERT_TRUE(tree.childrenHandle().empty());

    const Index& index = tree.children();
    EXPECT_TRUE(index.empty());
    EXPECT_FALSE(tree.childrenHandle().empty());
    EXPECT_EQ(&tree.children(), &index);
    EXPECT_EQ(tree.childrenHandle().shared().get(), &index);
}

TEST(ModelTreeTest, ReadingAnEmptyGroupHandleStoresANewEmptyGroup) {
    Index index;
    index["Wall"];
    const Index& view = index;
    ASSERT_TRUE(view.at("Wall").empty());

    const Group& group = view.at("Wall").get();
    EXPECT_TRUE(group.empty());
    EXPECT_FALSE(view.at("Wall").empty());
    EXPECT_EQ(&view.at("Wall").get(), &group);
}

TEST(ModelTreeTest, ReadingAnEmptyEntryHandleStoresADefaultEntry) {
    const Node node;
    ASSERT_TRUE(node.entry.empty());

    const ModelEntry& entry = node.entry.get();
    EXPECT_EQ(entry.path().size(), 0u);
    EXPECT_TRUE(entry.parameters().empty());
    EXPECT_FALSE(node.entry.empty());
    EXPECT_EQ(&node.entry.get(), &entry);
}

// A tree made by hand whose group and entry handles below the root are empty:
// every level is created by the first read through the constant tree.
TEST(ModelTreeTest, ReadingDownAConstantTreeFillsEveryEmptyHandleOnTheWay) {
    ModelTree built;
    Group& zones = *(*built.childrenHandle().shared())["Zone"].shared();
    zones["z1"];
    const ModelTree& tree = built;

    const Node& zone = tree.children().at("Zone").get().at("z1");
    ASSERT_TRUE(zone.entry.empty());
    ASSERT_TRUE(zone.subtree.childrenHandle().empty());

    const ModelEntry& entry = zone.entry.get();
    const Index& below = zone.subtree.children();
    EXPECT_TRUE(below.empty());

    const Node& again = tree.children().at("Zone").get().at("z1");
    EXPECT_EQ(&again, &zone);
    EXPECT_EQ(&again.entry.get(), &entry);
    EXPECT_EQ(&again.subtree.children(), &below);
}

TEST(ModelTreeTest, CopiesShareTheIndexOnlyWhenMadeAfterItWasCreated) {
    const ModelTree before;
    const ModelTree copiedWhileEmpty(before);
    const Index& index = before.children();

    EXPECT_TRUE(copiedWhileEmpty.childrenHandle().empty());
    const ModelTree copiedAfterRead(before);
    EXPECT_EQ(&copiedAfterRead.children(), &index);
    EXPECT_NE(&copiedWhileEmpty.children(), &index);
}

} // namespace
