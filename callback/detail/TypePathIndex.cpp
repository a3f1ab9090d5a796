/*
 * Maps each type path to the entries filed under it, so that looking up one path needs no scan of
 * the agents. Adding and removing keep the map in step with an entry's paths, and a lookup reads
 * the agent through the stored entry, which must therefore stay dereferenceable while filed.
 */
#include "callback/detail/TypePathIndex.h"

#include <algorithm>
#include <functional>

namespace vadrel::detail {

std::size_t TypePathHash::operator()(const TypePath& typePath) const {
    std::size_t hash = typePath.size();
    // Mixing in the running hash makes the order of types count; an empty path hashes to 0.
    for (std::size_t i = 0; i < typePath.size(); ++i) {
        hash ^= std::hash<std::string>()(typePath.type(i)) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
}

void TypePathIndex::add(Entry entry, const std::vector<TypePath>& typePaths) {
    // The type paths under which entry is new, to take it out again on failure.
    std::vector<const TypePath*> filed;
    // Reserved up front so that push_back cannot throw after an insert, which would leave that
    // path out of the rollback.
    filed.reserve(typePaths.size());
    try {
        for (const TypePath& typePath : typePaths) {
            // A path already holding entry, or repeated in typePaths, is not recorded, so a
            // rollback keeps earlier filings.
            if (m_entries[typePath].insert(entry).second) {
                filed.push_back(&typePath);
            }
        }
    } catch (...) {
        for (const TypePath* typePath : filed) {
            unfile(entry, *typePath);
        }
        throw;
    }
}

void TypePathIndex::remove(Entry entry, const std::vector<TypePath>& typePaths, const std::vector<TypePath>& kept) {
    for (const TypePath& typePath : typePaths) {
        // With typePaths {A, B} and kept {B}, only A loses entry.
        if (std::find(kept.begin(), kept.end(), typePath) == kept.end()) {
            unfile(entry, typePath);
        }
    }
}

void TypePathIndex::clear() { m_entries.clear(); }

std::vector<std::shared_ptr<CallbackAgent>> TypePathIndex::agentsFor(const TypePath& typePath) const {
    std::vector<std::shared_ptr<CallbackAgent>> agents;
    const auto found = m_entries.find(typePath);
    if (found == m_entries.end()) {
        return agents;
    }
    agents.reserve(found->second.size());
    for (const Entry entry : found->second) {
        agents.push_back(entry->second);
    }
    return agents;
}

// Takes entry out from under typePath, and drops the type path once no entry is left under it.
void TypePathIndex::unfile(Entry entry, const TypePath& typePath) {
    const auto found = m_entries.find(typePath);
    if (found == m_entries.end()) {
        return;
    }
    found->second.erase(entry);
    if (found->second.empty()) {
        m_entries.erase(found);
    }
}

} // namespace vadrel::detail
