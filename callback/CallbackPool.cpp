#include "callback/CallbackPool.h"

#include "callback/detail/AgentAccess.h"
#include "callback/detail/PassThreads.h"

#include "model/detail/QuoteInput.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

using vadrel::CallbackConnection;
using vadrel::detail::AgentAccess;

namespace {

// Answers whether the type sets of two aspects intersect; allTypes() is not
// consulted, so an aspect without type names shares nothing. Walks both
// ordered sets side by side without building the intersection.
bool aspectsShareType(const ModelAspect& left, const ModelAspect& right) {
    const std::set<std::string>& a = left.types();
    const std::set<std::string>& b = right.types();
    auto l = a.begin();
    auto r = b.begin();
    while (l != a.end() && r != b.end()) {
        if (*l < *r) {
            ++l;
        } else if (*r < *l) {
            ++r;
        } else {
            return true;
        }
    }
    return false;
}

} // namespace

CallbackPool::CallbackPool(StateList& states)
    : m_states(states), m_checkpoint(initialCheckpoint(states)), m_alive(std::make_shared<bool>(true)) {}

// The copy files its own name-index entries by type path; its invocation
// order has an expression epoch of its own.
CallbackPool::CallbackPool(const CallbackPool& other)
    : m_states(other.m_states), m_checkpoint(other.m_checkpoint), m_callbacks(other.m_callbacks),
      m_newCallbackNames(other.m_newCallbackNames), m_namesOfAgent(other.m_namesOfAgent), m_order(other.m_order),
      m_maxThreads(other.m_maxThreads), m_alive(std::make_shared<bool>(true)) {
    for (auto entry = m_callbacks.cbegin(); entry != m_callbacks.cend(); ++entry) {
        fileEntry(entry, *entry->second, nullptr);
    }
}

CallbackPool::~CallbackPool() { *m_alive = false; }

// A pass under way keeps the threads it began with; the next parallel pass
// makes them anew.
void CallbackPool::setMaxThreads(std::size_t n) {
    m_maxThreads = n;
    m_threads.reset();
}

std::size_t CallbackPool::maxThreads() const { return m_maxThreads; }

void CallbackPool::setParallelThreshold(std::size_t reports) {
    m_parallelThreshold = std::max<std::size_t>(reports, 1);
}

void CallbackPool::addCallback(const std::string& name, std::shared_ptr<CallbackAgent> agent) {
    if (!agent) {
        throw std::invalid_argument("CallbackPool::addCallback: empty agent pointer for " +
                                    vadrel::detail::quoteInput(name));
    }
    std::shared_ptr<CallbackAgent> displaced;
    registerAgent(name, std::move(agent), displaced);
}

CallbackConnection CallbackPool::connect(const std::string& name, std::shared_ptr<CallbackAgent> agent) {
    if (!agent) {
        throw std::invalid_argument("CallbackPool::connect: empty agent pointer for " +
                                    vadrel::detail::quoteInput(name));
    }
    std::string held = name; // copied first: a failure leaves nothing registered
    std::shared_ptr<CallbackAgent> displaced;
    const std::uint64_t registration = registerAgent(name, std::move(agent), displaced);
    return CallbackConnection(*this, m_alive, std::move(held), registration);
}

// The agent that name led to before is handed out through displaced, for the
// caller to let go of once the pool is consistent: its destructor may run
// host code that uses the pool.
std::uint64_t CallbackPool::registerAgent(const std::string& name, std::shared_ptr<CallbackAgent> agent,
                                          std::shared_ptr<CallbackAgent>& displaced) {
    // Room in the invocation order first; then every step that allocates
    // comes before the first that cannot be undone, and a failure takes back
    // the name, its mark as new and the agent's count of names.
    m_order.reserveFor(*agent);
    const auto [entry, isNewName] = m_callbacks.try_emplace(name);
    bool markedNew = false;
    bool countedNew = false;
    try {
        markedNew = m_newCallbackNames.insert(name).second;
        countedNew = m_namesOfAgent.try_emplace(agent.get(), 0).second;
        fileEntry(entry, *agent, isNewName ? nullptr : entry->second.get());
    } catch (...) {
        if (countedNew) {
            m_namesOfAgent.erase(agent.get());
        }
        if (markedNew) {
            m_newCallbackNames.erase(name);
        }
        if (isNewName) {
            m_callbacks.erase(entry);
        }
        throw;
    }
    ++m_namesOfAgent.find(agent.get())->second;
    if (!isNewName) {
        forgetName(*entry->second);
    }
    displaced = std::exchange(entry->second, agent);
    return m_order.append(std::move(agent));
}

void CallbackPool::forgetName(const CallbackAgent& agent) noexcept {
    const auto counted = m_namesOfAgent.find(&agent);
    if (--counted->second == 0) {
        m_namesOfAgent.erase(counted);
    }
}

