#include "model/ModelAspect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Types = std::set<std::string>;

// What each way of making an aspect holds: a default aspect names no type,
// the type constructor names exactly its type, whatever it is, and all()
// covers every type without naming any.
TEST(ModelAspectTest, EachConstructorHoldsItsTypes) {
    struct Case {
        std::string label;
        ModelAspect aspect;
        Types types;
        bool allTypes;
    };
    const std::vector<Case> cases = {
        {"default", ModelAspect(), {}, false},
        {"type Zone", ModelAspect("Zone"), {"Zone"}, false},
        {"the empty type", ModelAspect(""), {""}, false},
        {"type _all_", ModelAspect("_all_"), {"_all_"}, false},
        {"all()", ModelAspect::all(), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.aspect.types(), c.types);
        EXPECT_EQ(c.aspect.allTypes(), c.allTypes);
    }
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
