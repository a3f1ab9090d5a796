#pragma once

#include "../model/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class CallbackPool;

namespace vadrel {

/// The registration that CallbackPool::connect made: one agent under one
/// name, in one place of the invocation order. Like a signal library's
/// connection, it is a handle: destroying or discarding it leaves the
/// registration in place; disconnect removes exactly that registration: its
/// place in the invocation order, and the name while the name still leads to
/// that agent (never an agent added later under the same name). Copies are
/// handles of the same registration: once one of them disconnects, none is
/// connected. A default-constructed or moved-from connection is not connected.
/// ScopedCallbackConnection removes the registration when it goes.
///
/// Threads: used on the thread that uses its pool, like the pool itself.
/// It may outlive the pool, and the registration may be gone already (by
/// clear or removeCallback): then disconnecting does nothing.
class VADREL_CALLBACK_API CallbackConnection {
public:
    /// Creates a connection that is not connected.
    CallbackConnection() = default;

    /// Removes the registration, if the pool and the registration still
    /// exist; this connection is not connected afterwards. From a callback
    /// during a pass, the pass runs on the agents as they stood when it began.
    /// Letting go of the agent may run host code that destroys this connection.
    void disconnect() noexcept;

    /// Answers whether the pool exists and still holds the registration.
    [[nodiscard]] bool connected() const;

private:
    friend class ::CallbackPool;

    CallbackConnection(CallbackPool& pool, std::weak_ptr<bool> alive, std::string name, std::uint64_t registration);

    CallbackPool* pool() const;

    CallbackPool* m_pool = nullptr;
    std::weak_ptr<bool> m_alive;
    std::string m_name;
    std::uint64_t m_registration = 0;
};

/// Owns one registration of a CallbackPool and removes it when it is
/// destroyed or assigned over, as CallbackConnection::disconnect does. Made
/// explicitly from the connection that CallbackPool::connect returns;
/// movable, not copyable; a default-constructed one is empty.
///
/// Threads: as CallbackConnection.
class ScopedCallbackConnection {
public:
    /// Creates an empty scoped connection.
    ScopedCallbackConnection() = default;

    /// Takes over connection's registration.
    explicit ScopedCallbackConnection(CallbackConnection connection) noexcept : m_connection(std::move(connection)) {}

    /// Takes over other's registration; other is left empty.
    ScopedCallbackConnection(ScopedCallbackConnection&& other) noexcept : m_connection(other.release()) {}

    /// Takes over other's registration, then removes the one this held;
    /// other is left empty.
    ScopedCallbackConnection& operator=(ScopedCallbackConnection&& other) noexcept {
        if (this != &other) {
            CallbackConnection previous = std::exchange(m_connection, other.release());
            previous.disconnect();
        }
        return *this;
    }

    ScopedCallbackConnection(const ScopedCallbackConnection&) = delete;
    ScopedCallbackConnection& operator=(const ScopedCallbackConnection&) = delete;

    /// Removes the registration.
    ~ScopedCallbackConnection() { m_connection.disconnect(); }

    /// Removes the registration now; the scoped connection is empty afterwards.
    void disconnect() noexcept { m_connection.disconnect(); }

    /// Answers whether the pool exists and still holds the registration.
    [[nodiscard]] bool connected() const { return m_connection.connected(); }

    /// Returns the connection, keeping its registration in the pool; the
    /// scoped connection is empty afterwards and its destruction removes nothing.
    CallbackConnection release() noexcept { return std::exchange(m_connection, CallbackConnection()); }

private:
    CallbackConnection m_connection;
};

} // namespace vadrel
