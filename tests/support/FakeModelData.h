#pragma once

#include "callback/Callback.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

/// An IModelData whose children a test lists per parent path text; a parent
/// it does not list has no children. It records the paths asked for.
class FakeModelData : public IModelData {
public:
    /// Makes child (a full object path text) a child of its parent.
    void addChild(const std::string& childText) {
        const ObjectPath child(childText);
        children[child.parent().text()].push_back(ModelEntry(child, {}));
    }

    std::shared_ptr<IModelObject> objectAt(const ObjectPath& path) const override {
        asked.push_back(path.text());
        const auto found = children.find(path.text());
        return std::make_shared<Object>(found == children.end() ? std::vector<ModelEntry>() : found->second);
    }

    std::map<std::string, std::vector<ModelEntry>> children;
    mutable std::vector<std::string> asked;

private:
    struct Children : IModelChildren {
        explicit Children(std::vector<ModelEntry> childEntries) : entries(std::move(childEntries)) {}
        void apply(Applyable<ModelEntry> visitor) const override {
            for (const ModelEntry& entry : entries) {
                if (visitor.apply(entry)) {
                    return;
                }
            }
        }
        std::vector<ModelEntry> entries;
    };
    struct Object : IModelObject {
        explicit Object(std::vector<ModelEntry> childEntries) : entries(std::move(childEntries)) {}
        std::shared_ptr<IModelChildren> children() const override { return std::make_shared<Children>(entries); }
        std::vector<ModelEntry> entries;
    };
};

} // namespace testing_support
