#pragma once

#include "../../model/ModelTree.h"
#include "../../model/ObjectPath.h"
#include "../CallInfo.h"
#include "../Context.h"

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace vadrel::detail {

/// A host callable that the agents made by makeCallbackAgent call through
/// their user data. Every agent that calls it, copies included, holds one
/// count of it; the last one to go frees it, so no copy ever calls a freed
/// callable. Counting is atomic: agents may be copied and dropped on any threads.
class SharedCallable {
public:
    SharedCallable() = default;
    SharedCallable(const SharedCallable&) = delete;
    SharedCallable& operator=(const SharedCallable&) = delete;
    virtual ~SharedCallable() = default;

    /// Calls the callable with context, and info when it takes it (info is
    /// null only when a call has none: then it sees an empty one).
    virtual void call(const Context& context, const CallInfo* info) = 0;

    /// Answers whether the callable takes the call information.
    virtual bool takesCallInfo() const noexcept = 0;

    /// Adds one holder.
    void hold() noexcept { m_holders.fetch_add(1, std::memory_order_relaxed); }

    /// Drops one holder and frees the callable when it was the last.
    void release() noexcept {
        if (m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }

private:
    // The maker holds the first count and hands it to the first agent.
    std::atomic<std::size_t> m_holders{1};
};

/// The SharedCallable of one callable type, invocable as void(const
/// Context&) or as void(const Context&, const CallInfo&).
template <class F>
class SharedCallableOf final : public SharedCallable {
public:
    explicit SharedCallableOf(F callable) : m_callable(std::move(callable)) {}

    void call(const Context& context, const CallInfo* info) override {
        if constexpr (kTakesCallInfo) {
            static const ObjectPath noPath;
            static const ModelTree noState;
            m_callable(context,
                       info != nullptr ? *info : CallInfo(CallbackAgent::CallbackSpec{}, noPath, noState, nullptr));
        } else {
            m_callable(context);
        }
    }

    bool takesCallInfo() const noexcept override { return kTakesCallInfo; }

private:
    static constexpr bool kTakesCallInfo = std::is_invocable_v<F&, const Context&, const CallInfo&>;

    F m_callable;
};

} // namespace vadrel::detail
