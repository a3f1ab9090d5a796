#pragma once

#include "model/Export.h"
#include "model/ModelTree.h"
#include "model/ObjectPath.h"
#include "model/ParameterValue.h"

#include <memory>
#include <string>
#include <unordered_map>

/// Makes the next state from a base state, sharing every index, group and
/// entry that the edits do not touch (path copying). Every object it creates
/// gets an entry whose path is the object's full path. Editing the root (a
/// path without segments) throws std::invalid_argument.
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

    /// Sets a parameter of object, creating the object (and its ancestors) if missing.
    ModelEditor& setParameter(const ObjectPath& object, const std::string& name, ParameterValue value);

    /// Removes a parameter of object; a missing object or parameter is no change.
    ModelEditor& removeParameter(const ObjectPath& object, const std::string& name);

    /// Returns the new state. Later edits copy afresh, so the returned state stays as it is.
    ModelTree commit() const;

private:
    using Node = otree::ObjectNode<ModelEntry>;

    Node& writableNode(const ObjectPath& object, const char* operation);
    template <class T>
    T& writable(std::shared_ptr<T>& handle);

    ModelTree m_state;
    // The index and group objects this editor made since the last commit:
    // they are its own and are changed in place. Holding them keeps their
    // addresses from being reused by objects that other states share.
    mutable std::unordered_map<const void*, std::shared_ptr<const void>> m_owned;
};

/// Returns the entry of object in state, or nullptr when the state does not hold it.
VADREL_STATEENGINE_MODEL_API const ModelEntry* findEntry(const ModelTree& state, const ObjectPath& object);
