// A host that builds against the library as a consumer would: one header,
// one agent, one edit, one pass. Exits non-zero unless the agent is called
// exactly once with the edited wall's context.
#include "callback/Callback.h"

#include <iostream>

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
    states.push_back(
        ModelEditor(states.back()).setParameter(ObjectPath("/Zone:z1/Wall:w1"), "Area", RealParameter(12.5)).commit());
    pool.invokeCallbacks();
    std::cout << "consumer host: " << calls << " call(s)\n";
    return calls == 1 ? 0 : 1;
}
