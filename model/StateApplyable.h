#pragma once

#include <utility>

/// The filter that admits every entry.
template <class E>
struct AcceptAny {
    /// Admits entry.
    bool operator()(const E&) const { return true; }
};

/// A visitor made of a policy P and a filter F: every entry that F admits is
/// handed to the policy with the state flag, which apply returns. N is a
/// number for the walker; nothing here reads it.
template <class P, int N, class F>
struct StateApplyable {
    /// Creates the visitor with a false state flag.
    explicit StateApplyable(P policyValue) : policy(std::move(policyValue)) {}

    /// Hands an admitted entry to the policy and returns the state flag.
    template <class E>
    bool apply(const E& entry) {
        if (F()(entry)) {
            policy(entry, state);
        }
        return state;
    }

    /// The policy that every admitted entry is handed to.
    P policy;
    /// The flag that the policy may set and apply returns.
    bool state = false;
};
