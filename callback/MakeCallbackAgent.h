#pragma once

#include "CallInfo.h"
#include "CallbackAgent.h"
#include "Context.h"
#include "detail/AgentAccess.h"
#include "detail/SharedCallable.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vadrel {

/// Makes an agent that calls callable, anything invocable as
/// void(const Context&) or as void(const Context&, const CallInfo&) (a
/// capturing lambda included), once per context; the second form is also told
/// what brought each call about (CallInfo), which costs nothing to the first.
/// The agent owns the callable and frees it when it is destroyed. Otherwise the
/// agent is the one the CallbackAgent constructor makes from the same paths,
/// spec and flag. A copy made through CallbackAgent's copy constructor shares
/// the callable, which is freed with the last agent that calls it.
/// Throws std::invalid_argument for an empty callable (a null function
/// pointer, an empty std::function).
template <class F>
std::shared_ptr<CallbackAgent>
makeCallbackAgent(F callable, std::vector<std::string> objectPaths, std::vector<std::string> parameterPaths,
                  CallbackAgent::CallbackSpec spec, bool scanAllChangedParameters = false) {
    static_assert(std::is_invocable_v<F&, const Context&> || std::is_invocable_v<F&, const Context&, const CallInfo&>,
                  "makeCallbackAgent: the callable must be invocable as void(const Context&) or as "
                  "void(const Context&, const CallInfo&)");
    // A pointer, or a class that tells by an explicit bool whether it holds a
    // target, can be empty; a lambda cannot.
    if constexpr (std::is_pointer_v<F> ||
                  (std::is_constructible_v<bool, const F&> && !std::is_convertible_v<const F&, bool>)) {
        if (!static_cast<bool>(callable)) {
            throw std::invalid_argument("makeCallbackAgent: the callable is empty");
        }
    }
    return vadrel::detail::AgentAccess::makeCalling(
        std::make_unique<vadrel::detail::SharedCallableOf<F>>(std::move(callable)), objectPaths, parameterPaths, spec,
        scanAllChangedParameters);
}

} // namespace vadrel
