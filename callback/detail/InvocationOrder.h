#pragma once

#include "../CallbackAgent.h"
#include "ExpressionEpoch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vadrel::detail {

/// The order in which a pool's passes run its agents, and what selects the
/// agents of one pass without looking at the others: for each aspect type,
/// the positions of the agents whose aspect holds it, and the positions of
/// the agents that deliver expression contexts, found again only when the
/// order's expression epoch has moved (an agent of the order changed its
/// pending flag or expression parameters; the agent bumps the epoch, a signal
/// that runs against the call direction). Each place carries the number of
/// the registration that made it, so that one registration can be taken back.
///
/// Removing never allocates and costs O(log n) in the places, amortised: a
/// removed place is marked and its agent let go of, and the order closes its
/// gaps only once they are half of it (never while a pass runs: the pass goes
/// on with the order as it began, and the agents it removed are let go of
/// when it ends). An agent is let go of only once the order is consistent
/// again, so the destructor of a host's callable that it runs may use this
/// order, or the pool, in any way.
class InvocationOrder {
public:
    /// One place of the order: the agent (empty once removed, unless a pass
    /// that may still read it runs), the registration that put it there, and
    /// whether it is removed.
    struct Place {
        std::shared_ptr<CallbackAgent> agent;
        std::uint64_t registration;
        bool removed;
    };

    class Pass;

    InvocationOrder();

    /// Copies the places that are not removed and their positions; the copy
    /// has an expression epoch of its own, which every agent it holds joins,
    /// and no pass.
    InvocationOrder(const InvocationOrder& other);
    InvocationOrder& operator=(const InvocationOrder&) = delete;

    /// Marks the order as gone, for a release of agents under way.
    ~InvocationOrder();

    /// Makes room for one more place of agent, so that append cannot fail,
    /// and lets the agent signal this order's epoch.
    void reserveFor(CallbackAgent& agent);

    /// Appends agent under a new registration number and returns the number.
    /// Requires: reserveFor(*agent) since the last change of the order.
    std::uint64_t append(std::shared_ptr<CallbackAgent> agent) noexcept;

    /// Removes every place of agent; never fails. Costs O(log n) per place of agent.
    void removeAgent(const CallbackAgent& agent) noexcept;

    /// Removes the place of registration and returns its agent; returns an
    /// empty pointer, changing nothing, when no place has it. Never fails.
    /// Costs O(log n).
    std::shared_ptr<CallbackAgent> removeRegistration(std::uint64_t registration) noexcept;

    /// Answers whether a place that is not removed has registration. Costs O(log n).
    bool holds(std::uint64_t registration) const;

    /// Removes every place; never fails.
    void clear() noexcept;

    /// Calls visit with the agent of every place that is not removed, in order.
    template <class Visit>
    void forEachAgent(const Visit& visit) const {
        for (const Place& place : m_places) {
            if (!place.removed) {
                visit(*place.agent);
            }
        }
    }

    /// Answers whether a pass over this order is running.
    bool running() const { return m_pass != nullptr; }

private:
    using PositionsByType = std::unordered_map<std::string, std::vector<std::size_t>>;

    void appendAs(std::shared_ptr<CallbackAgent> agent, std::uint64_t registration) noexcept;
    void markRemoved(Place& place) noexcept;
    void forgetRegistration(const CallbackAgent& agent, std::uint64_t registration) noexcept;
    void endPass() noexcept;
    void settle() noexcept;
    void closeGaps() noexcept;
    void releaseRemoved() noexcept;
    const std::vector<std::size_t>& expressionPositions();
    std::uint64_t epoch() const { return m_expressionEpoch->changes.load(std::memory_order_relaxed); }

    // Sorted by registration: registrations are numbered in the order of
    // appending, and closing gaps keeps the order.
    std::vector<Place> m_places;
    std::size_t m_removed = 0;       // the places marked removed, waiting for closeGaps
    std::size_t m_removedInPass = 0; // of those, the ones that keep their agent until the pass ends
    std::uint64_t m_nextRegistration = 1;
    // The registrations of each agent's places that are not removed.
    std::unordered_map<const CallbackAgent*, std::vector<std::uint64_t>> m_registrationsOf;
    PositionsByType m_positionsByType;
    // The positions of the agents that deliver expression contexts, valid
    // while the epoch reads m_expressionVersion.
    std::vector<std::size_t> m_expressionPositions;
    std::shared_ptr<ExpressionEpoch> m_expressionEpoch;
    std::uint64_t m_expressionVersion = 0;
    bool m_expressionPositionsValid = false;
    // The agents of removed places, let go of once the order is consistent.
    // Its capacity covers every place and every agent in it, so that moving
    // an agent here never allocates.
    std::vector<std::shared_ptr<CallbackAgent>> m_released;
    bool m_releasing = false;
    // True until the order is destroyed: a release under way stops once
    // the destructor of an agent has destroyed the order.
    std::shared_ptr<bool> m_alive;
    // The pass in progress, if any (never copied).
    Pass* m_pass = nullptr;
};

/// The agents that one pass runs, in invocation order: those whose aspect
/// holds a reported type, and those that deliver expression contexts; every
/// other agent's execution would find nothing the change reports for it.
/// They are the agents of the order as the pass began; an agent after the
/// one running that starts delivering expression contexts joins the pass.
class InvocationOrder::Pass {
public:
    /// Begins a pass over order for the reported types. alive tells whether
    /// the order still exists: once it is false, nothing of it is touched.
    /// The order closes the gaps of places removed meanwhile when the pass ends.
    Pass(InvocationOrder& order, const std::vector<std::string>& reportedTypes, const bool& alive);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    ~Pass();

    /// Returns the number of agents selected so far.
    std::size_t size() const { return m_agents.size(); }

    /// Returns the agent at index i of the selection.
    CallbackAgent& agent(std::size_t i) const { return *m_agents[i]; }

    /// After the agent at index ran is done: adds to the rest of the pass the
    /// later agents that now deliver expression contexts. Sweeps the rest of
    /// the order only when the epoch moved. Requires: the order is alive.
    void addAgentsNowDelivering(std::size_t ran);

private:
    friend class InvocationOrder;

    InvocationOrder& m_order;
    const bool& m_alive;
    std::size_t m_size;
    std::vector<std::size_t> m_positions;
    std::vector<std::shared_ptr<CallbackAgent>> m_agents;
    std::uint64_t m_version;
};

} // namespace vadrel::detail
