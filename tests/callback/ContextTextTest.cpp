#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vadrel::contextText;

namespace {

TEST(ContextTextTest, ListsTheEntriesInKeyOrder) {
    struct Case {
        Context context;
        std::string text;
    };
    const std::vector<Case> cases{
        {{}, "{}"},
        {{{"Zone", "z1"}}, "{Zone: z1}"},
        {{{"Zone", "z1"}, {"Storey", "s1"}, {"Wall", "w1"}}, "{Storey: s1, Wall: w1, Zone: z1}"},
        {{{"", "root"}, {"Zone", ""}}, "{: root, Zone: }"},
        {{{"zone", "a"}, {"Zone", "b"}}, "{Zone: b, zone: a}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(contextText(c.context), c.text);
    }
}

} // namespace
