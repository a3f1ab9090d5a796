#include "model/ModelEditor.h"

#include "model/detail/FindNode.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

void refuseRoot(const ObjectPath& object, const char* operation) {
    if (object.size() == 0) {
        throw std::invalid_argument(std::string("ModelEditor::") + operation +
                                    ": the root (a path without segments) has no entry to edit");
    }
}

} // namespace

ModelEditor::ModelEditor(const ModelTree& base) : m_state(base) {}

// Returns the object behind handle as this editor's own: an object copied
// or created since the last commit is changed in place, any other is copied
// once so that the states sharing it stay as they are.
template <class T>
T& ModelEditor::writable(std::shared_ptr<T>& handle) {
    if (handle && m_owned.count(handle.get()) != 0) {
        return *handle;
    }
    auto own = handle ? std::make_shared<T>(*handle) : std::make_shared<T>();
    m_owned.emplace(own.get(), own);
    handle = own;
    return *own;
}

// Walks down to object, making every index and group on the way the
// editor's own and creating missing objects with entries of their full path.
ModelEditor::Node& ModelEditor::writableNode(const ObjectPath& object, const char* operation) {
    refuseRoot(object, operation);
    ModelTree* level = &m_state;
    Node* node = nullptr;
    ObjectPath path;
    for (const auto& [type, name] : object.segments()) {
        path.append(type, name);
        auto& group = writable(writable(level->childrenHandle())[type]);
        const auto [found, created] = group.try_emplace(name);
        node = found;
        if (created) {
            node->entry = std::make_shared<ModelEntry>(path, ModelEntry::Parameters());
        }
        level = &node->subtree;
    }
    return *node;
}

ModelEditor& ModelEditor::addObject(const ObjectPath& object) {
    refuseRoot(object, "addObject");
    if (findEntry(m_state, object) == nullptr) {
        writableNode(object, "addObject");
    }
    return *this;
}

ModelEditor& ModelEditor::removeObject(const ObjectPath& object) {
    refuseRoot(object, "removeObject");
    if (findEntry(m_state, object) == nullptr) {
        return *this;
    }
    const ObjectPath parent = object.parent();
    ModelTree& level = parent.size() == 0 ? m_state : writableNode(parent, "removeObject").subtree;
    auto& index = writable(level.childrenHandle());
    auto& group = writable(index[object.lastType()]);
    group.erase(object.lastName());
    if (group.empty()) {
        index.erase(object.lastType());
    }
    return *this;
}

ModelEditor& ModelEditor::setParameter(const ObjectPath& object, const std::string& name, ParameterValue value) {
    Node& node = writableNode(object, "setParameter");
    ModelEntry::Parameters parameters = otree::read(node.entry).parameters();
    parameters[name] = std::move(value);
    node.entry = std::make_shared<ModelEntry>(object, std::move(parameters));
    return *this;
}

ModelEditor& ModelEditor::removeParameter(const ObjectPath& object, const std::string& name) {
    refuseRoot(object, "removeParameter");
    const ModelEntry* entry = findEntry(m_state, object);
    if (entry == nullptr || entry->parameters().count(name) == 0) {
        return *this;
    }
    ModelEntry::Parameters parameters = entry->parameters();
    parameters.erase(name);
    Node& node = writableNode(object, "removeParameter");
    node.entry = std::make_shared<ModelEntry>(object, std::move(parameters));
    return *this;
}

ModelTree ModelEditor::commit() const {
    m_owned.clear();
    return m_state;
}

const ModelEntry* findEntry(const ModelTree& state, const ObjectPath& object) {
    const auto* node = otree::detail::findNode(state, object);
    return node == nullptr ? nullptr : &otree::read(node->entry);
}
