/*
 * Takes the first or last tree of a state list, or an empty tree when the list has none to read.
 */
#include "model/Checkpoint.h"

Checkpoint::Checkpoint(const ModelTree& state) : m_tree(state) {}

const ModelTree* Checkpoint::tree() const { return &m_tree; }

Checkpoint initialCheckpoint(StateList& states) {
    return states.empty() ? Checkpoint(ModelTree()) : Checkpoint(states.front());
}

Checkpoint checkpoint(StateList& states) {
    return states.empty() ? Checkpoint(ModelTree()) : Checkpoint(states.back());
}
