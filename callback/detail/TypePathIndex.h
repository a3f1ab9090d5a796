#pragma once

#include "../TypePath.h"

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class CallbackAgent;

namespace vadrel::detail {

/// Hashes a type path by its type names.
struct TypePathHash {
    std::size_t operator()(const TypePath& typePath) const;
};

/// The entries of a pool's name index, filed under the type paths that their
/// agents watch: a targeted invocation looks up the agents of one type path
/// instead of walking every name. It refers to the entries, so it holds no
/// reference to an agent, and a copy of the pool files its own entries anew.
class TypePathIndex {
public:
    using NameIndex = std::map<std::string, std::shared_ptr<CallbackAgent>>;
    using Entry = NameIndex::const_iterator;

    TypePathIndex() = default;
    TypePathIndex(const TypePathIndex&) = delete;
    TypePathIndex& operator=(const TypePathIndex&) = delete;

    /// Files entry under each of typePaths (once however often one occurs);
    /// when that fails, files nothing and passes the failure on.
    void add(Entry entry, const std::vector<TypePath>& typePaths);

    /// Takes entry out from under each of typePaths that kept does not hold; never fails.
    void remove(Entry entry, const std::vector<TypePath>& typePaths, const std::vector<TypePath>& kept = {});

    /// Forgets every entry.
    void clear();

    /// Returns the agents of the entries filed under typePath, one per entry, in ascending name order.
    std::vector<std::shared_ptr<CallbackAgent>> agentsFor(const TypePath& typePath) const;

private:
    struct ByName {
        bool operator()(Entry left, Entry right) const { return left->first < right->first; }
    };
    using Entries = std::set<Entry, ByName>;

    void unfile(Entry entry, const TypePath& typePath);

    std::unordered_map<TypePath, Entries, TypePathHash> m_entries;
};

} // namespace vadrel::detail
