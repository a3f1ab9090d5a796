#include "callback/detail/InvocationOrder.h"

#include <algorithm>
#include <utility>

namespace vadrel::detail {
namespace {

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

InvocationOrder::InvocationOrder() : m_expressionEpoch(std::make_shared<ExpressionEpoch>()) {}

// The copy leaves out the places removed during a pass of other.
InvocationOrder::InvocationOrder(const InvocationOrder& other)
    : m_nextRegistration(other.m_nextRegistration), m_expressionEpoch(std::make_shared<ExpressionEpoch>()) {
    for (const Place& place : other.m_places) {
        if (!place.removed) {
            reserveFor(*place.agent);
            append(place.agent);
            m_places.back().registration = place.registration;
        }
    }
    m_nextRegistration = other.m_nextRegistration;
}

// Room for the place and for its position under each type and among the
// expression positions, so that the order and its positions grow together.
void InvocationOrder::reserveFor(CallbackAgent& agent) {
    reserveOneMore(m_places);
    for (const std::string& type : agent.m_aspect.types()) {
        reserveOneMore(m_positionsByType[type]);
    }
    reserveOneMore(m_expressionPositions);
    agent.m_poolEpochs.join(m_expressionEpoch);
}

std::uint64_t InvocationOrder::append(std::shared_ptr<CallbackAgent> agent) noexcept {
    const std::size_t position = m_places.size();
    const std::uint64_t registration = m_nextRegistration++;
    const bool delivers = agent->deliversExpressionContexts();
    fileUnderTypes(m_positionsByType, agent->m_aspect.types(), position);
    m_places.push_back({std::move(agent), registration, false});
    if (delivers) {
        m_expressionPositions.push_back(position);
    }
    return registration;
}

void InvocationOrder::removeAgent(const CallbackAgent& agent) noexcept {
    for (Place& place : m_places) {
        markRemoved(place, place.agent.get() == &agent);
    }
    closeGaps();
}

void InvocationOrder::markRemoved(Place& place, bool removed) noexcept {
    if (removed && !place.removed) {
        place.removed = true;
        ++m_removed;
    }
}

std::shared_ptr<CallbackAgent> InvocationOrder::removeRegistration(std::uint64_t registration) noexcept {
    const auto found = std::find_if(m_places.begin(), m_places.end(), [registration](const Place& place) {
        return place.registration == registration && !place.removed;
    });
    if (found == m_places.end()) {
        return nullptr;
    }
    markRemoved(*found, true);
    std::shared_ptr<CallbackAgent> agent = found->agent;
    closeGaps();
    return agent;
}

bool InvocationOrder::holds(std::uint64_t registration) const {
    return std::any_of(m_places.begin(), m_places.end(), [registration](const Place& place) {
        return place.registration == registration && !place.removed;
    });
}

void InvocationOrder::clear() noexcept {
    for (Place& place : m_places) {
        markRemoved(place, true);
    }
    closeGaps();
}

// Drops the removed places, if any, and files the others under their types
// again, unless a pass runs, which keeps the order it began with. Allocates
// nothing: every type filed keeps its vector, and no vector grows beyond
// the positions it held.
void InvocationOrder::closeGaps() noexcept {
    if (m_pass != nullptr || m_removed == 0) {
        return;
    }
    m_removed = 0;
    m_places.erase(std::remove_if(m_places.begin(), m_places.end(), [](const Place& place) { return place.removed; }),
                   m_places.end());
    for (auto& filed : m_positionsByType) {
        filed.second.clear();
    }
    for (std::size_t position = 0; position < m_places.size(); ++position) {
        for (const std::string& type : m_places[position].agent->m_aspect.types()) {
            m_positionsByType.find(type)->second.push_back(position);
        }
    }
    m_expressionPositionsValid = false;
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
        if (m_places[position].agent->deliversExpressionContexts()) {
            m_expressionPositions.push_back(position);
        }
    }
    m_expressionVersion = version;
    m_expressionPositionsValid = true;
    return m_expressionPositions;
}

// The positions of the reported types and of the expression agents, sorted
// and unique. Costs the positions of the reported types, not the number of
// agents.
InvocationOrder::Pass::Pass(InvocationOrder& order, const std::unordered_set<std::string>& reportedTypes,
                            const bool& alive)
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
    m_agents.reserve(m_positions.size());
    for (const std::size_t position : m_positions) {
        m_agents.push_back(order.m_places[position].agent);
    }
    order.m_pass = this;
}

InvocationOrder::Pass::~Pass() {
    if (m_alive) {
        m_order.m_pass = nullptr;
        m_order.closeGaps();
    }
}

// Sweeps the rest of the pass's order; runs only when some agent's expression
// state changed during the pass.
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
        if ((place != m_positions.end() && *place == position) || !agent->deliversExpressionContexts()) {
            continue;
        }
        m_agents.insert(m_agents.begin() + (place - m_positions.begin()), agent);
        m_positions.insert(place, position);
    }
}

} // namespace vadrel::detail
