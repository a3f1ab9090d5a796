#pragma once

#include "../model/ModelTree.h"
#include "../model/ObjectPath.h"
#include "CallbackAgent.h"

namespace vadrel {

/// The kinds of change by readable names: the CallbackSpec bits FirstKind
/// (objects added), Changed and ThirdKind (objects removed).
inline constexpr CallbackAgent::CallbackSpec Added = CallbackAgent::FirstKind;
inline constexpr CallbackAgent::CallbackSpec Changed = CallbackAgent::Changed;
inline constexpr CallbackAgent::CallbackSpec Removed = CallbackAgent::ThirdKind;

/// What brought one call of a callback about, for the callables of
/// makeCallbackAgent that take it as their second argument. It refers to
/// what the run holds: valid during the call only.
///
/// Threads: a value, read on the thread of the call.
class CallInfo {
public:
    /// Describes a call; the references must outlive the call.
    CallInfo(CallbackAgent::CallbackSpec kinds, const ObjectPath& path, const ModelTree& state,
             const ModelTree* previous) noexcept
        : m_kinds(kinds), m_path(path), m_state(state), m_previous(previous) {}

    /// Returns the kinds of change (Added, Changed, Removed) of the objects
    /// that brought this context in this pass, several when several objects
    /// did; none for an expression context or a targeted run.
    CallbackAgent::CallbackSpec kinds() const { return m_kinds; }

    /// Returns the object path that the context names under the watch that
    /// produced it: the objects of the context of each type of the watch's
    /// shape, from the root down (what contextPath gives when the context
    /// holds every type of the shape); in a targeted run, the path given.
    const ObjectPath& path() const { return m_path; }

    /// Returns the newest state (an empty tree for an execution outside a pool).
    const ModelTree& state() const { return m_state; }

    /// Returns the state the pass compared with; null in a targeted run or
    /// an execution outside a pool.
    const ModelTree* previous() const { return m_previous; }

private:
    CallbackAgent::CallbackSpec m_kinds;
    const ObjectPath& m_path;
    const ModelTree& m_state;
    const ModelTree* m_previous;
};

} // namespace vadrel
