// Fuzzes CallbackPool::invokeCallbacksFor with texts. The input is split into
// lines: a line that starts with "=" is a parameter path text (the rest of the
// line), every other line an object path text. A pool holds agents of
// different shapes, one of them under two names and one name reused. The
// shapes that each agent must be selected for are written out in the table
// below; from them the fuzzer works out every call it expects, in order, and
// compares them with the calls the agents make. A std::invalid_argument from
// a parameter text without a name is the only exception allowed, and then no
// agent may have run.

#include "callback/Callback.h"

#include "QuotedText.h"
#include "support/CallRecorder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Types = std::vector<std::string>;

// One agent: the texts it is built from and, written out, the type paths it
// must derive from them (its object type paths include the parents of its
// parameter type paths).
struct Watcher {
    const char* label;
    std::vector<std::string> objectTexts;
    std::vector<std::string> parameterTexts;
    std::vector<Types> objectShapes;
    std::vector<Types> parameterShapes;
};

// Never held by the pool: its name is given to "windows" afterwards.
Watcher g_stale{"stale", {"Zone:z1"}, {}, {{"Zone"}}, {}};

std::vector<Watcher> g_watchers{
    {"areas",
     {},
     {"Zone/Wall/Area", "/Zone:z1/Height"},
     {{"Zone", "Wall"}, {"Zone"}},
     {{"Zone", "Wall", "Area"}, {"Zone", "Height"}}},
    {"blank",
     {"", "//", "/:x/Wall:"},
     {"Name", "//:b/Name"},
     {{}, {""}, {"", "Wall"}, {}, {"", ""}},
     {{"Name"}, {"", "", "Name"}}},
    {"odd",
     {"_all_:_all_", "a:b:c/ZONE:Z", "Zone :z"},
     {"/_all_:x/_all_"},
     {{"_all_"}, {"a", "ZONE"}, {"Zone "}, {"_all_"}},
     {{"_all_", "_all_"}}},
    {"silent", {}, {}, {}, {}},
    {"walls",
     {"/Zone:z1/Wall:w1", "Zone/Wall:_all_"},
     {"Zone:z1/Wall:w1/Area"},
     {{"Zone", "Wall"}, {"Zone", "Wall"}, {"Zone", "Wall"}},
     {{"Zone", "Wall", "Area"}}},
    {"windows",
     {"Zone/Wall/Window:_all_"},
     {"Zone/Wall/Window/Glazing"},
     {{"Zone", "Wall", "Window"}, {"Zone", "Wall", "Window"}},
     {{"Zone", "Wall", "Window", "Glazing"}}},
    {"zones", {"Zone:_all_"}, {}, {{"Zone"}}, {}},
};

// One call: the label of the agent that made it, and its context.
using testing_support::Call;

std::vector<Call> g_calls;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "TargetedInvocationFuzzer: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

bool watchesType(const Watcher& watcher, const std::string& type) {
    for (const Types& shape : watcher.objectShapes) {
        for (const std::string& watched : shape) {
            if (watched == type) {
                return true;
            }
        }
    }
    return false;
}

// Every call comes from a path of a shape the agent watches: each key of the
// context is one of its object types, each value a name that is not empty.
void recordCall(const Context& context, void* userData) {
    const Watcher& watcher = *static_cast<const Watcher*>(userData);
    require(&watcher != &g_stale, "an agent whose name was given to another agent ran");
    for (const auto& entry : context) {
        require(watchesType(watcher, entry.first), "a context key is not a type the agent watches");
        require(!entry.second.empty(), "a context holds an empty object name");
    }
    g_calls.push_back({watcher.label, context});
}

Types typesOf(const TypePath& typePath) {
    Types types;
    for (std::size_t i = 0; i < typePath.size(); ++i) {
        types.push_back(typePath.type(i));
    }
    return types;
}

std::vector<Types> typesOf(const std::vector<TypePath>& typePaths) {
    std::vector<Types> shapes;
    for (const TypePath& typePath : typePaths) {
        shapes.push_back(typesOf(typePath));
    }
    return shapes;
}

std::shared_ptr<CallbackAgent> makeAgent(Watcher& watcher) {
    auto agent = std::make_shared<CallbackAgent>(StateCallback{&recordCall, &watcher}, watcher.objectTexts,
                                                 watcher.parameterTexts, CallbackAgent::Changed, false);
    require(typesOf(agent->objectTypePaths()) == watcher.objectShapes, "an agent derived other object type paths");
    require(typesOf(agent->parameterTypePaths()) == watcher.parameterShapes,
            "an agent derived other parameter type paths");
    return agent;
}

using Registry = std::map<std::string, const Watcher*>;

