// A host that builds against the library as a consumer would: one header,
// one agent, one edit, one pass, and the reading a host does of its own.
// Exits non-zero unless the agent is called exactly once with the edited
// wall's context and the reading finds what the edit wrote.
#include "callback/Callback.h"

#include <iostream>
#include <sstream>

namespace {

void countCall(const std::map<std::string, std::string>& context, void* userData) {
    if (context == Context{{"Wall", "w1"}, {"Zone", "z1"}}) {
        ++*static_cast<int*>(userData);
    }
}

} // namespace

int main() {
    StateList states{ModelEditor(ModelTree()).addObject(ObjectPath("/Zone:z1/Wall:w1")).commit()};
    CallbackPool pool(states);
    int calls = 0;
    pool.addCallback("walls", std::make_shared<CallbackAgent>(
                                  StateCallback{&countCall, &calls}, std::vector<std::string>{"/Zone/Wall"},
                                  std::vector<std::string>{}, CallbackAgent::Changed, false));
    int lambdaCalls = 0;
    const vadrel::CallbackConnection connection =
        pool.connect("lambda", vadrel::makeCallbackAgent([&lambdaCalls](const Context&) { ++lambdaCalls; },
                                                         {"Zone/Wall"}, {}, CallbackAgent::Changed));
    states.push_back(
        ModelEditor(states.back()).setParameter(ObjectPath("/Zone:z1/Wall:w1"), "Area", RealParameter(12.5)).commit());
    pool.invokeCallbacks();

    double area = 0.0;
    std::ostringstream printed;
    vadrel::forEachObject(states.back(), [&](const ModelEntry& entry) {
        const auto found = entry.parameters().find("Area");
        if (found != entry.parameters().end()) {
            area += vadrel::valueAs<double>(found->second).value_or(0.0);
            printed << entry.path() << ' ' << found->second;
        }
    });
    const bool read = area == 12.5 && printed.str() == "/Zone:z1/Wall:w1 Real 12.5" &&
                      pool.watchWarnings(states.back()).empty() && pool.lastPass().calls == 2 && connection.connected();
    std::cout << "consumer host: " << calls << " call(s), read " << printed.str() << '\n';
    return calls == 1 && lambdaCalls == 1 && read ? 0 : 1;
}
