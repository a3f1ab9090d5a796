#pragma once

#include "Applyable.h"
#include "ModelEntry.h"
#include "ObjectPath.h"

#include <memory>

/// The children of one object of the model data.
struct IModelChildren {
    virtual ~IModelChildren() = default;
    /// Applies visitor to the entry of every direct child.
    virtual void apply(Applyable<ModelEntry> visitor) const = 0;
};

/// One object of the model data.
struct IModelObject {
    virtual ~IModelObject() = default;
    /// Returns the object's children.
    virtual std::shared_ptr<IModelChildren> children() const = 0;
};

/// A read-only view of one model state.
///
/// Threads: as the state it views: any number of threads may walk it at once.
struct IModelData {
    virtual ~IModelData() = default;
    /// Returns the object at path.
    virtual std::shared_ptr<IModelObject> objectAt(const ObjectPath& path) const = 0;
};
