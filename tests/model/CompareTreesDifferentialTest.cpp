// Differential test of compareTrees: random pairs of model trees, each
// comparison checked against a plain full walk of both trees written here,
// as a multiset of reports, and against the order rules of the walk.

#include "callback/Callback.h"

#include "support/PlainValueEquality.h"
#include "support/RandomValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using testing_support::below;
using testing_support::chance;
using testing_support::notANumber;
using testing_support::pick;
using testing_support::randomReal;
using testing_support::randomValue;
using testing_support::Rng;

using Kind = TreeDifference::Kind;
using Segments = std::vector<std::pair<std::string, std::string>>;

// A small alphabet, so that equal names, letter-case variants and equal
// values meet often.
const std::vector<std::string> typeNames{"A", "B", "b"};
const std::vector<std::string> objectNames{"x", "X", "y", ""};
const std::vector<std::string> parameterNames{"p", "P", "q"};

// ---- Random values -------------------------------------------------------

// ---- The plain equality of values: tests/support/PlainValueEquality.h --

using testing_support::sameValue;

// Names of the parameters present on one side only or with unequal values, in name order.
std::vector<std::string> changedNames(const ModelEntry& left, const ModelEntry& right) {
    std::set<std::string> names;
    for (const auto& [name, value] : left.parameters()) {
        const auto other = right.parameters().find(name);
        if (other == right.parameters().end() || !sameValue(value, other->second)) {
            names.insert(name);
        }
    }
    for (const auto& [name, value] : right.parameters()) {
        if (left.parameters().count(name) == 0) {
            names.insert(name);
        }
    }
    return {names.begin(), names.end()};
}

// ---- The plain full comparison -------------------------------------------

struct Seen {
    Kind kind;
    Segments path;
    std::vector<std::string> changed;

    bool operator<(const Seen& other) const {
        return std::tie(kind, path, changed) < std::tie(other.kind, other.path, other.changed);
    }
    bool operator==(const Seen& other) const {
        return kind == other.kind && path == other.path && changed == other.changed;
    }
};

std::string describe(const Segments& path) {
    std::string text;
    for (const auto& [type, name] : path) {
        text += "/" + type + (name.empty() ? "" : ":" + name);
    }
    return text.empty() ? "<root>" : text;
}

std::string describe(const std::vector<Seen>& reports) {
    const char* kinds[] = {"LeftOnly", "RightOnly", "Difference"};
    std::ostringstream out;
    for (const Seen& seen : reports) {
        out << "  " << kinds[static_cast<int>(seen.kind)] << " " << describe(seen.path);
        for (const std::string& name : seen.changed) {
            out << " " << name;
        }
        out << "\n";
    }
    return out.str();
}

