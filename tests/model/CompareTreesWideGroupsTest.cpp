// Randomized check of compareTrees on wide groups: one parent holding
// hundreds to thousands of siblings, so that each group's hash trie has
// several levels and a comparison of related states skips most of its nodes.
// Every comparison is checked against a plain full walk of both trees and
// against the order rules of the walk; one-edit successors
// of a wide state are checked against reports written out.

#include "callback/Callback.h"
#include "model/detail/TrieInspection.h"

#include "support/ComparisonCheck.h"
#include "support/HandBuiltTree.h"
#include "support/RandomEdits.h"
#include "support/RandomValues.h"
#include "support/Segments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using testing_support::below;
using testing_support::chance;
using testing_support::checkComparison;
using testing_support::child;
using testing_support::ComparisonTotals;
using testing_support::EditChoices;
using testing_support::expectReports;
using testing_support::notANumber;
using testing_support::pathOf;
using testing_support::pick;
using testing_support::randomEntryParameters;
using testing_support::Rng;
using testing_support::Seen;
using testing_support::Segments;

using Kind = TreeDifference::Kind;
using vadrel::detail::TrieInspection;
using Group = otree::NameToObject<ModelEntry>;
using Node = otree::ObjectNode<ModelEntry>;

const std::vector<std::string> parameterNames{"p", "P", "q", "z"};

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
        node = &testing_support::handBuiltNode(*level, segment.first, segment.second);
        if (!node->entry) {
            node->entry = std::make_shared<ModelEntry>(at, ModelEntry::Parameters());
        }
        level = &node->subtree;
    }
    node->entry = std::make_shared<ModelEntry>(at, std::move(parameters));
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
                putObject(state, path, randomEntryParameters(rng, parameterNames, 3));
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

// One random edit. The objects come from the history's universe (so that
// an edit may meet an object that is present or absent) and now and then
// a type below the parent comes or goes.
void randomEdit(Rng& rng, ModelEditor& editor, const ModelTree& base, History& history) {
    const std::size_t roll = below(rng, 40);
    if (roll == 0) {
        editor.addObject(pathOf(child(extraObject(history.extraTypes++), "Wall", "w1")));
        return;
    }
    if (roll == 1 && history.extraTypes > 0) {
        const std::size_t extra = below(rng, history.extraTypes);
        editor.removeObject(pathOf(extraObject(extra)));
        return;
    }
    if (roll == 2) {
        editor.setParameter(pathOf(meta), "p", testing_support::randomValue(rng));
        return;
    }
    const Universe& universe = history.universe;
    const EditChoices choices{parameterNames, [&universe](Rng& r) { return randomTarget(r, universe); }};
    const ObjectPath object = pathOf(randomTarget(rng, universe));
    testing_support::editObject(rng, editor, choices, object, findEntry(base, object));
}

// The next state: several edits in one editor, now and then a few dozen.
ModelTree nextState(Rng& rng, const ModelTree& base, History& history) {
    const std::size_t edits = chance(rng, 0.1) ? 15 + below(rng, 26) : 1 + below(rng, 6);
    return testing_support::editedState(base, edits,
                                        [&](ModelEditor& editor) { randomEdit(rng, editor, base, history); });
}

void copyObjects(const ModelTree& tree, Segments& at, ModelTree& copy) {
    for (const auto& typeAndGroup : tree.children()) {
        for (const auto& nameAndNode : vadrel::read(typeAndGroup.second)) {
            at.emplace_back(typeAndGroup.first, nameAndNode.first);
            putObject(copy, at, vadrel::read(nameAndNode.second.entry).parameters());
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
    return vadrel::read(vadrel::read(state.children().at("Site")).at("s").subtree.children().at(type));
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

TEST(CompareTreesWideGroupsTest, ReportsMatchAPlainFullComparison) {
    Rng rng(20240917);
    ComparisonTotals totals;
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
    const ObjectPath object = pathOf(room);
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
         [=](ModelEditor& e) { e.addObject(pathOf(child(parent, "Room", name + "x"))); },
         {rightOnly(child(parent, "Room", name + "x"))}},
        {"a name with its last character replaced",
         [=](ModelEditor& e) { e.addObject(pathOf(child(parent, "Room", replaced))); },
         {rightOnly(child(parent, "Room", replaced))}},
        {"the name in a type that differs in case",
         [=](ModelEditor& e) { e.setParameter(pathOf(child(parent, "ROOM", name)), "p", RealParameter(1.0)); },
         {rightOnly(child(parent, "ROOM", name))}},
        {"two edits in one editor",
         [=](ModelEditor& e) {
             e.setParameter(object, "p", RealParameter(2.5))
                 .setParameter(pathOf(neighbour), "q", IntegerParameter(std::int32_t{8}));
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
                         [=](ModelEditor& e) { e.addObject(pathOf(child(parent, "Room", upper))); },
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
                         [=](ModelEditor& e) { e.setParameter(pathOf(wall), "p", RealParameter(2.0)); },
                         {difference(wall, {"p"})}});
        edits.push_back({"a wall added",
                         [=](ModelEditor& e) { e.addObject(pathOf(child(room, "Wall", "w2"))); },
                         {rightOnly(child(room, "Wall", "w2"))}});
    }
    edits.push_back({"the object removed", [=](ModelEditor& e) { e.removeObject(object); }, removed});
    edits.push_back({"the object removed and added again",
                     [=](ModelEditor& e) { e.removeObject(object).addObject(object); }, emptied});
    if (number < 300) {
        const Segments lower = child(parent, "room", name);
        edits.push_back({"the same name in the group room",
                         [=](ModelEditor& e) { e.setParameter(pathOf(lower), "p", RealParameter(2.0)); },
                         {difference(lower, {"p"})}});
    }
    return edits;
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

    ComparisonTotals totals;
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
        editor.setParameter(pathOf(room), "p", RealParameter(2.5));
        const ModelTree first = editor.commit();
        editor.setParameter(pathOf(neighbour), "q", IntegerParameter(std::int32_t{8}));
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
