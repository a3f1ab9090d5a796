#include "callback/CallbackConnection.h"

#include "callback/CallbackPool.h"

#include <utility>

namespace vadrel {

CallbackConnection::CallbackConnection(CallbackPool& pool, std::weak_ptr<bool> alive, std::string name,
                                       std::uint64_t registration)
    : m_pool(&pool), m_alive(std::move(alive)), m_name(std::move(name)), m_registration(registration) {}

CallbackConnection::CallbackConnection(CallbackConnection&& other) noexcept
    : m_pool(std::exchange(other.m_pool, nullptr)), m_alive(std::move(other.m_alive)), m_name(std::move(other.m_name)),
      m_registration(std::exchange(other.m_registration, 0)) {}

CallbackConnection& CallbackConnection::operator=(CallbackConnection&& other) noexcept {
    if (this != &other) {
        disconnect();
        m_pool = std::exchange(other.m_pool, nullptr);
        m_alive = std::move(other.m_alive);
        m_name = std::move(other.m_name);
        m_registration = std::exchange(other.m_registration, 0);
    }
    return *this;
}

CallbackConnection::~CallbackConnection() { disconnect(); }

// The pool while it exists: its liveness flag is true until its destructor.
CallbackPool* CallbackConnection::pool() const {
    const std::shared_ptr<bool> alive = m_alive.lock();
    return alive && *alive ? m_pool : nullptr;
}

// Removing a registration allocates nothing, so disconnecting cannot fail.
// The connection forgets the registration first: letting go of the agent
// runs host code, which may destroy this connection.
void CallbackConnection::disconnect() noexcept {
    CallbackPool* held = pool();
    const std::string name = std::move(m_name);
    const std::uint64_t registration = m_registration;
    release();
    if (held != nullptr) {
        held->disconnect(name, registration);
    }
}

bool CallbackConnection::connected() const {
    const CallbackPool* held = pool();
    return held != nullptr && held->holdsRegistration(m_registration);
}

void CallbackConnection::release() noexcept {
    m_pool = nullptr;
    m_alive.reset();
    m_registration = 0;
}

} // namespace vadrel