// Every object of tree, each before its own descendants, as one kind.
void reportEverything(Kind kind, const ModelTree& tree, std::vector<Seen>& out) {
    for (const auto& typeAndGroup : tree.children()) {
        for (const auto& nameAndNode : otree::read(typeAndGroup.second)) {
            out.push_back({kind, otree::read(nameAndNode.second.entry).path().segments(), {}});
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

template <class Map>
const typename Map::mapped_type* lookUp(const Map* map, const std::string& key) {
    if (map == nullptr) {
        return nullptr;
    }
    const auto found = map->find(key);
    return found == map->end() ? nullptr : &found->second;
}

// Compares every object of both trees. The one use of sharing: an entry
// object held by both sides is not compared (so a NaN in it is no change).
void compareEverything(const ModelTree& left, const ModelTree& right, std::vector<Seen>& out) {
    using Index = otree::TypeToName<ModelEntry>;
    using Group = otree::NameToObject<ModelEntry>;
    const Index* leftIndex = &left.children();
    const Index* rightIndex = &right.children();
    for (const std::string& type : keysOf(leftIndex, rightIndex)) {
        const auto* leftHandle = lookUp(leftIndex, type);
        const auto* rightHandle = lookUp(rightIndex, type);
        const Group* leftGroup = leftHandle == nullptr ? nullptr : &otree::read(*leftHandle);
        const Group* rightGroup = rightHandle == nullptr ? nullptr : &otree::read(*rightHandle);
        for (const std::string& name : keysOf(leftGroup, rightGroup)) {
            const auto* leftNode = lookUp(leftGroup, name);
            const auto* rightNode = lookUp(rightGroup, name);
            if (rightNode == nullptr) {
                out.push_back({Kind::LeftOnly, otree::read(leftNode->entry).path().segments(), {}});
                reportEverything(Kind::LeftOnly, leftNode->subtree, out);
                continue;
            }
            if (leftNode == nullptr) {
                out.push_back({Kind::RightOnly, otree::read(rightNode->entry).path().segments(), {}});
                reportEverything(Kind::RightOnly, rightNode->subtree, out);
                continue;
            }
            const ModelEntry& leftEntry = otree::read(leftNode->entry);
            const ModelEntry& rightEntry = otree::read(rightNode->entry);
            if (&leftEntry != &rightEntry) {
                std::vector<std::string> changed = changedNames(leftEntry, rightEntry);
                if (!changed.empty()) {
                    out.push_back({Kind::Difference, rightEntry.path().segments(), std::move(changed)});
                }
            }
            compareEverything(leftNode->subtree, rightNode->subtree, out);
        }
    }
}

// ---- The order rules -----------------------------------------------------

bool startsWith(const Segments& path, const Segments& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

bool contiguous(const std::vector<std::size_t>& positions) {
    return positions.empty() || positions.back() - positions.front() + 1 == positions.size();
}

// The node at path in tree, or nullptr.
const otree::ObjectNode<ModelEntry>* nodeAt(const ModelTree& tree, const Segments& path) {
    const ModelTree* level = &tree;
    const otree::ObjectNode<ModelEntry>* node = nullptr;
    for (const auto& [type, name] : path) {
        const auto group = level->children().find(type);
        if (group == level->children().end()) {
            return nullptr;
        }
        const auto found = otree::read(group->second).find(name);
        if (found == otree::read(group->second).end()) {
            return nullptr;
        }
        node = &found->second;
        level = &node->subtree;
    }
    return node;
}

// Whether the left tree holds, below parent, an index key for type.
bool leftHoldsType(const ModelTree& left, const Segments& parent, const std::string& type) {
    if (parent.empty()) {
        return left.children().count(type) != 0;
    }
    const auto* node = nodeAt(left, parent);
    return node != nullptr && node->subtree.children().count(type) != 0;
}

// Checks the order of paths (the reports in the order made, each a position
// in the trees) and returns the first rule broken, or the empty text:
// every object comes right before the reports of its subtree, which are
// contiguous; below one parent, each type group is contiguous, the groups of
// types in the left index come before those only in the right index, and
// within a group the objects of the left group come before the right-only ones.
std::string orderFault(const std::vector<Segments>& paths, const ModelTree& left) {
    std::set<Segments> prefixes{Segments()};
    for (const Segments& path : paths) {
        for (std::size_t length = 1; length <= path.size(); ++length) {
            prefixes.insert(Segments(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length)));
        }
    }
    for (const Segments& prefix : prefixes) {
        std::vector<std::size_t> below;
        std::map<std::string, std::vector<std::size_t>> byType;
        std::map<Segments, std::vector<std::size_t>> byChild;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (paths[i].size() <= prefix.size() || !startsWith(paths[i], prefix)) {
                continue;
            }
            below.push_back(i);
            const auto& segment = paths[i][prefix.size()];
            byType[segment.first].push_back(i);
            Segments child = prefix;
            child.push_back(segment);
            byChild[child].push_back(i);
        }
        if (!contiguous(below)) {
            return "the reports below " + describe(prefix) + " are not contiguous";
        }
        const auto self = std::find(paths.begin(), paths.end(), prefix);
        if (self != paths.end() && !below.empty() &&
            below.front() != static_cast<std::size_t>(self - paths.begin()) + 1) {
            return describe(prefix) + " is not reported right before its subtree";
        }
        std::size_t lastLeftType = 0;
        std::size_t firstRightType = paths.size();
        for (const auto& [type, positions] : byType) {
            if (!contiguous(positions)) {
                return "the group " + type + " below " + describe(prefix) + " is not contiguous";
            }
            if (leftHoldsType(left, prefix, type)) {
                lastLeftType = std::max(lastLeftType, positions.back() + 1);
            } else {
                firstRightType = std::min(firstRightType, positions.front());
            }
        }
        if (lastLeftType > firstRightType) {
            return "below " + describe(prefix) + " a type only on the right comes before a type of the left index";
        }
        std::map<std::string, std::size_t> leftPassEnd;    // type -> last left-pass position + 1
        std::map<std::string, std::size_t> rightOnlyStart; // type -> first right-only position
        for (const auto& [child, positions] : byChild) {
            const std::string& type = child.back().first;
            if (nodeAt(left, child) != nullptr) {
                std::size_t& end = leftPassEnd[type];
                end = std::max(end, positions.back() + 1);
            } else {
                auto [start, inserted] = rightOnlyStart.emplace(type, positions.front());
                if (!inserted) {
                    start->second = std::min(start->second, positions.front());
                }
            }
        }
        for (const auto& [type, start] : rightOnlyStart) {
            const auto end = leftPassEnd.find(type);
            if (end != leftPassEnd.end() && end->second > start) {
                return "in the group " + type + " below " + describe(prefix) +
                       " a right-only object comes before the left pass ends";
            }
        }
    }
    return {};
}

// ---- Random trees --------------------------------------------------------

Segments randomPath(Rng& rng) {
    Segments path;
    const std::size_t depth = 1 + below(rng, 3);
    for (std::size_t i = 0; i < depth; ++i) {
        path.emplace_back(pick(rng, typeNames), pick(rng, objectNames));
    }
    return path;
}

ObjectPath toObjectPath(const Segments& segments) {
    ObjectPath path;
    for (const auto& [type, name] : segments) {
        path.append(type, name);
    }
    return path;
}

// Every object of tree, with its entry.
void collectObjects(const ModelTree& tree, Segments& at, std::vector<std::pair<Segments, const ModelEntry*>>& out) {
    for (const auto& typeAndGroup : tree.children()) {
        for (const auto& nameAndNode : otree::read(typeAndGroup.second)) {
            at.emplace_back(typeAndGroup.first, nameAndNode.first);
            out.emplace_back(at, &otree::read(nameAndNode.second.entry));
            collectObjects(nameAndNode.second.subtree, at, out);
            at.pop_back();
        }
    }
}

std::vector<std::pair<Segments, const ModelEntry*>> objectsOf(const ModelTree& tree) {
    std::vector<std::pair<Segments, const ModelEntry*>> objects;
    Segments at;
    collectObjects(tree, at, objects);
    return objects;
}

// One random edit; existing objects are picked often, so that edits meet.
void randomEdit(Rng& rng, ModelEditor& editor, const ModelTree& base) {
    auto objects = objectsOf(base);
    std::sort(objects.begin(), objects.end()); // the same cases whatever the hash order
    const bool existing = !objects.empty() && chance(rng, 0.7);
    const auto& chosen =
        existing ? pick(rng, objects) : std::pair<Segments, const ModelEntry*>{randomPath(rng), nullptr};
    const ObjectPath object = toObjectPath(chosen.first);
    switch (below(rng, 10)) {
    case 0:
    case 1:
    case 2:
    case 3:
        editor.setParameter(object, pick(rng, parameterNames), randomValue(rng));
        break;
    case 4:
        editor.removeParameter(object, pick(rng, parameterNames));
        break;
    case 5:
        editor.addObject(existing && chance(rng, 0.5) ? toObjectPath(randomPath(rng)) : object);
        break;
    case 6:
        editor.removeObject(object);
        break;
    case 7:
        editor.removeObject(object).addObject(object);
        break;
    default: {
        // The same value again: a new, equal entry object (unequal when it holds a NaN).
        if (chosen.second == nullptr || chosen.second->parameters().empty()) {
            editor.addObject(object);
            break;
        }
        const auto& parameters = chosen.second->parameters();
        auto parameter = parameters.begin();
        std::advance(parameter, static_cast<std::ptrdiff_t>(below(rng, parameters.size())));
        editor.setParameter(object, parameter->first, parameter->second);
        break;
    }
    }
}

// The next state: a few edits in one editor, so that touched indexes are
// copied once; the edits pick their objects from the base state.
ModelTree nextState(Rng& rng, const ModelTree& base) {
    ModelEditor editor(base);
    const std::size_t edits = 1 + below(rng, 4);
    for (std::size_t i = 0; i < edits; ++i) {
        randomEdit(rng, editor, base);
    }
    return editor.commit();
}

ModelTree randomState(Rng& rng, std::size_t steps) {
    ModelTree state;
    for (std::size_t i = 0; i < steps; ++i) {
        state = nextState(rng, state);
    }
    return state;
}

// ---- Hand-built trees with empty handles ----------------------------------

using Node = otree::ObjectNode<ModelEntry>;
using Group = otree::NameToObject<ModelEntry>;
using Index = otree::TypeToName<ModelEntry>;

ModelEntry::Parameters randomParameters(Rng& rng) {
    ModelEntry::Parameters parameters;
    const std::size_t count = below(rng, 3);
    for (std::size_t i = 0; i < count; ++i) {
        parameters[pick(rng, parameterNames)] = randomValue(rng);
    }
    return parameters;
}

// A node whose entry handle is empty now and then (read later as a default entry).
std::shared_ptr<ModelEntry> randomEntry(Rng& rng, const Segments& at) {
    if (chance(rng, 0.25)) {
        return {};
    }
    return std::make_shared<ModelEntry>(toObjectPath(at), randomParameters(rng));
}

ModelTree handBuilt(Rng& rng, Segments& at, std::size_t depth) {
    ModelTree tree;
    if (depth == 0 || chance(rng, 0.2)) {
        return tree; // an empty children handle
    }
    auto index = std::make_shared<Index>();
    const std::size_t types = below(rng, 3);
    for (std::size_t t = 0; t < types; ++t) {
        const std::string& type = pick(rng, typeNames);
        auto& handle = (*index)[type];
        if (chance(rng, 0.15)) {
            continue; // an empty group handle
        }
        auto group = std::make_shared<Group>();
        const std::size_t objects = below(rng, 3);
        for (std::size_t o = 0; o < objects; ++o) {
            const std::string& name = pick(rng, objectNames);
            at.emplace_back(type, name);
            Node& node = (*group)[name];
            node.entry = randomEntry(rng, at);
            node.subtree = handBuilt(rng, at, depth - 1);
            at.pop_back();
        }
        handle = group;
    }
    tree.childrenHandle() = index;
    return tree;
}

// The keys of an index or a group in ascending order, so that the random
// choices made while walking it do not depend on the hash order.
template <class Map>
std::vector<std::string> sortedKeys(const Map& map) {
    std::vector<std::string> keys;
    for (const auto& element : map) {
        keys.push_back(element.first);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A tree made from base that shares some of its indexes, groups and entries
// and replaces, adds or drops others.
ModelTree derived(Rng& rng, const ModelTree& base, Segments& at, std::size_t depth) {
    if (chance(rng, 0.3)) {
        return base; // the very same index object
    }
    if (depth == 0 || chance(rng, 0.1)) {
        return handBuilt(rng, at, depth);
    }
    auto index = std::make_shared<Index>();
    for (const std::string& type : sortedKeys(base.children())) {
        const auto& groupHandle = base.children().at(type);
        if (chance(rng, 0.1)) {
            continue; // the group is dropped
        }
        if (chance(rng, 0.3)) {
            (*index)[type] = groupHandle; // the very same group object
            continue;
        }
        auto group = std::make_shared<Group>();
        for (const std::string& name : sortedKeys(otree::read(groupHandle))) {
            const Node& node = otree::read(groupHandle).at(name);
            if (chance(rng, 0.1)) {
                continue; // the object is dropped
            }
            at.emplace_back(type, name);
            Node& copy = (*group)[name];
            copy.entry = chance(rng, 0.5) ? node.entry : randomEntry(rng, at);
            copy.subtree = derived(rng, node.subtree, at, depth - 1);
            at.pop_back();
        }
        if (chance(rng, 0.2)) {
            const std::string& name = pick(rng, objectNames);
            if (group->count(name) == 0) {
                at.emplace_back(type, name);
                Node& added = (*group)[name];
                added.entry = randomEntry(rng, at);
                added.subtree = handBuilt(rng, at, depth - 1);
                at.pop_back();
            }
        }
        (*index)[type] = group;
    }
    if (chance(rng, 0.2)) {
        const std::string& type = pick(rng, typeNames);
        if (index->count(type) == 0) {
            const ModelTree extra = handBuilt(rng, at, depth);
            for (const auto& element : extra.children()) {
                if (element.first == type) {
                    (*index)[type] = element.second;
                }
            }
        }
    }
    ModelTree tree;
    tree.childrenHandle() = index;
    return tree;
}

// ---- The check of one comparison -----------------------------------------

struct Totals {
    std::size_t cases = 0;
    std::size_t reports = 0;
    std::size_t failures = 0;
};

std::vector<Seen> libraryReports(const ModelTree& left, const ModelTree& right) {
    TreeDifference difference;
    compareTrees(left, right, difference);
    std::vector<Seen> reports;
    for (const TreeDifference::Report& report : difference.reports()) {
        reports.push_back({report.kind, report.path.segments(), report.changedParameters});
    }
    return reports;
}

// Compares with the library first, while the trees may still hold empty
// handles, then with the plain walk, then with the library again: the
// handles filled by the first walks change no report, not even their order.
void checkComparison(const ModelTree& left, const ModelTree& right, const std::string& what, Totals& totals) {
    ++totals.cases;
    const std::vector<Seen> actual = libraryReports(left, right);
    std::vector<Seen> expected;
    compareEverything(left, right, expected);
    totals.reports += expected.size();
    const std::vector<Seen> again = libraryReports(left, right);

    std::vector<Segments> positions; // of the reports whose entry carries its position
    for (const Seen& seen : actual) {
        if (!seen.path.empty()) {
            positions.push_back(seen.path);
        }
    }
    std::vector<Seen> sortedActual = actual;
    std::sort(sortedActual.begin(), sortedActual.end());
    std::sort(expected.begin(), expected.end());
    const std::string fault = orderFault(positions, left);
    if (sortedActual == expected && fault.empty() && again == actual) {
        return;
    }
    if (++totals.failures > 5) {
        return; // the first few failures say enough
    }
    ADD_FAILURE() << what << (fault.empty() ? "" : "\norder: " + fault)
                  << (again == actual ? "" : "\na second comparison reports otherwise:\n" + describe(again))
                  << "\nexpected (sorted):\n"
                  << describe(expected) << "actual (in report order):\n"
                  << describe(actual);
}

TEST(CompareTreesDifferentialTest, ReportsMatchAPlainFullComparison) {
    Rng rng(20240611);
    Totals totals;
    std::size_t sharingCases = 0;
    std::size_t unrelatedCases = 0;
    std::size_t handBuiltCases = 0;

    // Histories: each state made from the previous one by ModelEditor, so
    // that states share every part the edits did not touch.
    for (std::size_t history = 0; history < 100; ++history) {
        std::vector<ModelTree> states{ModelTree()};
        const std::size_t length = 6 + below(rng, 10);
        for (std::size_t i = 0; i < length; ++i) {
            states.push_back(nextState(rng, states.back()));
        }
        for (std::size_t pair = 0; pair < 12; ++pair) {
            const std::size_t newer = 1 + below(rng, states.size() - 1);
            const std::size_t older = chance(rng, 0.6) ? newer - 1 : below(rng, states.size());
            const bool swap = chance(rng, 0.15);
            const std::size_t l = swap ? newer : older;
            const std::size_t r = swap ? older : newer;
            checkComparison(states[l], states[r],
                            "history " + std::to_string(history) + ": state " + std::to_string(l) + " against state " +
                                std::to_string(r),
                            totals);
            ++sharingCases;
        }
    }

    // Unrelated trees: no part is shared, so every entry pair is compared.
    for (std::size_t pair = 0; pair < 500; ++pair) {
        const ModelTree left = randomState(rng, below(rng, 8));
        const ModelTree right = randomState(rng, below(rng, 8));
        checkComparison(left, right, "unrelated pair " + std::to_string(pair), totals);
        ++unrelatedCases;
    }

    // Hand-built trees with empty children, group and entry handles, and a
    // second tree that shares some of their index, group and entry objects.
    for (std::size_t pair = 0; pair < 300; ++pair) {
        Segments at;
        const ModelTree left = handBuilt(rng, at, 3);
        const ModelTree right = chance(rng, 0.8) ? derived(rng, left, at, 3) : handBuilt(rng, at, 3);
        const bool swap = chance(rng, 0.5);
        checkComparison(swap ? right : left, swap ? left : right, "hand-built pair " + std::to_string(pair), totals);
        ++handBuiltCases;
    }

    std::cout << "CompareTreesDifferentialTest: " << totals.cases << " comparisons (" << sharingCases
              << " within histories, " << unrelatedCases << " unrelated, " << handBuiltCases << " hand-built), "
              << totals.reports << " reports checked\n";
    EXPECT_EQ(totals.failures, 0u);
    EXPECT_GT(totals.reports, totals.cases); // the generator makes real differences
}

} // namespace
