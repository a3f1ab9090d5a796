// Watches that cannot fire over a state are named, one line each.

#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vadrel::makeCallbackAgent;

namespace {

using Lines = std::vector<std::string>;

ModelTree building() {
    ModelEditor editor{ModelTree()};
    editor.setParameter(ObjectPath("Storey:s1/Zone:z1/Wall:w1"), "Area", RealParameter(12.5));
    return editor.commit();
}

TEST(CallbackPoolWarningsTest, WatchesThatMatchNothingAreNamedOneLineEach) {
    StateList states{building()};
    CallbackPool pool(states);
    const auto add = [&pool](const std::string& name, std::vector<std::string> objects,
                             std::vector<std::string> parameters, CallbackAgent::CallbackSpec spec) {
        pool.addCallback(name,
                         makeCallbackAgent([](const Context&) {}, std::move(objects), std::move(parameters), spec));
    };
    add("fine", {"Storey/Zone/Wall", "Wall"}, {"Storey/Zone/Wall/Area"}, CallbackAgent::Changed);
    add("typo", {"Storey/Zone/Wal", "Storey/Zone/Wall/Area"}, {"Zone/Wall/Aera"}, CallbackAgent::Changed);
    add("silent", {"Zone"}, {}, CallbackAgent::CallbackSpec{0});

    EXPECT_EQ(pool.watchWarnings(states.back()),
              (Lines{
                  "agent \"silent\": its spec selects none of FirstKind, Changed and ThirdKind, so no pass calls it",
                  "agent \"typo\": object watch \"Storey/Zone/Wal\" matches no object: no object has the type \"Wal\"",
                  "agent \"typo\": object watch \"Storey/Zone/Wall/Area\" matches no object: no object has the type "
                  "\"Area\"",
                  "agent \"typo\": parameter watch \"Zone/Wall/Aera\" matches no parameter: no object of the type "
                  "\"Wall\" holds \"Aera\"",
              }));
    EXPECT_EQ(pool.watchWarnings(ModelTree()).size(), 8U) << "over an empty state no watch matches";
}

} // namespace
