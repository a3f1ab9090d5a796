#include "callback/CallbackConnection.h"

#include "callback/CallbackPool.h"

#include <utility>

namespace vadrel {

CallbackConnection::CallbackConnection(CallbackPool& pool, std::weak_ptr<bool> alive, std::string name,
                                       std::uint64_t registration)
    : m_pool(&pool), m_alive(std::move(alive)), m_name(std::move(name)), m_registration(registration) {}

// The pool while it exists: its liveness flag is true until its destructor.
CallbackPool* CallbackConnection::pool() const {
    // Locking keeps the flag alive, not the pool.
    const std::shared_ptr<bool> alive = m_alive.lock();
    return alive && *alive ? m_pool : nullptr;
}

// Removing a registration allocates nothing, so disconnecting cannot fail.
// The connection forgets the registration first: letting go of the agent
// runs host code, which may destroy this connection.
void CallbackConnection::disconnect() noexcept {
    CallbackPool* const held = pool();
    const std::string name = std::move(m_name);
    const std::uint64_t registration = std::exchange(m_registration, 0);
    m_pool = nullptr;
    m_alive.reset();
    if (held != nullptr) {
        held->disconnect(name, registration);
    }
}

bool CallbackConnection::connected() const {
    const CallbackPool* held = pool();
    return held != nullptr && held->holdsRegistration(m_registration);
}

} // namespace vadrel
