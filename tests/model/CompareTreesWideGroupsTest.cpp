// Randomized check of compareTrees on wide groups: one parent holding
// hundreds to thousands of siblings, so that each group's hash trie has
// several levels and a comparison of related states skips most of its nodes.
// Every comparison is checked against a plain full walk of both trees
// written here and against the order rules of the walk; one-edit successors
// of a wide state are checked against reports written out.

#include "callback/Callback.h"
#include "model/detail/TrieInspection.h"

#include "support/HandBuiltTree.h"
#include "support/RandomValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using testing_support::below;
using testing_support::chance;
using testing_support::notANumber;
using testing_support::pick;
using testing_support::randomReal;
using testing_support::Rng;

using Kind = TreeDifference::Kind;
using otree::detail::TrieInspection;
using Segments = std::vector<std::pair<std::string, std::string>>;
using Node = otree::ObjectNode<ModelEntry>;
using Group = otree::NameToObject<ModelEntry>;
using Index = otree::TypeToName<ModelEntry>;

const std::vector<std::string> parameterNames{"p", "P", "q", "z"};

ObjectPath toObjectPath(const Segments& segments) {
    ObjectPath path;
    for (const auto& segment : segments) {
        path.append(segment.first, segment.second);
    }
    return path;
}

Segments child(Segments path, const std::string& type, const std::string& name) {
    path.emplace_back(type, name);
    return path;
}

const Segments parent{{"Site", "s"}};
const Segments meta{{"Meta", "m"}};

// ---- Names ---------------------------------------------------------------

