#include "callback/CallbackPool.h"

#include "model/detail/QuoteInput.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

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

using PositionsByType = std::unordered_map<std::string, std::vector<std::size_t>>;

// Files position under each type of an agent's aspect.
void fileUnderTypes(PositionsByType& positions, const std::set<std::string>& types, std::size_t position) {
    for (const std::string& type : types) {
        positions[type].push_back(position);
    }
}

// Grows a vector's capacity geometrically so that one push_back cannot fail.
template <class T>
void reserveOneMore(std::vector<T>& values) {
    if (values.size() == values.capacity()) {
        values.reserve(2 * values.size() + 1);
    }
}

} // namespace

CallbackPool::CallbackPool(std::list<OTree<ModelEntryT<ParameterValue>>>& states)
    : m_states(states), m_checkpoint(initialCheckpoint(states)),
      m_expressionEpoch(std::make_shared<vadrel::detail::ExpressionEpoch>()), m_expressionVersion(0),
      m_expressionPositionsValid(false), m_pass(nullptr), m_alive(std::make_shared<bool>(true)) {}

// The copy has an expression epoch of its own, which every agent it holds
// joins, and files its own name-index entries by type path.
CallbackPool::CallbackPool(const CallbackPool& other)
    : m_states(other.m_states), m_checkpoint(other.m_checkpoint), m_callbacks(other.m_callbacks),
      m_orderedCallbacks(other.m_orderedCallbacks), m_newCallbackNames(other.m_newCallbackNames),
      m_positionsByType(other.m_positionsByType), m_expressionPositions(other.m_expressionPositions),
      m_expressionEpoch(std::make_shared<vadrel::detail::ExpressionEpoch>()), m_expressionVersion(0),
      m_expressionPositionsValid(false), m_pass(nullptr), m_alive(std::make_shared<bool>(true)) {
    for (const std::shared_ptr<CallbackAgent>& agent : m_orderedCallbacks) {
        agent->m_poolEpochs.join(m_expressionEpoch);
    }
    for (auto entry = m_callbacks.cbegin(); entry != m_callbacks.cend(); ++entry) {
        fileEntry(entry, *entry->second, nullptr);
    }
}

CallbackPool::~CallbackPool() { *m_alive = false; }

void CallbackPool::addCallback(const std::string& name, std::shared_ptr<CallbackAgent> agent) {
    if (!agent) {
        throw std::invalid_argument("CallbackPool::addCallback: empty agent pointer for " +
                                    otree::detail::quoteInput(name));
    }
    // Room first, so that the invocation order and its index grow together
    // without a failure in between.
    reserveOneMore(m_orderedCallbacks);
    for (const std::string& type : agent->m_aspect.types()) {
        reserveOneMore(m_positionsByType[type]);
    }
    reserveOneMore(m_expressionPositions);
    agent->m_poolEpochs.join(m_expressionEpoch);
    // Every step that allocates comes before the first that cannot be undone;
    // a failure takes back the name and its mark as new.
    const auto [entry, isNewName] = m_callbacks.try_emplace(name);
    bool markedNew = false;
    try {
        markedNew = m_newCallbackNames.insert(name).second;
        fileEntry(entry, *agent, isNewName ? nullptr : entry->second.get());
    } catch (...) {
        if (markedNew) {
            m_newCallbackNames.erase(name);
        }
        if (isNewName) {
            m_callbacks.erase(entry);
        }
        throw;
    }
    entry->second = agent;
    const std::size_t position = m_orderedCallbacks.size();
    m_orderedCallbacks.push_back(agent);
    fileUnderTypes(m_positionsByType, agent->m_aspect.types(), position);
    if (agent->deliversExpressionContexts()) {
        m_expressionPositions.push_back(position);
    }
}

