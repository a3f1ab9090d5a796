#include "model/ModelEditor.h"

#include "model/detail/FindNode.h"
#include "model/detail/QuoteInput.h"
#include "model/detail/UnexposedWrites.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using Node = otree::ObjectNode<ModelEntry>;
// The editor writes through the nodes it reaches only within its session; a
// commit, which shares them with the returned state, ends the session and
// forgets them. So its writes leave the indexes and groups unmarked, and
// copies of them share every node.
using vadrel::detail::UnexposedWrites;

void refuseRoot(const ObjectPath& object, const char* operation) {
    if (object.size() == 0) {
        throw std::invalid_argument(std::string("ModelEditor::") + operation +
                                    ": the root (a path without segments) has no entry to edit");
    }
}

void refuseEmptyName(const ObjectPath& object, const std::string& name, const char* operation) {
    if (name.empty()) {
        throw std::invalid_argument(std::string("ModelEditor::") + operation + ": an empty parameter name for " +
                                    vadrel::detail::quoteInput(object.text()));
    }
}

// A triplet holds three values; the aggregate cannot count them at compile time.
void refuseTripletCount(const ObjectPath& object, const std::string& name, const ParameterValue& value,
                        const char* operation) {
    const auto* triplet = boost::get<RealTripletParameter>(&value);
    if (triplet != nullptr && triplet->values.size() != 3) {
        throw std::invalid_argument(
            std::string("ModelEditor::") + operation + ": the RealTripletParameter " +
            vadrel::detail::quoteInput(name) + " of " + vadrel::detail::quoteInput(object.text()) + " has " +
            std::to_string(triplet->values.size()) + (triplet->values.size() == 1 ? " value" : " values") + ", not 3");
    }
}