// Fills the pool and returns what its name index must hold: "walls" also
// under a second name, "stale" replaced by "windows" under its name.
Registry fillPool(CallbackPool& pool) {
    Registry registry;
    for (Watcher& watcher : g_watchers) {
        pool.addCallback(watcher.label, makeAgent(watcher));
        registry[watcher.label] = &watcher;
    }
    pool.addCallback("replaced", makeAgent(g_stale));
    pool.addCallback("walls-again", pool.getCallback("walls"));
    registry["walls-again"] = registry["walls"];
    pool.getCallback("zones")->unsetPending(); // targeted invocation ignores the flag
    pool.addCallback("replaced", pool.getCallback("windows"));
    registry["replaced"] = registry["windows"];
    return registry;
}

// A segment with an empty object name adds nothing; a deeper segment of a
// type replaces the name a higher one set.
Context contextOf(const ObjectPath& path) {
    Context context;
    for (const ObjectPath::Segment& segment : path.segments()) {
        if (!segment.second.empty()) {
            context[segment.first] = segment.second;
        }
    }
    return context;
}

Types typesOf(const ObjectPath& path) {
    Types types;
    for (const ObjectPath::Segment& segment : path.segments()) {
        types.push_back(segment.first);
    }
    return types;
}

bool holdsShape(const std::vector<Types>& shapes, const Types& wanted) {
    for (const Types& shape : shapes) {
        if (shape == wanted) {
            return true;
        }
    }
    return false;
}

struct Request {
    std::vector<std::string> objectTexts;
    std::vector<std::string> parameterTexts;
};

Request splitLines(const std::string& input) {
    Request request;
    std::size_t start = 0;
    while (true) {
        const std::size_t newline = input.find('\n', start);
        const std::size_t end = newline == std::string::npos ? input.size() : newline;
        const std::string line = input.substr(start, end - start);
        if (!line.empty() && line[0] == '=') {
            request.parameterTexts.push_back(line.substr(1));
        } else {
            request.objectTexts.push_back(line);
        }
        if (newline == std::string::npos) {
            return request;
        }
        start = newline + 1;
    }
}

// The calls the pool must make: per object path, then per parameter path, the
// agents of matching shape in ascending order of their names.
std::vector<Call> expectedCalls(const Registry& registry, const std::vector<ObjectPath>& objects,
                                const std::vector<ParameterPath>& parameters) {
    std::vector<Call> calls;
    for (const ObjectPath& object : objects) {
        for (const auto& entry : registry) {
            if (holdsShape(entry.second->objectShapes, typesOf(object))) {
                calls.push_back({entry.second->label, contextOf(object)});
            }
        }
    }
    for (const ParameterPath& parameter : parameters) {
        Types shape = typesOf(parameter.getObjectPath());
        shape.push_back(parameter.getName());
        for (const auto& entry : registry) {
            if (holdsShape(entry.second->parameterShapes, shape)) {
                calls.push_back({entry.second->label, contextOf(parameter.getObjectPath())});
            }
        }
    }
    return calls;
}

void compareCalls(const std::vector<Call>& expected) {
    const std::size_t common = std::min(expected.size(), g_calls.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!(expected[i] == g_calls[i])) {
            std::fprintf(stderr, "call %zu: expected agent \"%s\", got \"%s\" (contexts %s)\n", i,
                         expected[i].tag.c_str(), g_calls[i].tag.c_str(),
                         expected[i].context == g_calls[i].context ? "equal" : "differ");
            fail("the agents ran for other paths or in another order");
        }
    }
    if (expected.size() != g_calls.size()) {
        std::fprintf(stderr, "expected %zu calls, got %zu\n", expected.size(), g_calls.size());
        fail("the number of calls differs");
    }
}

// The first text that ParameterPath refuses, if any: the pool converts every
// text before the first agent runs, so it must refuse the same one.
bool convertParameters(const std::vector<std::string>& texts, std::vector<ParameterPath>& parameters,
                       std::string& refused) {
    for (const std::string& text : texts) {
        try {
            parameters.emplace_back(text);
        } catch (const std::invalid_argument&) {
            refused = text;
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Request request = splitLines(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<ParameterPath> parameters;
    std::string refused;
    const bool convertible = convertParameters(request.parameterTexts, parameters, refused);

    StateList states;
    CallbackPool pool(states);
    const Registry registry = fillPool(pool);
    g_calls.clear();
    try {
        pool.invokeCallbacksFor(request.objectTexts, request.parameterTexts);
    } catch (const std::invalid_argument& error) {
        require(!convertible, "a std::invalid_argument although every parameter text has a name");
        require(std::string(error.what()).find(shownQuote(refused)) != std::string::npos,
                "the error does not quote the first parameter text without a name");
        require(g_calls.empty(), "an agent ran before every text was converted");
        return 0;
    }
    require(convertible, "a parameter text without a name was accepted");

    std::vector<ObjectPath> objects;
    for (const std::string& text : request.objectTexts) {
        objects.emplace_back(text);
    }
    compareCalls(expectedCalls(registry, objects, parameters));
    return 0;
}
