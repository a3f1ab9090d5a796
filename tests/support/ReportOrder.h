#pragma once

#include "callback/Callback.h"
#include "support/Reports.h"
#include "support/Segments.h"
#include "support/TreeLookup.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace testing_support {

// The order rules of a comparison's reports, checked report by report in the
// order made, each report at the position its path names: every object comes
// right before the reports of its subtree, which are contiguous; below one
// parent, each type group is contiguous, the groups of types in the left
// index come before those only in the right index, and within a group the
// objects of the left group come before the right-only ones.
namespace order {

// The keys of path as prefixes, shortest first: a path reads as type, name,
// type, name..., so an odd-length prefix names a type group below one
// parent and an even-length one an object.
inline std::vector<std::string> prefixesOf(const Segments& path) {
    std::vector<std::string> prefixes;
    std::string key;
    for (const auto& [type, name] : path) {
        key += '\x1f';
        key += type;
        prefixes.push_back(key);
        key += '\x1e';
        key += name;
        prefixes.push_back(key);
    }
    return prefixes;
}

// What the left tree holds along a path, level by level.
struct LeftSide {
    std::vector<bool> typeHeld;   // the parent at level j is on the left and its index holds the type
    std::vector<bool> objectHeld; // and its group holds the object
};

inline LeftSide leftSideOf(const ModelTree& left, const Segments& path) {
    LeftSide side;
    const ModelTree* level = &left;
    for (const auto& [type, name] : path) {
        const auto* handle = level == nullptr ? nullptr : lookUp(&level->children(), type);
        const auto* node = handle == nullptr ? nullptr : lookUp(&vadrel::read(*handle), name);
        side.typeHeld.push_back(handle != nullptr);
        side.objectHeld.push_back(node != nullptr);
        level = node == nullptr ? nullptr : &node->subtree;
    }
    return side;
}

// The name of the block that the prefix of the given length of path keys.
inline std::string blockName(const Segments& path, std::size_t length) {
    const Segments object(path.begin(), path.begin() + static_cast<std::ptrdiff_t>((length + 1) / 2));
    if (length % 2 == 0) {
        return describe(object);
    }
    return "the group " + object.back().first + " of " + describe(Segments(object.begin(), object.end() - 1));
}

// The text of the object at level of path.
inline std::string objectAt(const Segments& path, std::size_t level) {
    return describe(Segments(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(level + 1)));
}

} // namespace order

/// Checks the order rules report by report.
class ReportOrderCheck {
public:
    explicit ReportOrderCheck(const ModelTree& left) : m_left(left) {}

    /// Returns the first rule that seen breaks, or the empty text.
    std::string add(const Seen& seen) {
        const std::vector<std::string> prefixes = order::prefixesOf(seen.path);
        endBlocksLeft(prefixes);
        for (std::size_t length = 1; length <= prefixes.size(); ++length) {
            if (m_ended.count(prefixes[length - 1]) != 0) {
                return describe(seen) + ": the reports below " + order::blockName(seen.path, length) +
                       " are not contiguous";
            }
        }
        if (!prefixes.empty() && m_met.count(prefixes.back()) != 0) {
            return describe(seen) + ": reported after itself or after an object below it";
        }
        m_met.insert(prefixes.begin(), prefixes.end());
        std::string fault = passFault(seen, prefixes);
        m_previous = prefixes;
        return fault;
    }

private:
    // The blocks of the previous report that this one leaves end for good.
    void endBlocksLeft(const std::vector<std::string>& prefixes) {
        std::size_t common = 0;
        while (common < m_previous.size() && common < prefixes.size() && m_previous[common] == prefixes[common]) {
            ++common;
        }
        m_ended.insert(m_previous.begin() + static_cast<std::ptrdiff_t>(common), m_previous.end());
    }

    // Below every parent on the path: no type of the left index after a type
    // only on the right; within every group: no object of the left group
    // after a right-only one.
    std::string passFault(const Seen& seen, const std::vector<std::string>& prefixes) {
        const order::LeftSide side = order::leftSideOf(m_left, seen.path);
        for (std::size_t level = 0; level < seen.path.size(); ++level) {
            const std::string parentKey = level == 0 ? std::string() : prefixes[2 * level - 1];
            const std::string& groupKey = prefixes[2 * level];
            if (!side.typeHeld[level]) {
                m_rightOnlyTypeMet.insert(parentKey);
            } else if (m_rightOnlyTypeMet.count(parentKey) != 0) {
                return describe(seen) + ": the type of " + order::objectAt(seen.path, level) +
                       " is in the left index but comes after a type only on the right";
            }
            if (!side.objectHeld[level]) {
                m_rightOnlyObjectMet.insert(groupKey);
            } else if (m_rightOnlyObjectMet.count(groupKey) != 0) {
                return describe(seen) + ": " + order::objectAt(seen.path, level) +
                       " is in the left group but comes after a right-only object of that group";
            }
        }
        return {};
    }

    const ModelTree& m_left;
    std::vector<std::string> m_previous;
    std::unordered_set<std::string> m_ended;
    std::unordered_set<std::string> m_met;
    std::unordered_set<std::string> m_rightOnlyTypeMet;
    std::unordered_set<std::string> m_rightOnlyObjectMet;
};

/// Returns the first order rule that the reports (in the order made) break,
/// or the empty text. A report without a path (of an entry that carries no
/// position) has no place to check and is passed over.
inline std::string orderFault(const std::vector<Seen>& reports, const ModelTree& left) {
    ReportOrderCheck check(left);
    for (const Seen& seen : reports) {
        if (seen.path.empty()) {
            continue;
        }
        std::string fault = check.add(seen);
        if (!fault.empty()) {
            return fault;
        }
    }
    return {};
}

} // namespace testing_support
