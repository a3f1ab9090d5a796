#pragma once

#include "../model/Export.h"

#include <cstdint>
#include <memory>
#include <string>

class CallbackPool;

namespace vadrel {

/// The registration that CallbackPool::connect made: one agent under one
/// name, in one place of the invocation order. Destroying or disconnecting
/// the connection removes exactly that registration: its place in the
/// invocation order, and the name while the name still leads to that agent
/// (never an agent added later under the same name). Movable, not copyable;
/// a default-constructed connection is not connected.
///
/// Threads: used on the thread that uses its pool, like the pool itself.
/// It may outlive the pool, and the registration may be gone already (by
/// clear or removeCallback): then disconnecting does nothing.
class VADREL_CALLBACK_API CallbackConnection {
public:
    /// Creates a connection that is not connected.
    CallbackConnection() = default;
    /// Takes over other's registration; other is left not connected.
    CallbackConnection(CallbackConnection&& other) noexcept;
    /// Disconnects this connection, then takes over other's registration.
    CallbackConnection& operator=(CallbackConnection&& other) noexcept;
    CallbackConnection(const CallbackConnection&) = delete;
    CallbackConnection& operator=(const CallbackConnection&) = delete;
    /// Disconnects.
    ~CallbackConnection();

    /// Removes the registration, if the pool and the registration still
    /// exist; the connection is not connected afterwards. From a callback
    /// during a pass, the pass runs on the agents as they stood when it began.
    void disconnect() noexcept;

    /// Answers whether the pool exists and still holds the registration.
    [[nodiscard]] bool connected() const;

    /// Keeps the registration in the pool and forgets it: the connection is
    /// not connected afterwards and its destruction removes nothing.
    void release() noexcept;

private:
    friend class ::CallbackPool;

    CallbackConnection(CallbackPool& pool, std::weak_ptr<bool> alive, std::string name, std::uint64_t registration);

    CallbackPool* pool() const;

    CallbackPool* m_pool = nullptr;
    std::weak_ptr<bool> m_alive;
    std::string m_name;
    std::uint64_t m_registration = 0;
};

} // namespace vadrel
