// A mistake with a pool that must not compile: a pool over a temporary list
// of states (the pool would outlive it). Without a macro the correct forms
// compile without a warning, a connection thrown away at once included (it
// leaves the registration, as a signal library's connection does).
#include "callback/Callback.h"

#include <memory>
#include <utility>

using vadrel::ScopedCallbackConnection;

void misuse(StateList& states, std::shared_ptr<CallbackAgent> agent) {
    CallbackPool pool(states);
#if defined(TEMPORARY_STATES)
    CallbackPool temporary{StateList{ModelTree()}};
    (void)agent;
#else
    pool.connect("walls", agent);
    const ScopedCallbackConnection connection(pool.connect("scoped walls", std::move(agent)));
#endif
}