// Removes the place of registration, and the name while it still leads to
// the agent of that place. The agent is let go of when this returns, after
// the pool is consistent.
void CallbackPool::disconnect(const std::string& name, std::uint64_t registration) noexcept {
    const std::shared_ptr<CallbackAgent> agent = m_order.removeRegistration(registration);
    const auto found = m_callbacks.find(name);
    if (!agent || found == m_callbacks.end() || found->second != agent) {
        return;
    }
    dropName(found);
}

// Takes the name of entry out of every index; the caller holds its agent.
void CallbackPool::dropName(NameIndex::iterator entry) noexcept {
    const CallbackAgent& agent = *entry->second;
    m_objectTypePathIndex.remove(entry, AgentAccess::objectTypePaths(agent));
    m_parameterTypePathIndex.remove(entry, AgentAccess::parameterTypePaths(agent));
    m_newCallbackNames.erase(entry->first);
    forgetName(agent);
    m_callbacks.erase(entry);
}

bool CallbackPool::hasCallback(const std::string& name) const { return m_callbacks.count(name) != 0; }

std::vector<std::string> CallbackPool::callbackNames() const {
    std::vector<std::string> names;
    names.reserve(m_callbacks.size());
    for (const auto& entry : m_callbacks) {
        names.push_back(entry.first);
    }
    return names;
}

// Files entry under the type paths of agent, and takes it out from under
// those of the agent it replaces that agent does not have; a failure files
// nothing and leaves replaced filed.
void CallbackPool::fileEntry(vadrel::detail::TypePathIndex::Entry entry, const CallbackAgent& agent,
                             const CallbackAgent* replaced) {
    m_objectTypePathIndex.add(entry, AgentAccess::objectTypePaths(agent));
    try {
        m_parameterTypePathIndex.add(entry, AgentAccess::parameterTypePaths(agent));
    } catch (...) {
        m_objectTypePathIndex.remove(entry, AgentAccess::objectTypePaths(agent),
                                     replaced != nullptr ? AgentAccess::objectTypePaths(*replaced)
                                                         : std::vector<TypePath>{});
        throw;
    }
    if (replaced != nullptr) {
        m_objectTypePathIndex.remove(entry, AgentAccess::objectTypePaths(*replaced),
                                     AgentAccess::objectTypePaths(agent));
        m_parameterTypePathIndex.remove(entry, AgentAccess::parameterTypePaths(*replaced),
                                        AgentAccess::parameterTypePaths(agent));
    }
}

void CallbackPool::addCallbackPtr(const std::string& name, CallbackAgent* agent) {
    if (agent == nullptr) {
        throw std::invalid_argument("CallbackPool::addCallbackPtr: null agent pointer for " +
                                    vadrel::detail::quoteInput(name));
    }
    addCallback(name, std::shared_ptr<CallbackAgent>(agent));
}

std::shared_ptr<CallbackAgent> CallbackPool::getCallback(const std::string& name) const {
    const auto found = m_callbacks.find(name);
    if (found == m_callbacks.end()) {
        throw std::runtime_error("Could not find callback agent " + vadrel::detail::quoteInput(name, ""));
    }
    return found->second;
}

// The agents are let go of only once the pool is empty: first those of the
// invocation order that no name leads to, then those of the names.
void CallbackPool::clear() {
    NameIndex named;
    named.swap(m_callbacks);
    m_objectTypePathIndex.clear();
    m_parameterTypePathIndex.clear();
    m_newCallbackNames.clear();
    m_namesOfAgent.clear();
    m_order.clear();
}

// The agent is held until the pool is consistent again.
bool CallbackPool::removeCallback(const std::string& name) {
    const auto found = m_callbacks.find(name);
    if (found == m_callbacks.end()) {
        return false;
    }
    const std::shared_ptr<CallbackAgent> agent = found->second;
    const bool stillNamed = m_namesOfAgent.find(agent.get())->second > 1;
    dropName(found);
    if (!stillNamed) {
        m_order.removeAgent(*agent);
    }
    return true;
}

void CallbackPool::clearNewCallbackNames() { m_newCallbackNames.clear(); }

std::vector<std::string> CallbackPool::getCallbackNamesWithAspect(const ModelAspect& aspect) const {
    std::vector<std::string> names;
    for (const auto& [name, agent] : m_callbacks) {
        if (aspectsShareType(AgentAccess::aspect(*agent), aspect)) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> CallbackPool::getNewCallbackNamesWithAspect(const ModelAspect& aspect) const {
    std::vector<std::string> names;
    for (const std::string& name : m_newCallbackNames) {
        if (aspectsShareType(AgentAccess::aspect(*m_callbacks.at(name)), aspect)) {
            names.push_back(name);
        }
    }
    return names;
}

void CallbackPool::resetCheckpoint() { m_checkpoint = initialCheckpoint(m_states); }
