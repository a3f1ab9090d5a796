#pragma once

#include "../ModelTree.h"
#include "../TreeDifference.h"
#include "TreeComparison.h"

#include <string>
#include <unordered_set>

namespace vadrel::detail {

/// Adds to a set the type of each reported entry, its path's last type, as a
/// model change files it. For the editor's entries that is the key of the
/// entry's group, so a key is added once for a run of reports from its group;
/// an entry whose path ends in another type (a default entry has none: "") is
/// added by that type.
class ReportedTypes {
public:
    /// Adds to types.
    explicit ReportedTypes(std::unordered_set<std::string>& types) : m_types(&types) {}

    /// Adds the type of entry, reported from the group of type key.
    void operator()(const std::string& key, const ModelEntry& entry) {
        const std::string& type = entry.path().lastType();
        if (type != key) {
            m_types->insert(type);
        } else if (&key != m_lastKey) {
            m_types->insert(key);
            m_lastKey = &key;
        }
    }

private:
    std::unordered_set<std::string>* m_types;
    const std::string* m_lastKey = nullptr;
};

/// Reports to difference exactly as compareTrees does and adds to types the
/// type of every reported object: the last type of the reported entry's path
/// (for a difference, the right entry's), as a model change files it.
inline void compareTreesCollectingTypes(const ModelTree& left, const ModelTree& right, TreeDifference& difference,
                                        std::unordered_set<std::string>& types) {
    TreeComparison<ReportedTypes>(difference, ReportedTypes(types)).run(left, right);
}

} // namespace vadrel::detail
