#pragma once

#include "../CallbackAgent.h"
#include "../Context.h"
#include "../StateCallback.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vadrel::detail {

/// An agent that owns the host's callable: its function calls the callable
/// that its user data points at, a member of the agent itself, so that the
/// callable lives and dies with the agent.
template <class F>
class CallableAgent final : public CallbackAgent {
public:
    CallableAgent(F callable, const std::vector<std::string>& objectPaths,
                  const std::vector<std::string>& parameterPaths, CallbackSpec spec, bool scanAllChangedParameters)
        : CallbackAgent(StateCallback{&call, &m_callable}, objectPaths, parameterPaths, spec, scanAllChangedParameters),
          m_callable(std::move(callable)) {}

    CallableAgent(const CallableAgent&) = delete;
    CallableAgent& operator=(const CallableAgent&) = delete;
    ~CallableAgent() override = default;

private:
    static void call(const std::map<std::string, std::string>& context, void* userData) {
        (*static_cast<F*>(userData))(context);
    }

    F m_callable;
};

} // namespace vadrel::detail
