#include "model/ModelAspect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using Types = std::set<std::string>;

TEST(ModelAspectTest, StartsWithoutTypes) {
    const ModelAspect aspect;
    EXPECT_EQ(aspect.types(), Types{});
    EXPECT_FALSE(aspect.allTypes());
}

// Neither the empty text nor "_all_" means anything to an aspect. The set
// orders bytes: "" < "Zone" < "_all_" < "zone".
TEST(ModelAspectTest, InsertKeepsEveryNameAsGivenAndEachOnce) {
    ModelAspect aspect;
    for (const std::string type : {"Zone", "", "_all_", "zone", "Zone", "", "_all_"}) {
        aspect.insert(type);
    }
    EXPECT_EQ(aspect.types(), (Types{"", "Zone", "_all_", "zone"}));
    EXPECT_FALSE(aspect.allTypes());
}

TEST(ModelAspectTest, TypeConstructorHoldsThatOneName) {
    for (const std::string type : {"Zone", "", "_all_"}) {
        SCOPED_TRACE("type \"" + type + "\"");
        const ModelAspect aspect(type);
        EXPECT_EQ(aspect.types(), Types{type});
        EXPECT_FALSE(aspect.allTypes());
    }
}

TEST(ModelAspectTest, AllCoversEveryTypeWithoutNamingAny) {
    const ModelAspect aspect = ModelAspect::all();
    EXPECT_TRUE(aspect.allTypes());
    EXPECT_EQ(aspect.types(), Types{});
}

TEST(ModelAspectTest, CopiesAreIndependent) {
    ModelAspect original("Zone");
    ModelAspect copy = original;
    copy.insert("Wall");
    ModelAspect assigned;
    assigned = original;
    original.insert("Roof");

    EXPECT_EQ(original.types(), (Types{"Roof", "Zone"}));
    EXPECT_EQ(copy.types(), (Types{"Wall", "Zone"}));
    EXPECT_EQ(assigned.types(), Types{"Zone"});

    const ModelAspect all = ModelAspect::all();
    ModelAspect copyOfAll = all;
    EXPECT_TRUE(copyOfAll.allTypes());
    copyOfAll = ModelAspect("Zone");
    EXPECT_FALSE(copyOfAll.allTypes());
    EXPECT_TRUE(all.allTypes());
}

} // namespace
