// Watches that cannot fire over a state are named, one line each.

#include "callback/Callback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vadrel::makeCallbackAgent;

namespace {

using Lines = std::vector<std::string>;

// Setting the one parameter is enough to bring the wall and its parents into the state: a later
// test watches "Storey" and "Storey/Zone" over it and expects no unmatched watch.
ModelTree building() {
    ModelEditor editor{ModelTree()};
    editor.setParameter(ObjectPath("Storey:s1/Zone:z1/Wall:w1"), "Area", RealParameter(12.5));
    return editor.commit();
}

// The whole list is compared, so order counts. The agents are added as fine, typo, silent, yet the
// line for "silent" comes before those for "typo", so registration order does not decide. Within
// "typo" the two object watches come first, in the order given, and the parameter watch last.
TEST(CallbackPoolWarningsTest, WatchesThatMatchNothingAreNamedOneLineEach) {
    StateList states{building()};
    CallbackPool pool(states);
    // The helper takes a name, object watches, parameter watches and a spec, so that each agent
    // below fits on one line; the callback is empty because no pass runs here.
    const auto add = [&pool](const std::string& name, std::vector<std::string> objects,
                             std::vector<std::string> parameters, CallbackAgent::CallbackSpec spec) {
        pool.addCallback(name,
                         makeCallbackAgent([](const Context&) {}, std::move(objects), std::move(parameters), spec));
    };
    // None of these three watches may produce a line: "Wall" alone matches as well as the full
    // path does, and the parameter exists on the wall.
    add("fine", {"Storey/Zone/Wall", "Wall"}, {"Storey/Zone/Wall/Area"}, CallbackAgent::Changed);
    // The second object watch is a correct parameter path in the wrong list: its last segment is
    // then read as an object type, and no object has the type "Area". The parameter watch gets as
    // far as the type "Wall" and fails only on the parameter name.
    add("typo", {"Storey/Zone/Wal", "Storey/Zone/Wall/Area"}, {"Zone/Wall/Aera"}, CallbackAgent::Changed);
    // The watch "Zone" matches an object of the state, so the one line for this agent comes from
    // its empty spec alone.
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
    // Three watches of "fine", three of "typo" and the one of "silent" now match nothing, which
    // makes 7 lines; the spec line of "silent" does not depend on the state and makes 8.
    EXPECT_EQ(pool.watchWarnings(ModelTree()).size(), 8U) << "over an empty state no watch matches";
}

// One agent per row over the building of the test above; each line quotes the
// watch as it was written.
TEST(CallbackPoolWarningsTest, WatchesThatReadOtherwiseThanTheyFireAreNamedInPlainWords) {
    struct Case {
        // The label goes only into the failure trace; the agent is registered under the name
        // below, which one row leaves empty on purpose.
        std::string label;
        std::string name;
        std::vector<std::string> objects;
        std::vector<std::string> parameters;
        CallbackAgent::CallbackSpec spec;
        // All lines in order, compared exactly; an empty list demands that the row give no
        // warning.
        Lines expected;
    };
    const auto changed = CallbackAgent::Changed;
    // Names near to "_all_" are told apart from other ignored names: "_al_", "_ALL_" and "_all_ "
    // with a blank get the line about siblings, while "Hall" is merely ignored. A stray blank or
    // slash earns a line of its own, followed by the line on what the watch then does, so " Wall"
    // gives two lines. The last four rows are the counterpart: valid watches that must stay
    // silent.
    const std::vector<Case> cases = {
        {"object names",
         "a",
         {"Storey:s1/Zone:z1/Wall:w999"},
         {},
         changed,
         {"agent \"a\": object watch \"Storey:s1/Zone:z1/Wall:w999\" ignores the names \"s1\", \"z1\" and \"w999\": it "
          "watches every \"Wall\", of any name, wherever it lies"}},
        {"a last name like _all_",
         "a",
         {"Storey/Zone/Wall:_al_"},
         {},
         changed,
         {"agent \"a\": object watch \"Storey/Zone/Wall:_al_\" ends in the name \"_al_\", which is not \"_all_\": it "
          "watches every \"Wall\" without adding its siblings"}},
        {"a last name like _all_ in capitals",
         "a",
         {"Storey/Zone/Wall:_ALL_"},
         {},
         changed,
         {"agent \"a\": object watch \"Storey/Zone/Wall:_ALL_\" ends in the name \"_ALL_\", which is not \"_all_\": it "
          "watches every \"Wall\" without adding its siblings"}},
        {"a last name with other letters is only ignored",
         "a",
         {"Storey/Zone/Wall:Hall"},
         {},
         changed,
         {"agent \"a\": object watch \"Storey/Zone/Wall:Hall\" ignores the name \"Hall\": it watches every "
          "\"Wall\", of any name, wherever it lies"}},
        {"a shape the state lacks",
         "a",
         {"Storey/Wall"},
         {},
         changed,
         {"agent \"a\": object watch \"Storey/Wall\" has a shape that no object of the state has (\"Wall\" lies at "
          "\"Storey/Zone/Wall\"): a pass calls it for every \"Wall\", a targeted run only for paths of the shape "
          "\"Storey/Wall\""}},
        {"a blank before a type",
         "a",
         {"Storey/Zone/ Wall"},
         {},
         changed,
         {"agent \"a\": object watch \"Storey/Zone/ Wall\": segment 3 \" Wall\": the type \" Wall\" starts with a "
          "blank, which is part of it",
          "agent \"a\": object watch \"Storey/Zone/ Wall\" matches no object: no object has the type \" Wall\""}},
        {"a blank after a name",
         "a",
         {"Storey/Zone/Wall:_all_ "},
         {},
         changed,
         {"agent \"a\": object watch \"Storey/Zone/Wall:_all_ \": segment 3 \"Wall:_all_ \": the name \"_all_ \" ends "
          "with a blank, which is part of it",
          "agent \"a\": object watch \"Storey/Zone/Wall:_all_ \" ends in the name \"_all_ \", which is not \"_all_\": "
          "it watches every \"Wall\" without adding its siblings"}},
        {"a trailing slash",
         "a",
         {"Storey/Zone/Wal/"},
         {},
         changed,
         {"agent \"a\": object watch \"Storey/Zone/Wal/\": the trailing \"/\" is dropped: it opens no segment, so the "
          "path ends at segment 3 \"Wal\"",
          "agent \"a\": object watch \"Storey/Zone/Wal/\" matches no object: no object has the type \"Wal\""}},
        {"no watch",
         "a",
         {},
         {},
         changed,
         {"agent \"a\": it watches no object path and no parameter path, so no change makes it relevant (only its "
          "expression parameters call it, while it is pending)"}},
        {"the empty name",
         "",
         {"Storey/Zone/Wall"},
         {},
         changed,
         {"agent \"\": it is registered under the empty name, which a name left unset gives too"}},
        {"a parameter below the root",
         "a",
         {},
         {"Area"},
         changed,
         {"agent \"a\": parameter watch \"Area\" matches no parameter: it names a parameter directly below the root, "
          "which holds none (a parameter path names its object's type first, as in \"Wall/Area\")"}},
        {"object names of a parameter watch",
         "a",
         {},
         {"Storey:s1/Zone:z1/Wall:w1/Area"},
         changed,
         {"agent \"a\": parameter watch \"Storey:s1/Zone:z1/Wall:w1/Area\" ignores the names \"s1\", \"z1\" and "
          "\"w1\": it watches \"Area\" on every \"Wall\", of any name, wherever it lies"}},
        {"correct paths", "a", {"Storey/Zone/Wall"}, {"Storey/Zone/Wall/Area"}, changed, {}},
        {"ThirdKind alone", "a", {"Storey/Zone/Wall"}, {}, CallbackAgent::ThirdKind, {}},
        {"an _all_ path", "a", {"Storey/Zone/Wall:_all_"}, {}, changed, {}},
        {"a type alone", "a", {"Wall"}, {}, changed, {}},
    };
    StateList states{building()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new pool for each row keeps the agents of earlier rows out of the list being compared;
        // the state list is only read and can be shared.
        CallbackPool pool(states);
        pool.addCallback(c.name, makeCallbackAgent([](const Context&) {}, c.objects, c.parameters, c.spec));
        EXPECT_EQ(pool.watchWarnings(states.back()), c.expected);
    }
}

// Reusing a name leaves the earlier agent in the invocation order, so it still runs although it
// can no longer be reached by name. The warning therefore identifies it by its place and its
// watches.
TEST(CallbackPoolWarningsTest, AnAgentThatNoNameLeadsToIsNamedByItsPlaceAndWatches) {
    StateList states{building()};
    CallbackPool pool(states);
    // Each call makes a separate agent, so registering twice under "walls" involves two agents and
    // not one agent twice.
    const auto agent = [](std::vector<std::string> objects) {
        return makeCallbackAgent([](const Context&) {}, std::move(objects), {}, CallbackAgent::Changed);
    };
    pool.addCallback("walls", agent({"Storey/Zone/Wall"}));
    // From here on "walls" leads to this second agent; the first one stays at place 1 without a
    // name.
    pool.addCallback("walls", agent({"Storey/Zone"}));
    // One agent is registered under two names, so that losing one of them does not leave it
    // nameless.
    const auto shared = agent({"Storey"});
    pool.addCallback("x", shared);
    pool.addCallback("y", shared);
    pool.addCallback("x", agent({"Storey/Zone/Wall"})); // shared is still under "y"

    // Exactly one line is expected: the first wall agent has lost its only name, whereas the
    // shared agent lost "x" but can still be reached through "y".
    EXPECT_EQ(pool.watchWarnings(states.back()),
              (Lines{"the agent at place 1 of the invocation order, which no name leads to any more (its name was "
                     "reused), still runs in every pass; it watches \"Storey/Zone/Wall\""}));
    // Had the removal taken the older agent instead, the line below would quote "Storey/Zone" and
    // not "Storey/Zone/Wall". Adding under "walls" again finds the name free, so no second
    // nameless agent arises.
    pool.removeCallback("walls");
    pool.addCallback("walls", agent({"Storey/Zone"}));
    EXPECT_EQ(pool.watchWarnings(states.back()),
              (Lines{"the agent at place 1 of the invocation order, which no name leads to any more (its name was "
                     "reused), still runs in every pass; it watches \"Storey/Zone/Wall\""}))
        << "removing a name drops the agent it leads to, not the one before";
}

// An agent that answers to removals alone is called by a pass: no warning.
TEST(CallbackPoolWarningsTest, AnAgentOfRemovalsAloneIsNotNamed) {
    StateList states{building()};
    CallbackPool pool(states);
    // The watched shape exists in the state, so a line could come only from the spec, and that
    // selects one kind.
    pool.addCallback("removed walls",
                     makeCallbackAgent([](const Context&) {}, {"Storey/Zone/Wall"}, {}, CallbackAgent::ThirdKind));
    EXPECT_EQ(pool.watchWarnings(states.back()), Lines{});
}

} // namespace