// Files entry under the type paths of agent, and takes it out from under
// those of the agent it replaces that agent does not have; a failure files
// nothing and leaves replaced filed.
void CallbackPool::fileEntry(vadrel::detail::TypePathIndex::Entry entry, const CallbackAgent& agent,
                             const CallbackAgent* replaced) {
    m_objectTypePathIndex.add(entry, agent.m_objectTypePaths);
    try {
        m_parameterTypePathIndex.add(entry, agent.m_parameterTypePaths);
    } catch (...) {
        m_objectTypePathIndex.remove(entry, agent.m_objectTypePaths,
                                     replaced != nullptr ? replaced->m_objectTypePaths : std::vector<TypePath>{});
        throw;
    }
    if (replaced != nullptr) {
        m_objectTypePathIndex.remove(entry, replaced->m_objectTypePaths, agent.m_objectTypePaths);
        m_parameterTypePathIndex.remove(entry, replaced->m_parameterTypePaths, agent.m_parameterTypePaths);
    }
}

void CallbackPool::addCallbackPtr(const std::string& name, CallbackAgent* agent) {
    if (agent == nullptr) {
        throw std::invalid_argument("CallbackPool::addCallbackPtr: null agent pointer for " +
                                    otree::detail::quoteInput(name));
    }
    addCallback(name, std::shared_ptr<CallbackAgent>(agent));
}

std::shared_ptr<CallbackAgent> CallbackPool::getCallback(const std::string& name) const {
    const auto found = m_callbacks.find(name);
    if (found == m_callbacks.end()) {
        throw std::runtime_error("Could not find callback agent " + otree::detail::quoteInput(name, ""));
    }
    return found->second;
}

void CallbackPool::clear() {
    savePassOrder();
    m_objectTypePathIndex.clear();
    m_parameterTypePathIndex.clear();
    m_callbacks.clear();
    m_newCallbackNames.clear();
    m_orderedCallbacks.clear();
    m_positionsByType.clear();
    m_expressionPositions.clear();
}

bool CallbackPool::removeCallback(const std::string& name) {
    const auto found = m_callbacks.find(name);
    if (found == m_callbacks.end()) {
        return false;
    }
    const std::shared_ptr<CallbackAgent> agent = found->second;
    const bool stillNamed = std::any_of(m_callbacks.begin(), m_callbacks.end(),
                                        [&](const auto& entry) { return entry.second == agent && &entry != &*found; });
    if (!stillNamed) {
        dropFromInvocationOrder(agent);
    }
    m_objectTypePathIndex.remove(found, agent->m_objectTypePaths);
    m_parameterTypePathIndex.remove(found, agent->m_parameterTypePaths);
    m_newCallbackNames.erase(name);
    m_callbacks.erase(found);
    return true;
}

// Keeps the invocation order a running pass began with before it changes
// (once: a later change keeps the first saving).
void CallbackPool::savePassOrder() {
    if (m_pass != nullptr && !m_pass->saved) {
        m_pass->saved = m_orderedCallbacks;
    }
}

// Drops every entry of agent from the invocation order; the order and its
// positions by type are built aside first, so a failure changes nothing.
// Costs the invocation order and its positions.
void CallbackPool::dropFromInvocationOrder(const std::shared_ptr<CallbackAgent>& agent) {
    savePassOrder();
    Agents order;
    order.reserve(m_orderedCallbacks.size());
    std::copy_if(m_orderedCallbacks.begin(), m_orderedCallbacks.end(), std::back_inserter(order),
                 [&agent](const std::shared_ptr<CallbackAgent>& held) { return held != agent; });
    PositionsByType positions;
    for (std::size_t position = 0; position < order.size(); ++position) {
        fileUnderTypes(positions, order[position]->m_aspect.types(), position);
    }
    m_orderedCallbacks.swap(order);
    m_positionsByType.swap(positions);
    m_expressionPositionsValid = false;
}

void CallbackPool::clearNewCallbackNames() { m_newCallbackNames.clear(); }

std::vector<std::string> CallbackPool::getCallbackNamesWithAspect(const ModelAspect& aspect) const {
    std::vector<std::string> names;
    for (const auto& [name, agent] : m_callbacks) {
        if (aspectsShareType(agent->m_aspect, aspect)) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> CallbackPool::getNewCallbackNamesWithAspect(const ModelAspect& aspect) const {
    std::vector<std::string> names;
    for (const std::string& name : m_newCallbackNames) {
        if (aspectsShareType(m_callbacks.at(name)->m_aspect, aspect)) {
            names.push_back(name);
        }
    }
    return names;
}

void CallbackPool::resetCheckpoint() { m_checkpoint = initialCheckpoint(m_states); }
