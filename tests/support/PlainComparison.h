#pragma once

#include "callback/Callback.h"
#include "support/PlainValueEquality.h"
#include "support/Reports.h"
#include "support/Segments.h"
#include "support/TreeLookup.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The comparison of two model trees written out plainly, for the randomized
// tests that check compareTrees against it: a full walk of both trees over
// the union of their keys, with the library's values compared by the plain
// equality. The one use of sharing: an entry object that both sides hold is
// not compared (so a NaN in it is no change). Reports carry the path of
// their entry, as the library's do.

/// Returns, in name order, the parameters present on one side only or with unequal values.
inline std::vector<std::string> changedNames(const ModelEntry& left, const ModelEntry& right) {
    std::set<std::string> names;
    for (const auto& [name, value] : left.parameters()) {
        const auto other = right.parameters().find(name);
        if (other == right.parameters().end() || !sameValue(value, other->second)) {
            names.insert(name);
        }
    }
    for (const auto& nameAndValue : right.parameters()) {
        if (left.parameters().count(nameAndValue.first) == 0) {
            names.insert(nameAndValue.first);
        }
    }
    return {names.begin(), names.end()};
}

namespace plain {

using Index = otree::TypeToName<ModelEntry>;
using Group = otree::NameToObject<ModelEntry>;
using Node = otree::ObjectNode<ModelEntry>;

// Every object of tree, each before its own descendants, as one kind.
inline void reportEverything(TreeDifference::Kind kind, const ModelTree& tree, std::vector<Seen>& out) {
    for (const auto& typeAndGroup : tree.children()) {
        for (const auto& nameAndNode : vadrel::read(typeAndGroup.second)) {
            out.push_back({kind, vadrel::read(nameAndNode.second.entry).path().segments(), {}});
            reportEverything(kind, nameAndNode.second.subtree, out);
        }
    }
}

template <class Map>
std::set<std::string> keysOf(const Map* first, const Map* second) {
    std::set<std::string> keys;
    for (const Map* map : {first, second}) {
        if (map != nullptr) {
            for (const auto& element : *map) {
                keys.insert(element.first);
            }
        }
    }
    return keys;
}

inline const Group* groupOf(const Index& index, const std::string& type) {
    const auto* handle = lookUp(&index, type);
    return handle == nullptr ? nullptr : &vadrel::read(*handle);
}

inline void compareEverything(const ModelTree& left, const ModelTree& right, std::vector<Seen>& out);

// One object held by the left side, the right side or both.
inline void compareObject(const Node* left, const Node* right, std::vector<Seen>& out) {
    if (right == nullptr) {
        out.push_back({TreeDifference::Kind::LeftOnly, vadrel::read(left->entry).path().segments(), {}});
        reportEverything(TreeDifference::Kind::LeftOnly, left->subtree, out);
        return;
    }
    if (left == nullptr) {
        out.push_back({TreeDifference::Kind::RightOnly, vadrel::read(right->entry).path().segments(), {}});
        reportEverything(TreeDifference::Kind::RightOnly, right->subtree, out);
        return;
    }
    const ModelEntry& leftEntry = vadrel::read(left->entry);
    const ModelEntry& rightEntry = vadrel::read(right->entry);
    if (&leftEntry != &rightEntry) {
        std::vector<std::string> changed = changedNames(leftEntry, rightEntry);
        if (!changed.empty()) {
            out.push_back({TreeDifference::Kind::Difference, rightEntry.path().segments(), std::move(changed)});
        }
    }
    compareEverything(left->subtree, right->subtree, out);
}

inline void compareEverything(const ModelTree& left, const ModelTree& right, std::vector<Seen>& out) {
    for (const std::string& type : keysOf(&left.children(), &right.children())) {
        const Group* leftGroup = groupOf(left.children(), type);
        const Group* rightGroup = groupOf(right.children(), type);
        for (const std::string& name : keysOf(leftGroup, rightGroup)) {
            compareObject(lookUp(leftGroup, name), lookUp(rightGroup, name), out);
        }
    }
}

} // namespace plain

/// Returns the reports of a plain full comparison of left with right, in no particular order.
inline std::vector<Seen> plainReports(const ModelTree& left, const ModelTree& right) {
    std::vector<Seen> reports;
    plain::compareEverything(left, right, reports);
    return reports;
}

} // namespace testing_support
