#pragma once

#include "Export.h"
#include "ModelTree.h"

/// One state of a state list, kept for later comparison. It holds its own
/// copy of the tree (sharing the state's index), so tree() stays valid for the
/// checkpoint's whole life.
///
/// Threads: a value: any number of threads may call its const members at once;
/// changing it needs a single owner.
class VADREL_STATEENGINE_MODEL_API Checkpoint {
public:
    /// Creates the checkpoint of state.
    explicit Checkpoint(const ModelTree& state);

    /// Returns the state's model tree.
    const ModelTree* tree() const;

private:
    ModelTree m_tree;
};

/// Returns the checkpoint of the first state (of an empty tree when there is none).
VADREL_STATEENGINE_MODEL_API Checkpoint initialCheckpoint(StateList& states);

/// Returns the checkpoint of the newest state (of an empty tree when there is none).
VADREL_STATEENGINE_MODEL_API Checkpoint checkpoint(StateList& states);
