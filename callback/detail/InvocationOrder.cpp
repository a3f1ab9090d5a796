#include "callback/detail/InvocationOrder.h"

#include "callback/detail/AgentAccess.h"

#include <algorithm>
#include <utility>

namespace vadrel::detail {
namespace {

using PositionsByType = std::unordered_map<std::string, std::vector<std::size_t>>;
using Place = InvocationOrder::Place;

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

// The place of registration, removed or not, or nullptr; the places are
// sorted by registration.
template <class Places>
auto findPlace(Places& places, std::uint64_t registration) -> decltype(&places.front()) {
    const auto found =
        std::lower_bound(places.begin(), places.end(), registration,
                         [](const Place& place, std::uint64_t wanted) { return place.registration < wanted; });
    return found != places.end() && found->registration == registration ? &*found : nullptr;
}

} // namespace

InvocationOrder::InvocationOrder()
    : m_expressionEpoch(std::make_shared<ExpressionEpoch>()), m_alive(std::make_shared<bool>(true)) {}

// The copy leaves out the places removed, also those a pass of other still reads.
InvocationOrder::InvocationOrder(const InvocationOrder& other)
    : m_nextRegistration(other.m_nextRegistration), m_expressionEpoch(std::make_shared<ExpressionEpoch>()),
      m_alive(std::make_shared<bool>(true)) {
    for (const Place& place : other.m_places) {
        if (!place.removed) {
            reserveFor(*place.agent);
            appendAs(place.agent, place.registration);
        }
    }
}

InvocationOrder::~InvocationOrder() { *m_alive = false; }

// Room for the place, for its position under each type, among the expression
// positions and among its agent's registrations, and for its agent among the
// released, so that the order and what indexes it grow together.
void InvocationOrder::reserveFor(CallbackAgent& agent) {
    reserveOneMore(m_places);
    for (const std::string& type : AgentAccess::aspect(agent).types()) {
        reserveOneMore(m_positionsByType[type]);
    }
    reserveOneMore(m_expressionPositions);
    reserveOneMore(m_registrationsOf[&agent]);
    const std::size_t releasable = m_released.size() + m_places.size() + 1;
    if (m_released.capacity() < releasable) {
        m_released.reserve(2 * releasable);
    }
    AgentAccess::joinPoolEpochs(agent, m_expressionEpoch);
}

std::uint64_t InvocationOrder::append(std::shared_ptr<CallbackAgent> agent) noexcept {
    const std::uint64_t registration = m_nextRegistration++;
    appendAs(std::move(agent), registration);
    return registration;
}

void InvocationOrder::appendAs(std::shared_ptr<CallbackAgent> agent, std::uint64_t registration) noexcept {
    const std::size_t position = m_places.size();
    fileUnderTypes(m_positionsByType, AgentAccess::aspect(*agent).types(), position);
    if (AgentAccess::deliversExpressionContexts(*agent)) {
        m_expressionPositions.push_back(position);
    }
    m_registrationsOf.find(agent.get())->second.push_back(registration);
    m_places.push_back({std::move(agent), registration, false});
}

// Each round takes the agent's last registration still in the order.
void InvocationOrder::removeAgent(const CallbackAgent& agent) noexcept {
    for (auto found = m_registrationsOf.find(&agent); found != m_registrationsOf.end();
         found = m_registrationsOf.find(&agent)) {
        markRemoved(*findPlace(m_places, found->second.back()));
    }
    settle();
}

// Outside a pass the place lets go of its agent at once (into m_released);
// a running pass may still read it, so then the pass's end does that.
void InvocationOrder::markRemoved(Place& place) noexcept {
    if (place.removed) {
        return;
    }
    place.removed = true;
    ++m_removed;
    forgetRegistration(*place.agent, place.registration);
    if (m_pass != nullptr) {
        ++m_removedInPass;
    } else {
        m_released.push_back(std::move(place.agent));
    }
}

void InvocationOrder::forgetRegistration(const CallbackAgent& agent, std::uint64_t registration) noexcept {
    const auto found = m_registrationsOf.find(&agent);
    std::vector<std::uint64_t>& registrations = found->second;
    registrations.erase(std::find(registrations.begin(), registrations.end(), registration));
    if (registrations.empty()) {
        m_registrationsOf.erase(found);
    }
}

std::shared_ptr<CallbackAgent> InvocationOrder::removeRegistration(std::uint64_t registration) noexcept {
    Place* place = findPlace(m_places, registration);
    if (place == nullptr || place->removed) {
        return nullptr;
    }
    std::shared_ptr<CallbackAgent> agent = place->agent;
    markRemoved(*place);
    settle();
    return agent;
}

bool InvocationOrder::holds(std::uint64_t registration) const {
    const Place* place = findPlace(m_places, registration);
    return place != nullptr && !place->removed;
}

void InvocationOrder::clear() noexcept {
    for (Place& place : m_places) {
        markRemoved(place);
    }
    settle();
}

// The places removed during the pass let go of their agents now.
void InvocationOrder::endPass() noexcept {
    m_pass = nullptr;
    if (m_removedInPass > 0) {
        m_removedInPass = 0;
        for (Place& place : m_places) {
            if (place.removed && place.agent) {
                m_released.push_back(std::move(place.agent));
            }
        }
    }
    settle();
}

// Ends every change of the order: first the order is consistent, then the
// agents it let go of are released.
void InvocationOrder::settle() noexcept {
    closeGaps();
    releaseRemoved();
}

// Drops the removed places once they are half of the order, and files the
// others under their types again, unless a pass runs, which keeps the order
// it began with; so each removal costs O(1) amortised here. Allocates
// nothing: every type filed keeps its vector, and no vector grows beyond the
// positions it held. The places dropped hold no agent.
void InvocationOrder::closeGaps() noexcept {
    if (m_pass != nullptr || 2 * m_removed <= m_places.size()) {
        return;
    }
    m_removed = 0;
    m_places.erase(std::remove_if(m_places.begin(), m_places.end(), [](const Place& place) { return place.removed; }),
                   m_places.end());
    for (auto& filed : m_positionsByType) {
        filed.second.clear();
    }
    for (std::size_t position = 0; position < m_places.size(); ++position) {
        for (const std::string& type : AgentAccess::aspect(*m_places[position].agent).types()) {
            m_positionsByType.find(type)->second.push_back(position);
        }
    }
    m_expressionPositionsValid = false;
}

// Lets go of the released agents one at a time: the destructor of an agent
// runs host code, which may change this order (its own releases join the
// loop under way) or destroy it (then the loop stops at once).
void InvocationOrder::releaseRemoved() noexcept {
    if (m_releasing) {
        return;
    }
    m_releasing = true;
    const std::shared_ptr<bool> alive = m_alive;
    while (!m_released.empty()) {
        std::shared_ptr<CallbackAgent> agent = std::move(m_released.back());
        m_released.pop_back();
        agent.reset();
        if (!*alive) {
            return;
        }
    }
    m_releasing = false;
}

// Sweeps the order again only when some agent of the order has changed its
// pending flag or expression parameters since the last sweep.
const std::vector<std::size_t>& InvocationOrder::expressionPositions() {
    const std::uint64_t version = epoch();
    if (m_expressionPositionsValid && version == m_expressionVersion) {
        return m_expressionPositions;
    }
    m_expressionPositions.clear();
    for (std::size_t position = 0; position < m_places.size(); ++position) {
        const Place& place = m_places[position];
        if (!place.removed && AgentAccess::deliversExpressionContexts(*place.agent)) {
            m_expressionPositions.push_back(position);
        }
    }
    m_expressionVersion = version;
    m_expressionPositionsValid = true;
    return m_expressionPositions;
}

// The positions of the reported types and of the expression agents, sorted
// and unique, without the removed places. Costs the positions of the
// reported types (at most twice the places not removed), not the number of
// agents.
InvocationOrder::Pass::Pass(InvocationOrder& order, const std::vector<std::string>& reportedTypes, const bool& alive)
    : m_order(order), m_alive(alive), m_size(order.m_places.size()), m_positions(order.expressionPositions()),
      m_version(order.epoch()) {
    for (const std::string& type : reportedTypes) {
        const auto found = order.m_positionsByType.find(type);
        if (found != order.m_positionsByType.end()) {
            m_positions.insert(m_positions.end(), found->second.begin(), found->second.end());
        }
    }
    std::sort(m_positions.begin(), m_positions.end());
    m_positions.erase(std::unique(m_positions.begin(), m_positions.end()), m_positions.end());
    m_positions.erase(std::remove_if(m_positions.begin(), m_positions.end(),
                                     [&order](std::size_t position) { return order.m_places[position].removed; }),
                      m_positions.end());
    m_agents.reserve(m_positions.size());
    for (const std::size_t position : m_positions) {
        m_agents.push_back(order.m_places[position].agent);
    }
    order.m_pass = this;
}

InvocationOrder::Pass::~Pass() {
    if (m_alive) {
        m_order.endPass();
    }
}

// Sweeps the rest of the pass's order; runs only when some agent's expression
// state changed during the pass. A place removed before the pass began holds
// no agent; one removed during the pass still counts, as the pass began with it.
void InvocationOrder::Pass::addAgentsNowDelivering(std::size_t ran) {
    const std::uint64_t version = m_order.epoch();
    if (version == m_version) {
        return;
    }
    m_version = version;
    const std::size_t next = ran + 1;
    for (std::size_t position = m_positions[ran] + 1; position < m_size; ++position) {
        const auto place =
            std::lower_bound(m_positions.begin() + static_cast<std::ptrdiff_t>(next), m_positions.end(), position);
        const std::shared_ptr<CallbackAgent>& agent = m_order.m_places[position].agent;
        if ((place != m_positions.end() && *place == position) || !agent ||
            !AgentAccess::deliversExpressionContexts(*agent)) {
            continue;
        }
        m_agents.insert(m_agents.begin() + (place - m_positions.begin()), agent);
        m_positions.insert(place, position);
    }
}

} // namespace vadrel::detail
