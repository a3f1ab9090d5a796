#pragma once

#include "Export.h"
#include "ModelTree.h"
#include "ObjectPath.h"
#include "ParameterValue.h"
#include "detail/BareValue.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

/// Makes the next state from a base state, sharing every index, group and
/// entry that the edits do not touch (path copying). Every object it creates
/// gets an entry whose path is the object's full path. It accepts every path
/// that the model allows, empty type names and empty object names included.
/// Editing the root (a path without segments) and setting a parameter with an
/// empty name throw std::invalid_argument naming the operation and quoting the
/// input, with the state unchanged.
///
/// Ownership: every index and group the editor makes carries its editing
/// session (an edit token), and the editor changes in place exactly the
/// indexes and groups of its current session; any other is copied once
/// first. An entry is changed in place when the editor's own node is its only
/// holder, else copied once first. A commit ends the session, since the
/// returned state holds its objects: later edits copy again and never change
/// a returned state, and the base is never written. An allocation failure
/// during an edit comes out as std::bad_alloc and leaves the base and every
/// committed state as they were; the editor stays usable and its destruction
/// is clean.
///
/// Threads: the edits change the editor and need a single caller; commit may
/// be called from several threads at once (each gets the same state), but
/// not while an edit runs. The base and the committed states are values that
/// any thread may read meanwhile.
class VADREL_STATEENGINE_MODEL_API ModelEditor {
public:
    /// Starts from base, which stays unchanged.
    explicit ModelEditor(const ModelTree& base);

    // Two editors must not own the same objects: an editor is not copied.
    ModelEditor(const ModelEditor&) = delete;
    ModelEditor& operator=(const ModelEditor&) = delete;

    /// Adds object and its missing ancestors; an existing object is left as it is.
    ModelEditor& addObject(const ObjectPath& object);

    /// Removes object with its whole subtree; a missing object is no change.
    ModelEditor& removeObject(const ObjectPath& object);

    /// Sets a parameter of object, creating the object (and its ancestors) if
    /// missing. Throws std::invalid_argument naming the object, the parameter
    /// and the count for a RealTripletParameter of other than three values.
    ModelEditor& setParameter(const ObjectPath& object, const std::string& name, ParameterValue value);

    /// Refuses a bare number, bool or text (a literal, a pointer or a
    /// std::string) and a bare NoValue, Expression or Reference at compile
    /// time: a value must name its kind, such as RealParameter(12.5) or
    /// StringParameter("brick").
    template <class Value, std::enable_if_t<vadrel::detail::isBareValue<Value>, int> = 0>
    ModelEditor& setParameter(const ObjectPath&, const std::string&, Value&&) {
        static_assert(!vadrel::detail::isBareValue<Value>,
                      "ModelEditor::setParameter takes a value of one of the nine parameter kinds: RealParameter, "
                      "IntegerParameter, LogicalParameter, StringParameter, RealTripletParameter, RealListParameter, "
                      "IntegerListParameter, LogicalListParameter, StringListParameter; write RealParameter(12.5), "
                      "not a bare number, bool, text, NoValue, Expression or Reference");
        return *this;
    }

    /// Sets several parameters of object in one step (each named one is set,
    /// the others are kept), creating the object (and its ancestors) if
    /// missing. Throws as setParameter does, setting none of them.
    ModelEditor& setParameters(const ObjectPath& object, ModelEntry::Parameters parameters);

    /// Removes a parameter of object; a missing object or parameter is no change.
    ModelEditor& removeParameter(const ObjectPath& object, const std::string& name);

    /// Returns the new state. Later edits copy afresh, so the returned state stays as it is.
    [[nodiscard]] ModelTree commit() const;

private:
    using Node = otree::ObjectNode<ModelEntry>;

    Node& writableNode(const ObjectPath& object, const char* operation);
    ModelEntry& writableEntry(Node& node, const ObjectPath& object);
    std::size_t walkedLevels(const ObjectPath& object) const;

    ModelTree m_state;
    // Serialises commits, the one const member that writes.
    mutable std::mutex m_commitMutex;
    // The current editing session; a commit starts the next.
    mutable std::uint64_t m_session;
    // The nodes of the last walk, from the top level down to m_walked, all
    // this editor's own: the next walk starts below the levels it shares with
    // them. Cleared by commit (which shares them) and cut by removeObject.
    mutable std::vector<Node*> m_trail;
    ObjectPath m_walked;
};

/// Returns the entry of object in state, or nullptr when the state does not hold it.
VADREL_STATEENGINE_MODEL_API const ModelEntry* findEntry(const ModelTree& state, const ObjectPath& object);

/// Returns the entry of the object that the path text names ("/Zone:z1/Wall:w1")
/// in state, or nullptr when the state does not hold it.
inline const ModelEntry* findEntry(const ModelTree& state, const std::string& object) {
    return findEntry(state, ObjectPath(object));
}