// Names whose trie hashes agree in their lowest bits with that of the first
// candidate, so that they share the trie's branches of the first bits / 5
// levels and force deeper branches below. The candidates are tried in a
// fixed order, so the names are the same at every run.
std::vector<std::string> lowBitCluster(const std::string& prefix, unsigned bits, std::size_t count) {
    const Group::hasher hash;
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    std::vector<std::string> names{prefix + "0"};
    const std::uint64_t anchor = static_cast<std::uint64_t>(hash(names.front())) & mask;
    for (std::size_t i = 1; names.size() < count; ++i) {
        std::string name = prefix + std::to_string(i);
        if ((static_cast<std::uint64_t>(hash(name)) & mask) == anchor) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// Ten names that share the two top levels of a trie, and three that share three.
const std::vector<std::string>& tenBitCluster() {
    static const std::vector<std::string> names = lowBitCluster("k", 10, 10);
    return names;
}

const std::vector<std::string>& fifteenBitCluster() {
    static const std::vector<std::string> names = lowBitCluster("m", 15, 3);
    return names;
}

std::string fourDigits(std::size_t number) {
    std::string text = std::to_string(number);
    return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

// The sibling names of a wide group made from count numbers: numbered names,
// which differ from their neighbours in one character; an upper-case variant
// of every seventh; two one-letter extensions of every eleventh; and the
// low-bit clusters.
std::vector<std::string> siblingNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = fourDigits(i);
        names.push_back("r" + number);
        if (i % 7 == 3) {
            names.push_back("R" + number);
        }
        if (i % 11 == 4) {
            names.push_back("r" + number + "a");
            names.push_back("r" + number + "b");
        }
    }
    if (count > 0) {
        names.insert(names.end(), tenBitCluster().begin(), tenBitCluster().end());
        names.insert(names.end(), fifteenBitCluster().begin(), fifteenBitCluster().end());
    }
    return names;
}

// ---- Random values -------------------------------------------------------

IntegerParameter randomInteger(Rng& rng) {
    switch (below(rng, 3)) {
    case 0:
        return IntegerParameter(std::int32_t{1});
    case 1:
        return IntegerParameter(std::int32_t{0});
    default:
        return IntegerParameter(Expression{"1"});
    }
}

StringParameter randomString(Rng& rng) {
    switch (below(rng, 3)) {
    case 0:
        return StringParameter(std::string("a"));
    case 1:
        return StringParameter(std::string("A"));
    default:
        return StringParameter(NoValue{});
    }
}

RealListParameter randomRealList(Rng& rng) {
    RealListParameter list;
    const std::size_t length = below(rng, 3);
    for (std::size_t i = 0; i < length; ++i) {
        list.values.push_back(randomReal(rng));
    }
    return list;
}

ParameterValue randomValue(Rng& rng) {
    switch (below(rng, 8)) {
    case 0:
    case 1:
    case 2:
        return randomReal(rng);
    case 3:
        return randomInteger(rng);
    case 4:
        return LogicalParameter(chance(rng, 0.5));
    case 5:
        return randomString(rng);
    case 6:
        return randomRealList(rng);
    default:
        return IntegerListParameter{{IntegerParameter(std::int32_t{1})}};
    }
}

// The same value again, with the sign of a zero real flipped: equal either way.
ParameterValue sameValueFlippingZero(const ParameterValue& value) {
    const auto* real = boost::get<RealParameter>(&value);
    const auto* number = real == nullptr ? nullptr : boost::get<double>(real);
    if (number != nullptr && *number == 0.0) {
        return RealParameter(-*number);
    }
    return value;
}

// ---- The plain full comparison -------------------------------------------

struct Seen {
    Kind kind;
    Segments path;
    std::vector<std::string> changed;
};

std::string describe(const Segments& path) {
    std::string text;
    for (const auto& segment : path) {
        text += "/" + segment.first + (segment.second.empty() ? "" : ":" + segment.second);
    }
    return text.empty() ? "<root>" : text;
}

std::string describe(const Seen& seen) {
    const char* kinds[] = {"LeftOnly", "RightOnly", "Difference"};
    std::string text = std::string(kinds[static_cast<int>(seen.kind)]) + " " + describe(seen.path);
    for (const std::string& name : seen.changed) {
        text += " " + name;
    }
    return text;
}

// Names of the parameters present on one side only or with unequal values, in name order.
std::vector<std::string> changedNames(const ModelEntry& left, const ModelEntry& right) {
    std::set<std::string> names;
    for (const auto& parameter : left.parameters()) {
        const auto other = right.parameters().find(parameter.first);
        if (other == right.parameters().end() || !(parameter.second == other->second)) {
            names.insert(parameter.first);
        }
    }
    for (const auto& parameter : right.parameters()) {
        if (left.parameters().count(parameter.first) == 0) {
            names.insert(parameter.first);
        }
    }
    return {names.begin(), names.end()};
}

// Every object of tree below at, each before its own descendants, as one kind.
void reportEverything(Kind kind, const ModelTree& tree, Segments& at, std::vector<Seen>& out) {
    for (const auto& typeAndGroup : tree.children()) {
        for (const auto& nameAndNode : otree::read(typeAndGroup.second)) {
            at.emplace_back(typeAndGroup.first, nameAndNode.first);
            out.push_back({kind, at, {}});
            reportEverything(kind, nameAndNode.second.subtree, at, out);
            at.pop_back();
        }
    }
}

template <class Map>
const typename Map::mapped_type* lookUp(const Map* map, const std::string& key) {
    if (map == nullptr) {
        return nullptr;
    }
    const auto found = map->find(key);
    return found == map->end() ? nullptr : &found->second;
}

void compareEverything(const ModelTree& left, const ModelTree& right, Segments& at, std::vector<Seen>& out);

void compareGroups(const std::string& type, const Group* left, const Group* right, Segments& at,
                   std::vector<Seen>& out);

// One object at position at, held by the left side, the right side or both.
void compareObject(const Node* left, const Node* right, Segments& at, std::vector<Seen>& out) {
    if (right == nullptr) {
        out.push_back({Kind::LeftOnly, at, {}});
        reportEverything(Kind::LeftOnly, left->subtree, at, out);
        return;
    }
    if (left == nullptr) {
        out.push_back({Kind::RightOnly, at, {}});
        reportEverything(Kind::RightOnly, right->subtree, at, out);
        return;
    }
    const ModelEntry& leftEntry = otree::read(left->entry);
    const ModelEntry& rightEntry = otree::read(right->entry);
    if (&leftEntry != &rightEntry && !(leftEntry == rightEntry)) {
        out.push_back({Kind::Difference, at, changedNames(leftEntry, rightEntry)});
    }
    compareEverything(left->subtree, right->subtree, at, out);
}

// The objects of one type group, either side of which may be missing.
void compareGroups(const std::string& type, const Group* left, const Group* right, Segments& at,
                   std::vector<Seen>& out) {
    if (left != nullptr) {
        for (const auto& nameAndNode : *left) {
            at.emplace_back(type, nameAndNode.first);
            compareObject(&nameAndNode.second, lookUp(right, nameAndNode.first), at, out);
            at.pop_back();
        }
    }
    if (right == nullptr) {
        return;
    }
    for (const auto& nameAndNode : *right) {
        if (left == nullptr || left->count(nameAndNode.first) == 0) {
            at.emplace_back(type, nameAndNode.first);
            compareObject(nullptr, &nameAndNode.second, at, out);
            at.pop_back();
        }
    }
}

// Compares every object of both trees, over the union of their keys: those
// of the left side, then those only on the right. The one use of sharing: an
// entry object held by both sides is not compared.
void compareEverything(const ModelTree& left, const ModelTree& right, Segments& at, std::vector<Seen>& out) {
    const Index& leftIndex = left.children();
    const Index& rightIndex = right.children();
    for (const auto& typeAndGroup : leftIndex) {
        const auto* rightHandle = lookUp(&rightIndex, typeAndGroup.first);
        compareGroups(typeAndGroup.first, &otree::read(typeAndGroup.second),
                      rightHandle == nullptr ? nullptr : &otree::read(*rightHandle), at, out);
    }
    for (const auto& typeAndGroup : rightIndex) {
        if (leftIndex.count(typeAndGroup.first) == 0) {
            compareGroups(typeAndGroup.first, nullptr, &otree::read(typeAndGroup.second), at, out);
        }
    }
}

std::vector<Seen> plainReports(const ModelTree& left, const ModelTree& right) {
    std::vector<Seen> reports;
    Segments at;
    compareEverything(left, right, at, reports);
    return reports;
}

std::vector<Seen> libraryReports(const ModelTree& left, const ModelTree& right) {
    TreeDifference difference;
    compareTrees(left, right, difference);
    std::vector<Seen> reports;
    for (const TreeDifference::Report& report : difference.reports()) {
        reports.push_back({report.kind, report.path.segments(), report.changedParameters});
    }
    return reports;
}

// ---- The order rules -----------------------------------------------------

// The keys of path as prefixes, shortest first: a path reads as type, name,
// type, name..., so an odd-length prefix names a type group below one
// parent and an even-length one an object.
std::vector<std::string> prefixesOf(const Segments& path) {
    std::vector<std::string> prefixes;
    std::string key;
    for (const auto& segment : path) {
        key += '\x1f';
        key += segment.first;
        prefixes.push_back(key);
        key += '\x1e';
        key += segment.second;
        prefixes.push_back(key);
    }
    return prefixes;
}

// What the left tree holds along a path, level by level.
struct LeftSide {
    std::vector<bool> typeHeld;   // the parent at level j is on the left and its index holds the type
    std::vector<bool> objectHeld; // and its group holds the object
};

LeftSide leftSideOf(const ModelTree& left, const Segments& path) {
    LeftSide side;
    const ModelTree* level = &left;
    for (const auto& segment : path) {
        const auto* handle = level == nullptr ? nullptr : lookUp(&level->children(), segment.first);
        const Node* node = handle == nullptr ? nullptr : lookUp(&otree::read(*handle), segment.second);
        side.typeHeld.push_back(handle != nullptr);
        side.objectHeld.push_back(node != nullptr);
        level = node == nullptr ? nullptr : &node->subtree;
    }
    return side;
}

// The order rules checked report by report, in the order made.
class OrderCheck {
public:
    explicit OrderCheck(const ModelTree& left) : m_left(left) {}

    // Returns the first rule that seen breaks, or the empty text.
    std::string add(const Seen& seen) {
        const std::vector<std::string> prefixes = prefixesOf(seen.path);
        endBlocksLeft(prefixes);
        for (std::size_t length = 1; length <= prefixes.size(); ++length) {
            if (m_ended.count(prefixes[length - 1]) != 0) {
                return describe(seen) + ": the reports below " + blockName(seen.path, length) + " are not contiguous";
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
    static std::string blockName(const Segments& path, std::size_t length) {
        const Segments object(path.begin(), path.begin() + static_cast<std::ptrdiff_t>((length + 1) / 2));
        if (length % 2 == 0) {
            return describe(object);
        }
        return "the group " + object.back().first + " of " + describe(Segments(object.begin(), object.end() - 1));
    }

    // The text of the object at level of path.
    static std::string objectAt(const Segments& path, std::size_t level) {
        return describe(Segments(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(level + 1)));
    }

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
        const LeftSide side = leftSideOf(m_left, seen.path);
        for (std::size_t level = 0; level < seen.path.size(); ++level) {
            const std::string parentKey = level == 0 ? std::string() : prefixes[2 * level - 1];
            const std::string& groupKey = prefixes[2 * level];
            if (!side.typeHeld[level]) {
                m_rightOnlyTypeMet.insert(parentKey);
            } else if (m_rightOnlyTypeMet.count(parentKey) != 0) {
                return describe(seen) + ": the type of " + objectAt(seen.path, level) +
                       " is in the left index but comes after a type only on the right";
            }
            if (!side.objectHeld[level]) {
                m_rightOnlyObjectMet.insert(groupKey);
            } else if (m_rightOnlyObjectMet.count(groupKey) != 0) {
                return describe(seen) + ": " + objectAt(seen.path, level) +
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

std::string orderFault(const std::vector<Seen>& reports, const ModelTree& left) {
    OrderCheck check(left);
    for (const Seen& seen : reports) {
        std::string fault = check.add(seen);
        if (!fault.empty()) {
            return fault;
        }
    }
    return {};
}

// The reports as texts in sorted order, to be compared as multisets.
std::vector<std::string> sortedTexts(const std::vector<Seen>& reports) {
    std::vector<std::string> texts;
    texts.reserve(reports.size());
    for (const Seen& seen : reports) {
        texts.push_back(describe(seen));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The reports only in expected and only in actual, both sorted, a few of each.
std::string mismatch(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    std::vector<std::string> missing;
    std::vector<std::string> unexpected;
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(unexpected));
    std::ostringstream out;
    out << expected.size() << " expected, " << actual.size() << " reported";
    for (std::size_t i = 0; i < std::min<std::size_t>(missing.size(), 10); ++i) {
        out << "\n  missing:    " << missing[i];
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(unexpected.size(), 10); ++i) {
        out << "\n  unexpected: " << unexpected[i];
    }
    return out.str();
}

// ---- Wide states and their histories -------------------------------------

// The objects a history draws its edits from: the siblings of the wide
// groups below the parent, the children of some of them, and the wide
// group of children of one sibling (the hub).
struct Universe {
    std::vector<Segments> siblings;
    std::vector<Segments> children;
    std::vector<Segments> hubChildren;
};

struct Shape {
    std::size_t rooms;      // numbers of the group "Room"
    std::size_t lowerRooms; // numbers of the group "room"
    std::size_t hubWalls;   // numbers of the group "Wall" below "Room:hub"
};

void addChildrenOf(const Segments& sibling, std::vector<Segments>& children) {
    children.push_back(child(sibling, "Wall", "w1"));
    children.push_back(child(sibling, "Wall", "W1"));
    children.push_back(child(sibling, "Wall", "w2"));
    children.push_back(child(sibling, "wall", "w1"));
    children.push_back(child(child(sibling, "Wall", "w1"), "Window", "x"));
}

void addGroup(const std::string& type, std::size_t count, Universe& universe) {
    const std::vector<std::string> names = siblingNames(count);
    for (std::size_t i = 0; i < names.size(); ++i) {
        universe.siblings.push_back(child(parent, type, names[i]));
        if (i % 12 == 5) {
            addChildrenOf(universe.siblings.back(), universe.children);
        }
    }
}

Universe makeUniverse(const Shape& shape) {
    Universe universe;
    addGroup("Room", shape.rooms, universe);
    addGroup("room", shape.lowerRooms, universe);
    if (shape.hubWalls == 0) {
        return universe;
    }
    const Segments hub = child(parent, "Room", "hub");
    universe.siblings.push_back(hub); // whose removal takes its whole group along
    for (const std::string& name : siblingNames(shape.hubWalls)) {
        universe.hubChildren.push_back(child(hub, "Wall", name));
    }
    return universe;
}

// Puts an object with a new entry into a tree that shares nothing with any
// other (so it is changed in place), with the ancestors it lacks.
void putObject(ModelTree& tree, const Segments& path, ModelEntry::Parameters parameters) {
    ModelTree* level = &tree;
    Node* node = nullptr;
    ObjectPath at;
    for (const auto& segment : path) {
        at.append(segment.first, segment.second);
        node =
            &testing_support::filled(testing_support::filled(level->childrenHandle())[segment.first])[segment.second];
        if (!node->entry) {
            node->entry = std::make_shared<ModelEntry>(at, ModelEntry::Parameters());
        }
        level = &node->subtree;
    }
    node->entry = std::make_shared<ModelEntry>(at, std::move(parameters));
}

ModelEntry::Parameters randomParameters(Rng& rng) {
    ModelEntry::Parameters parameters;
    const std::size_t count = below(rng, 4);
    for (std::size_t i = 0; i < count; ++i) {
        parameters[pick(rng, parameterNames)] = randomValue(rng);
    }
    return parameters;
}

// The first state of a history, built directly (a history of single
// additions would only cost time): most objects of the universe.
ModelTree initialState(Rng& rng, const Universe& universe) {
    ModelTree state;
    putObject(state, meta, {{"p", RealParameter(1.0)}});
    const std::pair<const std::vector<Segments>*, double> parts[] = {
        {&universe.siblings, 0.85}, {&universe.children, 0.6}, {&universe.hubChildren, 0.85}};
    for (const auto& part : parts) {
        for (const Segments& path : *part.first) {
            if (chance(rng, part.second)) {
                putObject(state, path, randomParameters(rng));
            }
        }
    }
    return state;
}

struct History {
    Universe universe;
    std::size_t extraTypes = 0; // types "Extra<k>" made so far below the parent
};

Segments extraObject(std::size_t k) { return child(parent, "Extra" + std::to_string(k), "e"); }

Segments randomTarget(Rng& rng, const Universe& universe) {
    const std::size_t roll = below(rng, 20);
    if (roll < 5 && !universe.children.empty()) {
        return pick(rng, universe.children);
    }
    if (roll < 7 && !universe.hubChildren.empty()) {
        return pick(rng, universe.hubChildren);
    }
    return pick(rng, universe.siblings);
}

// Sets a parameter of the base entry again, to an equal value (or to the same
// NaN, which is unequal).
void setSameValue(Rng& rng, ModelEditor& editor, const ObjectPath& object, const ModelEntry* entry) {
    if (entry == nullptr || entry->parameters().empty()) {
        editor.addObject(object);
        return;
    }
    auto parameter = entry->parameters().begin();
    std::advance(parameter, static_cast<std::ptrdiff_t>(below(rng, entry->parameters().size())));
    editor.setParameter(object, parameter->first, sameValueFlippingZero(parameter->second));
}

void editObject(Rng& rng, ModelEditor& editor, const ObjectPath& object, const ModelEntry* entry) {
    switch (below(rng, 11)) {
    case 0:
    case 1:
    case 2:
        editor.setParameter(object, pick(rng, parameterNames), randomValue(rng));
        break;
    case 3:
    case 4:
        setSameValue(rng, editor, object, entry);
        break;
    case 5:
        editor.removeParameter(object, pick(rng, parameterNames));
        break;
    case 6:
        editor.addObject(object);
        break;
    case 7:
    case 8:
        editor.removeObject(object);
        break;
    case 9:
        editor.removeObject(object).addObject(object);
        break;
    default:
        editor.setParameter(object, "p", RealParameter(1.0)).removeParameter(object, "q");
        break;
    }
}

// One random edit. The objects come from the history's universe (so that
// an edit may meet an object that is present or absent) and now and then
// a type below the parent comes or goes.
void randomEdit(Rng& rng, ModelEditor& editor, const ModelTree& base, History& history) {
    const std::size_t roll = below(rng, 40);
    if (roll == 0) {
        editor.addObject(toObjectPath(child(extraObject(history.extraTypes++), "Wall", "w1")));
        return;
    }
    if (roll == 1 && history.extraTypes > 0) {
        editor.removeObject(toObjectPath(extraObject(below(rng, history.extraTypes))));
        return;
    }
    if (roll == 2) {
        editor.setParameter(toObjectPath(meta), "p", randomValue(rng));
        return;
    }
    const ObjectPath object = toObjectPath(randomTarget(rng, history.universe));
    editObject(rng, editor, object, findEntry(base, object));
}

// The next state: several edits in one editor, now and then a few dozen.
ModelTree nextState(Rng& rng, const ModelTree& base, History& history) {
    ModelEditor editor(base);
    const std::size_t edits = chance(rng, 0.1) ? 15 + below(rng, 26) : 1 + below(rng, 6);
    for (std::size_t i = 0; i < edits; ++i) {
        randomEdit(rng, editor, base, history);
    }
    return editor.commit();
}

void copyObjects(const ModelTree& tree, Segments& at, ModelTree& copy) {
    for (const auto& typeAndGroup : tree.children()) {
        for (const auto& nameAndNode : otree::read(typeAndGroup.second)) {
            at.emplace_back(typeAndGroup.first, nameAndNode.first);
            putObject(copy, at, otree::read(nameAndNode.second.entry).parameters());
            copyObjects(nameAndNode.second.subtree, at, copy);
            at.pop_back();
        }
    }
}

// A tree equal to state, rebuilt from nothing: it shares no index, group,
// trie node or entry with state.
ModelTree rebuilt(const ModelTree& state) {
    ModelTree copy;
    Segments at;
    copyObjects(state, at, copy);
    return copy;
}

const Group& groupBelowParent(const ModelTree& state, const std::string& type) {
    return otree::read(otree::read(state.children().at("Site")).at("s").subtree.children().at(type));
}

// The most branches that a lookup passes in the group "Room" below the parent.
std::size_t deepestBranching(const ModelTree& state) {
    const Group& group = groupBelowParent(state, "Room");
    std::size_t deepest = 0;
    for (const auto& nameAndNode : group) {
        deepest = std::max(deepest, TrieInspection::nodePath(group, nameAndNode.first).size() - 1);
    }
    return deepest;
}

// ---- The check of one comparison -----------------------------------------

struct Totals {
    std::size_t cases = 0;
    std::size_t reports = 0;
    std::size_t failures = 0;
};

void checkComparison(const ModelTree& left, const ModelTree& right, const std::string& what, Totals& totals) {
    ++totals.cases;
    const std::vector<Seen> actual = libraryReports(left, right);
    const std::vector<std::string> expected = sortedTexts(plainReports(left, right));
    totals.reports += expected.size();
    const std::vector<std::string> reported = sortedTexts(actual);
    const std::string fault = orderFault(actual, left);
    if (reported == expected && fault.empty()) {
        return;
    }
    if (++totals.failures > 5) {
        return; // the first few failures say enough
    }
    ADD_FAILURE() << what << (fault.empty() ? "" : "\norder: " + fault)
                  << (reported == expected ? "" : "\n" + mismatch(expected, reported));
}

TEST(CompareTreesWideGroupsTest, ReportsMatchAPlainFullComparison) {
    Rng rng(20240917);
    Totals totals;
    std::size_t neighbours = 0;
    std::size_t apart = 0;
    std::size_t reversed = 0;
    std::size_t rebuilds = 0;
    std::size_t deepest = 0;
    const Shape shapes[] = {{300, 0, 0}, {800, 100, 250}, {1500, 300, 0}, {2800, 0, 300}};
    for (const Shape& shape : shapes) {
        History history{makeUniverse(shape)};
        std::vector<ModelTree> states{initialState(rng, history.universe)};
        for (std::size_t step = 0; step < 16; ++step) {
            states.push_back(nextState(rng, states.back(), history));
        }
        deepest = std::max(deepest, deepestBranching(states.back()));
        const std::string shapeName = "rooms " + std::to_string(shape.rooms) + ": ";
        const auto compare = [&](std::size_t l, std::size_t r) {
            checkComparison(states[l], states[r],
                            shapeName + "state " + std::to_string(l) + " against state " + std::to_string(r), totals);
        };
        for (std::size_t i = 0; i + 1 < states.size(); ++i) {
            compare(i, i + 1);
            ++neighbours;
            if (chance(rng, 0.3)) {
                compare(i + 1, i);
                ++reversed;
            }
            const std::size_t far = i + 2 + below(rng, 9);
            if (far < states.size() && chance(rng, 0.5)) {
                const bool swap = chance(rng, 0.3);
                compare(swap ? far : i, swap ? i : far);
                ++apart;
                reversed += swap ? 1 : 0;
            }
        }
        const std::size_t chosen = below(rng, states.size());
        const ModelTree copy = rebuilt(states[chosen]);
        const std::string copyName = shapeName + "state " + std::to_string(chosen) + " rebuilt";
        checkComparison(states[chosen], copy, copyName + ", as right", totals);
        checkComparison(copy, states[chosen], copyName + ", as left", totals);
        const std::size_t other = chosen == 0 ? 1 : chosen - 1;
        checkComparison(states[other], copy, copyName + ", against state " + std::to_string(other), totals);
        rebuilds += 3;
        if (shape.rooms % 2 == 0) {
            checkComparison(ModelTree(), states.front(), shapeName + "an empty tree against state 0", totals);
        } else {
            checkComparison(states.back(), ModelTree(), shapeName + "the last state against an empty tree", totals);
        }
    }

    std::cout << "CompareTreesWideGroupsTest: " << totals.cases << " comparisons (" << neighbours << " neighbours, "
              << apart << " several steps apart, " << reversed << " of them reversed, " << rebuilds
              << " with rebuilt trees, 4 with an empty tree), " << totals.reports
              << " reports checked, deepest trie path " << deepest << " branches\n";
    EXPECT_EQ(totals.failures, 0u);
    EXPECT_GE(deepest, 4u); // the fifteen-bit cluster shares three levels, so four branches lead to it
}

// ---- One edit in a wide group --------------------------------------------

// The wide state of the one-edit checks, with parameters known here, so
// that the reports of an edit can be written out:
// - /Site:s/Room:<name>: p = 1.0, q = 7, z = 0.0, and n = NaN when the
//   name's number is even;
// - /Site:s/Room:<name>/Wall:w1 and /Wall:W1 with p = 1.0 when the number
//   ends in 3;
// - /Site:s/room:<name> with p = 1.0 for the first 300 names; /Meta:m.
struct WideState {
    ModelTree tree;
    std::vector<std::string> names; // of the group Room, numbered in this order
};

bool holdsNaN(std::size_t number) { return number % 2 == 0; }

bool hasWalls(std::size_t number) { return number % 10 == 3; }

WideState wideState() {
    WideState state;
    state.names = siblingNames(2600);
    putObject(state.tree, meta, {{"p", RealParameter(1.0)}});
    for (std::size_t i = 0; i < state.names.size(); ++i) {
        const Segments room = child(parent, "Room", state.names[i]);
        ModelEntry::Parameters parameters{
            {"p", RealParameter(1.0)}, {"q", IntegerParameter(std::int32_t{7})}, {"z", RealParameter(0.0)}};
        if (holdsNaN(i)) {
            parameters["n"] = RealParameter(notANumber);
        }
        putObject(state.tree, room, parameters);
        if (hasWalls(i)) {
            putObject(state.tree, child(room, "Wall", "w1"), {{"p", RealParameter(1.0)}});
            putObject(state.tree, child(room, "Wall", "W1"), {{"p", RealParameter(1.0)}});
        }
        if (i < 300) {
            putObject(state.tree, child(parent, "room", state.names[i]), {{"p", RealParameter(1.0)}});
        }
    }
    return state;
}

Seen leftOnly(const Segments& path) { return {Kind::LeftOnly, path, {}}; }

Seen rightOnly(const Segments& path) { return {Kind::RightOnly, path, {}}; }

Seen difference(const Segments& path, std::vector<std::string> changed) {
    return {Kind::Difference, path, std::move(changed)};
}

// The changed parameters of a new entry of the room with this number: the
// given ones, and n when it holds a NaN, which equals nothing.
std::vector<std::string> changedOf(std::size_t number, std::set<std::string> names) {
    if (holdsNaN(number)) {
        names.insert("n");
    }
    return {names.begin(), names.end()};
}

// The reports of a new entry of the room with this number with the same parameters.
std::vector<Seen> sameAgain(std::size_t number, const Segments& room) {
    if (!holdsNaN(number)) {
        return {};
    }
    return {difference(room, {"n"})};
}

std::vector<Seen> mirrored(std::vector<Seen> reports) {
    for (Seen& seen : reports) {
        if (seen.kind != Kind::Difference) {
            seen.kind = seen.kind == Kind::LeftOnly ? Kind::RightOnly : Kind::LeftOnly;
        }
    }
    return reports;
}

struct OneEdit {
    std::string what;
    std::function<void(ModelEditor&)> edit;
    std::vector<Seen> expected; // comparing the wide state (left) with its successor (right)
};

std::string upperCase(std::string text) {
    for (char& letter : text) {
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
    return text;
}

// The edits of one room and their reports, written out from the contents
// of the wide state.
std::vector<OneEdit> editsOf(const WideState& state, std::size_t number) {
    const std::string& name = state.names[number];
    const Segments room = child(parent, "Room", name);
    const ObjectPath object = toObjectPath(room);
    const std::size_t other = (number + 1) % state.names.size();
    const Segments neighbour = child(parent, "Room", state.names[other]);
    std::string replaced = name;
    replaced.back() = '_';
    std::vector<OneEdit> edits{
        {"a changed real",
         [=](ModelEditor& e) { e.setParameter(object, "p", RealParameter(2.5)); },
         {difference(room, changedOf(number, {"p"}))}},
        {"the same real", [=](ModelEditor& e) { e.setParameter(object, "p", RealParameter(1.0)); },
         sameAgain(number, room)},
        {"-0.0 for 0.0", [=](ModelEditor& e) { e.setParameter(object, "z", RealParameter(-0.0)); },
         sameAgain(number, room)},
        {"a NaN",
         [=](ModelEditor& e) { e.setParameter(object, "n", RealParameter(notANumber)); },
         {difference(room, {"n"})}},
        {"a real for an integer of the same number",
         [=](ModelEditor& e) { e.setParameter(object, "q", RealParameter(7.0)); },
         {difference(room, changedOf(number, {"q"}))}},
        {"a parameter whose name differs in case",
         [=](ModelEditor& e) { e.setParameter(object, "P", RealParameter(1.0)); },
         {difference(room, changedOf(number, {"P"}))}},
        {"a removed parameter",
         [=](ModelEditor& e) { e.removeParameter(object, "q"); },
         {difference(room, changedOf(number, {"q"}))}},
        {"an absent parameter removed", [=](ModelEditor& e) { e.removeParameter(object, "absent"); }, {}},
        {"the object added again", [=](ModelEditor& e) { e.addObject(object); }, {}},
        {"a name one character longer",
         [=](ModelEditor& e) { e.addObject(toObjectPath(child(parent, "Room", name + "x"))); },
         {rightOnly(child(parent, "Room", name + "x"))}},
        {"a name with its last character replaced",
         [=](ModelEditor& e) { e.addObject(toObjectPath(child(parent, "Room", replaced))); },
         {rightOnly(child(parent, "Room", replaced))}},
        {"the name in a type that differs in case",
         [=](ModelEditor& e) { e.setParameter(toObjectPath(child(parent, "ROOM", name)), "p", RealParameter(1.0)); },
         {rightOnly(child(parent, "ROOM", name))}},
        {"two edits in one editor",
         [=](ModelEditor& e) {
             e.setParameter(object, "p", RealParameter(2.5))
                 .setParameter(toObjectPath(neighbour), "q", IntegerParameter(std::int32_t{8}));
         },
         {difference(room, changedOf(number, {"p"})), difference(neighbour, changedOf(other, {"q"}))}},
        {"a change undone in the same editor",
         [=](ModelEditor& e) {
             e.setParameter(object, "p", RealParameter(2.5)).setParameter(object, "p", RealParameter(1.0));
         },
         sameAgain(number, room)},
    };
    const std::string upper = upperCase(name);
    if (std::find(state.names.begin(), state.names.end(), upper) == state.names.end()) {
        edits.push_back({"the name in upper case",
                         [=](ModelEditor& e) { e.addObject(toObjectPath(child(parent, "Room", upper))); },
                         {rightOnly(child(parent, "Room", upper))}});
    }
    std::vector<Seen> removed{leftOnly(room)};
    std::vector<Seen> emptied{difference(room, changedOf(number, {"p", "q", "z"}))};
    if (hasWalls(number)) {
        const Segments wall = child(room, "Wall", "w1");
        for (std::vector<Seen>* reports : {&removed, &emptied}) {
            reports->push_back(leftOnly(wall));
            reports->push_back(leftOnly(child(room, "Wall", "W1")));
        }
        edits.push_back({"a wall's parameter changed",
                         [=](ModelEditor& e) { e.setParameter(toObjectPath(wall), "p", RealParameter(2.0)); },
                         {difference(wall, {"p"})}});
        edits.push_back({"a wall added",
                         [=](ModelEditor& e) { e.addObject(toObjectPath(child(room, "Wall", "w2"))); },
                         {rightOnly(child(room, "Wall", "w2"))}});
    }
    edits.push_back({"the object removed", [=](ModelEditor& e) { e.removeObject(object); }, removed});
    edits.push_back({"the object removed and added again",
                     [=](ModelEditor& e) { e.removeObject(object).addObject(object); }, emptied});
    if (number < 300) {
        const Segments lower = child(parent, "room", name);
        edits.push_back({"the same name in the group room",
                         [=](ModelEditor& e) { e.setParameter(toObjectPath(lower), "p", RealParameter(2.0)); },
                         {difference(lower, {"p"})}});
    }
    return edits;
}

// Checks that comparing left with right reports exactly expected, in an order the rules allow.
void expectReports(const ModelTree& left, const ModelTree& right, const std::vector<Seen>& expected,
                   const std::string& what, Totals& totals) {
    ++totals.cases;
    totals.reports += expected.size();
    const std::vector<Seen> actual = libraryReports(left, right);
    const std::vector<std::string> wanted = sortedTexts(expected);
    const std::vector<std::string> reported = sortedTexts(actual);
    const std::string fault = orderFault(actual, left);
    if (reported == wanted && fault.empty()) {
        return;
    }
    if (++totals.failures > 5) {
        return;
    }
    ADD_FAILURE() << what << (fault.empty() ? "" : "\norder: " + fault)
                  << (reported == wanted ? "" : "\n" + mismatch(wanted, reported));
}

// The number of trie nodes of group that other does not hold.
std::size_t nodesNotIn(const Group& group, const Group& other) {
    std::unordered_set<const void*> held;
    TrieInspection::forEachNode(other, [&held](const void* node) { held.insert(node); });
    std::size_t count = 0;
    TrieInspection::forEachNode(group, [&](const void* node) { count += 1 - held.count(node); });
    return count;
}

TEST(CompareTreesWideGroupsTest, OneEditInAWideGroupGivesExactlyItsReports) {
    const WideState state = wideState();
    const Group& rooms = groupBelowParent(state.tree, "Room");
    ASSERT_EQ(rooms.size(), state.names.size());
    // The lookup paths of the clusters pass at least three and four branches.
    for (const std::string& name : tenBitCluster()) {
        ASSERT_GE(TrieInspection::nodePath(rooms, name).size(), 4u) << name;
    }
    for (const std::string& name : fifteenBitCluster()) {
        ASSERT_GE(TrieInspection::nodePath(rooms, name).size(), 5u) << name;
    }

    std::vector<std::size_t> probes;
    for (std::size_t number = 0; number < state.names.size(); number += 31) {
        probes.push_back(number);
    }
    const std::size_t clusters = tenBitCluster().size() + fifteenBitCluster().size();
    for (std::size_t number = state.names.size() - clusters; number < state.names.size(); ++number) {
        probes.push_back(number);
    }

    Totals totals;
    for (const std::size_t number : probes) {
        const std::string& name = state.names[number];
        for (const OneEdit& oneEdit : editsOf(state, number)) {
            ModelEditor editor(state.tree);
            oneEdit.edit(editor);
            const ModelTree next = editor.commit();
            const std::string what = "Room:" + name + ", " + oneEdit.what;
            expectReports(state.tree, next, oneEdit.expected, what, totals);
            expectReports(next, state.tree, mirrored(oneEdit.expected), what + ", reversed", totals);
        }
    }

    // Two commits of one editor: each state keeps its own edits.
    std::size_t sharingChecks = 0;
    for (const std::size_t number : probes) {
        const Segments room = child(parent, "Room", state.names[number]);
        const std::size_t other = (number + 1) % state.names.size();
        const Segments neighbour = child(parent, "Room", state.names[other]);
        ModelEditor editor(state.tree);
        editor.setParameter(toObjectPath(room), "p", RealParameter(2.5));
        const ModelTree first = editor.commit();
        editor.setParameter(toObjectPath(neighbour), "q", IntegerParameter(std::int32_t{8}));
        const ModelTree second = editor.commit();
        const Seen roomChanged = difference(room, changedOf(number, {"p"}));
        const Seen neighbourChanged = difference(neighbour, changedOf(other, {"q"}));
        const std::string what = "Room:" + state.names[number] + ", two commits";
        expectReports(state.tree, first, {roomChanged}, what + ": the first", totals);
        expectReports(first, second, {neighbourChanged}, what + ": the second against the first", totals);
        expectReports(second, first, {neighbourChanged}, what + ": the first against the second", totals);
        expectReports(state.tree, second, {roomChanged, neighbourChanged}, what + ": the second", totals);
        if (number % 5 != 0) {
            continue;
        }
        // The edit copied only the trie nodes on the path to its key, so
        // the comparison above skipped all others.
        const Group& edited = groupBelowParent(first, "Room");
        EXPECT_LE(nodesNotIn(edited, rooms), TrieInspection::nodePath(edited, state.names[number]).size()) << what;
        ++sharingChecks;
    }

    std::cout << "CompareTreesWideGroupsTest: " << rooms.size() << " rooms, " << probes.size() << " rooms edited, "
              << totals.cases << " comparisons, " << totals.reports << " reports expected, " << sharingChecks
              << " sharing checks\n";
    EXPECT_EQ(totals.failures, 0u);
}

} // namespace