// Returns a number that no editing session had before.
std::uint64_t newSession() {
    static std::atomic<std::uint64_t> sessions{0};
    return sessions.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Returns the index or group behind handle as made by session, for changing
// it in place: one the session made is kept, any other is copied first (the
// copy shares every trie node with it), an empty handle gets a new object.
template <class T>
T& own(std::shared_ptr<T>& handle, std::uint64_t session) {
    if (handle && handle->editToken.madeBy(session)) {
        return *handle;
    }
    auto made = handle ? std::make_shared<T>(*handle) : std::make_shared<T>();
    made->editToken.mark(session);
    handle = std::move(made);
    return *handle;
}

// Returns the path of the ancestor of object at the given depth.
ObjectPath prefix(const ObjectPath& object, std::size_t depth) {
    if (depth == object.size()) {
        return object;
    }
    ObjectPath path;
    for (std::size_t i = 0; i < depth; ++i) {
        path.append(object.type(i), object.name(i));
    }
    return path;
}

// A new object of a group, made only when the group lacks it: its entry has
// the object's full path, built once here.
struct NewObject {
    const ObjectPath& object;
    std::size_t depth;

    operator Node() const {
        return Node{std::make_shared<ModelEntry>(prefix(object, depth), ModelEntry::Parameters()), {}};
    }
};

// Answers whether node's entry is held by node alone. Its group and the trie
// leaf holding node are the editor's own on every walk, so no state, and no
// other node of any state, can reach an entry that only this handle holds:
// the editor may change it in place. An entry that a committed state or the
// base shares has a second holder, the node of that state (a shared trie leaf
// is copied with its entry handle before it is written). The fence orders
// this write after every reader that let go of the entry.
bool holdsEntryAlone(const Node& node) {
    if (!node.entry || node.entry.use_count() != 1) {
        return false;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

} // namespace

ModelEditor::ModelEditor(const ModelTree& base) : m_state(base), m_session(newSession()) {}

// Returns how many top levels of object the trail already holds.
std::size_t ModelEditor::walkedLevels(const ObjectPath& object) const {
    const auto& wanted = object.segments();
    const auto& walked = m_walked.segments();
    std::size_t level = 0;
    while (level < m_trail.size() && level < wanted.size() && wanted[level] == walked[level]) {
        ++level;
    }
    return level;
}

// Walks down to object, making every index and group on the way the editor's
// own and creating missing objects with entries of their full path. Costs one
// group lookup and one name lookup per level below the levels that the last
// walk shares with this one. The trail holds only nodes of m_walked at every
// moment, so a failure part of the way leaves it usable.
ModelEditor::Node& ModelEditor::writableNode(const ObjectPath& object, const char* operation) {
    refuseRoot(object, operation);
    std::size_t level = walkedLevels(object);
    if (level == object.size()) {
        return *m_trail[level - 1];
    }
    // The trail is set aside while m_walked changes, so that a failure there
    // leaves it empty, never holding nodes of another path; with its room
    // reserved, the walk below adds to it without allocating.
    std::vector<Node*> trail;
    trail.swap(m_trail);
    trail.resize(level);
    trail.reserve(object.size());
    m_walked = object;
    m_trail.swap(trail);
    ModelTree* subtree = level == 0 ? &m_state : &m_trail.back()->subtree;
    for (const auto& segments = object.segments(); level < segments.size(); ++level) {
        auto& index = own(subtree->childrenHandle(), m_session);
        auto& group = own(UnexposedWrites::valueOf(index, segments[level].first), m_session);
        Node* node = UnexposedWrites::tryEmplace(group, segments[level].second, NewObject{object, level + 1}).first;
        m_trail.push_back(node);
        subtree = &node->subtree;
    }
    return *m_trail.back();
}

// Returns the entry of node, at object, for changing it: an entry that node
// alone holds is changed in place, any other is copied first.
ModelEntry& ModelEditor::writableEntry(Node& node, const ObjectPath& object) {
    if (holdsEntryAlone(node)) {
        return *node.entry;
    }
    node.entry = std::make_shared<ModelEntry>(object, vadrel::read(node.entry).parameters());
    return *node.entry;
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
    const std::size_t parentLevels = object.size() - 1;
    ModelTree& level = parentLevels == 0 ? m_state : writableNode(object.parent(), "removeObject").subtree;
    m_trail.resize(parentLevels);
    auto& index = own(level.childrenHandle(), m_session);
    auto& group = own(UnexposedWrites::valueOf(index, object.lastType()), m_session);
    group.erase(object.lastName());
    if (group.empty()) {
        index.erase(object.lastType());
    }
    return *this;
}

ModelEditor& ModelEditor::setParameter(const ObjectPath& object, const std::string& name, ParameterValue value) {
    refuseEmptyName(object, name, "setParameter");
    refuseTripletCount(object, name, value, "setParameter");
    Node& node = writableNode(object, "setParameter");
    writableEntry(node, object).parameters()[name] = std::move(value);
    return *this;
}

// Moves the new parameters' map nodes over without allocating; the names the
// entry has already keep their nodes and take the new values.
ModelEditor& ModelEditor::setParameters(const ObjectPath& object, ModelEntry::Parameters parameters) {
    if (parameters.count(std::string()) != 0) {
        refuseEmptyName(object, std::string(), "setParameters");
    }
    for (const auto& [name, value] : parameters) {
        refuseTripletCount(object, name, value, "setParameters");
    }
    Node& node = writableNode(object, "setParameters");
    ModelEntry::Parameters& held = writableEntry(node, object).parameters();
    held.merge(parameters);
    for (auto& [name, value] : parameters) {
        held.find(name)->second = std::move(value);
    }
    return *this;
}

ModelEditor& ModelEditor::removeParameter(const ObjectPath& object, const std::string& name) {
    refuseRoot(object, "removeParameter");
    const ModelEntry* entry = findEntry(m_state, object);
    if (entry == nullptr || entry->parameters().count(name) == 0) {
        return *this;
    }
    Node& node = writableNode(object, "removeParameter");
    writableEntry(node, object).parameters().erase(name);
    return *this;
}

// The returned state holds everything the session made: a new session starts.
ModelTree ModelEditor::commit() const {
    const std::lock_guard<std::mutex> lock(m_commitMutex);
    m_trail.clear();
    m_session = newSession();
    return m_state;
}

const ModelEntry* findEntry(const ModelTree& state, const ObjectPath& object) {
    const auto* node = vadrel::detail::findNode(state, object);
    return node == nullptr ? nullptr : &vadrel::read(node->entry);
}
