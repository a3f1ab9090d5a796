#pragma once

#include "callback/Callback.h"

#include <cstddef>
#include <cstdint>

namespace bench {

/// The heap bytes of a model's parts, computed from the sizes of its objects and what each
/// holds, every block counted with the usable size the allocator gives it (usableBytes).
struct ModelBytes {
    std::size_t objects = 0;  ///< the objects of the model
    std::uint64_t entry = 0;  ///< each entry's block (with its shared-ownership counts) and parameter map nodes
    std::uint64_t path = 0;   ///< each entry path's segment storage and the names that do not fit in place
    std::uint64_t values = 0; ///< what the parameter values hold outside their map nodes: long texts, lists
    /// The entry and subtree handles that each object's node holds (in its trie leaf), and the
    /// index and group objects with their shared-ownership counts.
    std::uint64_t handles = 0;
};

/// Returns the parts of tree, walking every object.
ModelBytes modelBytes(const ModelTree& tree);

/// Fills the cached text form of every entry's path, which a reader of the path fills on first use.
void fillPathTexts(const ModelTree& tree);

} // namespace bench
