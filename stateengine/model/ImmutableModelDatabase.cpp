#include "model/ImmutableModelDatabase.h"

#include "model/detail/FindNode.h"

#include <utility>

namespace {

// The children of one object; holds its subtree (sharing the state's index).
class ModelChildren : public IModelChildren {
public:
    explicit ModelChildren(ModelTree subtree) : m_subtree(std::move(subtree)) {}

    // Every direct child of every type; a true from the visitor stops the walk.
    void apply(Applyable<ModelEntry> visitor) const override {
        for (const auto& group : m_subtree.children()) {
            for (const auto& object : vadrel::read(group.second)) {
                if (visitor.apply(vadrel::read(object.second.entry))) {
                    return;
                }
            }
        }
    }

private:
    ModelTree m_subtree;
};

class ModelObject : public IModelObject {
public:
    explicit ModelObject(ModelTree subtree) : m_subtree(std::move(subtree)) {}

    std::shared_ptr<IModelChildren> children() const override { return std::make_shared<ModelChildren>(m_subtree); }

private:
    ModelTree m_subtree;
};

// The subtree below path, or an empty tree when the state does not hold it.
ModelTree subtreeAt(const ModelTree& state, const ObjectPath& path) {
    if (path.size() == 0) {
        return state;
    }
    const auto* node = vadrel::detail::findNode(state, path);
    return node == nullptr ? ModelTree() : node->subtree;
}

} // namespace

ImmutableModelDatabase::ImmutableModelDatabase(const ModelTree& state) : m_state(state) {}

ImmutableModelDatabase::~ImmutableModelDatabase() = default;

std::shared_ptr<IModelObject> ImmutableModelDatabase::objectAt(const ObjectPath& path) const {
    return std::make_shared<ModelObject>(subtreeAt(m_state, path));
}
