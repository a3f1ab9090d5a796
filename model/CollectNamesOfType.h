#pragma once

#include "Applyable.h"
#include "Export.h"
#include "ModelEntry.h"

#include <string>
#include <vector>

/// The policy that appends the name of every visited entry of one type to a
/// list owned by the caller, who keeps the list alive while a handle may be applied.
///
/// Threads: a handle made from it appends without a lock: one thread at a time applies it.
/// Requires: names points at a list that outlives every copy of the handle.
struct VADREL_CALLBACK_API CollectNamesOfType {
    /// The type whose entries' names are collected.
    std::string typeName;
    /// The caller's list that the names are appended to.
    std::vector<std::string>* names;

    /// Appends the entry's name when its type equals typeName exactly; never sets state.
    void operator()(const ModelEntry& entry, bool& state) const;
};

/// Returns a handle (tag 3) of a new name-collecting visitor holding a copy of policy.
VADREL_CALLBACK_API Applyable<ModelEntry> makeCollectNamesOfType(CollectNamesOfType policy);
