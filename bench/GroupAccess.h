#pragma once

#include <cstddef>

namespace bench {

/// Registers the lookup of every name, and the iteration over every entry, of a group of
/// groupSize objects, once in an otree::NameToObject<ModelEntry> and once in a
/// std::unordered_map<std::string, otree::ObjectNode<ModelEntry>> holding the same keys and
/// values: group/lookup/<container>/<groupSize> and group/iterate/<container>/<groupSize>,
/// <container> being "trie" or "unordered_map". Each reports its per-iteration count of
/// lookups or entries as the counter "entries".
void registerGroupAccessBenchmarks(std::size_t groupSize);

} // namespace bench
