// Mistakes with a pool that must not compile: a connection thrown away at
// once (it would disconnect at the end of the statement) and a pool over a
// temporary list of states (the pool would outlive it). Without a macro the
// correct forms compile.
#include "callback/Callback.h"

#include <memory>
#include <utility>

using vadrel::CallbackConnection;

void misuse(StateList& states, std::shared_ptr<CallbackAgent> agent) {
    CallbackPool pool(states);
#if defined(DISCARDED_CONNECT)
    pool.connect("walls", std::move(agent));
#elif defined(TEMPORARY_STATES)
    CallbackPool temporary{StateList{ModelTree()}};
    (void)agent;
#else
    const CallbackConnection connection = pool.connect("walls", std::move(agent));
    (void)connection;
#endif
}
