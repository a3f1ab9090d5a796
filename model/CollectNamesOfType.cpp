/*
 * Wraps the name-collecting policy in a visitor behind a shared handle, so every copy of that
 * handle appends to the same caller-owned list.
 */
#include "model/CollectNamesOfType.h"

#include "model/StateApplyable.h"

#include <memory>

void CollectNamesOfType::operator()(const ModelEntry& entry, bool&) const {
    if (entry.path().lastType() == typeName) {
        // Nothing is filtered here: objects of equal name under different parents each add an
        // entry.
        names->push_back(entry.path().lastName());
    }
}

Applyable<ModelEntry> makeCollectNamesOfType(CollectNamesOfType policy) {
    using Visitor = StateApplyable<CollectNamesOfType, 2, AcceptAny<ModelEntry>>;
    // The unique_ptr deletes the visitor if making the shared handle fails.
    auto visitor = std::make_unique<Applyable<ModelEntry>::Impl<Visitor>>(Visitor(std::move(policy)));
    return Applyable<ModelEntry>(3, std::shared_ptr<Applyable<ModelEntry>::IApplyable>(std::move(visitor)));
}
