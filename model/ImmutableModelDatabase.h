#pragma once

#include "Export.h"
#include "IModelData.h"
#include "ModelTree.h"

#include <memory>

/// The read-only model data over one state. objectAt never returns an empty
/// handle: a path that the state does not hold gives an object without children.
///
/// Threads: any number of threads may walk it at once, as they may read its state.
class VADREL_STATEENGINE_MODEL_API ImmutableModelDatabase : public IModelData {
public:
    /// Creates the view of state (sharing its index).
    explicit ImmutableModelDatabase(const ModelTree& state);
    ~ImmutableModelDatabase() override;

    /// Returns the object at path; one without children when the state does not hold it.
    std::shared_ptr<IModelObject> objectAt(const ObjectPath& path) const override;

private:
    ModelTree m_state;
};
