// The cost of several edits in one editor, counted in allocations: each
// index and group that an edit touches is copied at most once per editor.
// This binary replaces the global allocation functions with counting ones.

#include "callback/Callback.h"

#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <string>

namespace {

using testing_support::allocationsOf;

// Four levels below the root, several siblings at each: zones z1 to z4 of
// one storey, each with walls w1 to w8 that carry an area.
ModelTree building() {
    ModelEditor editor{ModelTree()};
    for (int zone = 1; zone <= 4; ++zone) {
        for (int wall = 1; wall <= 8; ++wall) {
            const std::string path =
                "/Site:s/Storey:s1/Zone:z" + std::to_string(zone) + "/Wall:w" + std::to_string(wall);
            editor.setParameter(ObjectPath(path), "Area", RealParameter(1.0));
        }
    }
    return editor.commit();
}

// The first edit made every index and group on the way down the editor's
// own; the second, on a sibling of the first wall, finds them owned and
// copies none of them again.
TEST(ModelEditorAllocationTest, SecondEditNearTheFirstCopiesNoIndexOrGroupAgain) {
    SKIP_UNLESS_COUNTING();
    const ModelTree base = building();
    const ObjectPath first("/Site:s/Storey:s1/Zone:z2/Wall:w1");
    const ObjectPath second("/Site:s/Storey:s1/Zone:z2/Wall:w2");
    ModelEditor editor(base);
    editor.setParameter(first, "Area", RealParameter(2.0));

    const std::size_t allocations = allocationsOf([&] { editor.setParameter(second, "Area", RealParameter(3.0)); });

    std::cout << "ModelEditorAllocationTest: the second edit makes " << allocations << " allocations\n";
    EXPECT_LE(allocations, 7u);
    const ModelTree next = editor.commit();
    EXPECT_TRUE(findEntry(next, first)->parameters().at("Area") == ParameterValue(RealParameter(2.0)));
    EXPECT_TRUE(findEntry(next, second)->parameters().at("Area") == ParameterValue(RealParameter(3.0)));
    EXPECT_TRUE(findEntry(base, second)->parameters().at("Area") == ParameterValue(RealParameter(1.0)));
}

} // namespace
