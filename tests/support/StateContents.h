#pragma once

#include "callback/Callback.h"

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// What one object of a state holds: the text of its entry's path and its parameters.
struct ObjectContents {
    std::string entryPath;
    ModelEntry::Parameters parameters;

    bool operator==(const ObjectContents& other) const {
        return entryPath == other.entryPath && parameters == other.parameters;
    }
};

/// Prints the entry's path and the names of its parameters (values have no printer).
inline void PrintTo(const ObjectContents& contents, std::ostream* out) {
    *out << contents.entryPath << " {";
    for (const auto& parameter : contents.parameters) {
        *out << ' ' << parameter.first;
    }
    *out << " }";
}

/// Every object of a state by the text of its place in the tree.
using StateContents = std::map<std::string, ObjectContents>;

/// Returns what state holds, read through constant access.
inline StateContents contentsOf(const ModelTree& state) {
    StateContents contents;
    std::vector<std::pair<std::string, const ModelTree*>> levels{{"", &state}};
    while (!levels.empty()) {
        const auto [place, level] = levels.back();
        levels.pop_back();
        for (const auto& [type, group] : level->children()) {
            for (const auto& [name, node] : vadrel::read(group)) {
                const std::string object = place + "/" + type + ":" + name;
                const ModelEntry& entry = vadrel::read(node.entry);
                contents[object] = ObjectContents{entry.path().text(), entry.parameters()};
                levels.emplace_back(object, &node.subtree);
            }
        }
    }
    return contents;
}

} // namespace testing_support
