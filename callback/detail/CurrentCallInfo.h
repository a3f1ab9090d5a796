#pragma once

namespace vadrel {
class CallInfo;
} // namespace vadrel

namespace vadrel::detail {

/// Makes info the call information of the calls on this thread while it
/// lives, for the agents whose callable takes it (they read it in
/// CallbackAgent::callSharedCallable); puts back the one it found, so that
/// nested runs keep theirs.
class CurrentCallInfo {
public:
    explicit CurrentCallInfo(const CallInfo& info) noexcept;
    CurrentCallInfo(const CurrentCallInfo&) = delete;
    CurrentCallInfo& operator=(const CurrentCallInfo&) = delete;
    ~CurrentCallInfo();

    /// Returns the call information of the call being made on this thread, or nullptr.
    static const CallInfo* get() noexcept;

private:
    const CallInfo* m_previous;
};

} // namespace vadrel::detail
