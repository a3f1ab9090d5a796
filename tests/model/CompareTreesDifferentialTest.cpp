// Differential test of compareTrees: random pairs of model trees, each
// comparison checked against a plain full walk of both trees, as a multiset
// of reports, and against the order rules of the walk.

#include "callback/Callback.h"

#include "support/ComparisonCheck.h"
#include "support/RandomEdits.h"
#include "support/RandomValues.h"
#include "support/Segments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::below;
using testing_support::chance;
using testing_support::checkComparison;
using testing_support::ComparisonTotals;
using testing_support::EditChoices;
using testing_support::nextState;
using testing_support::pathOf;
using testing_support::pick;
using testing_support::randomEntryParameters;
using testing_support::randomSegments;
using testing_support::randomState;
using testing_support::Rng;
using testing_support::Segments;

// A small alphabet, so that equal names, letter-case variants and equal
// values meet often.
const std::vector<std::string> typeNames{"A", "B", "b"};
const std::vector<std::string> objectNames{"x", "X", "y", ""};
const std::vector<std::string> parameterNames{"p", "P", "q"};

Segments randomPath(Rng& rng) {
    const std::size_t depth = 1 + below(rng, 3);
    return randomSegments(rng, depth, typeNames, objectNames);
}

const EditChoices choices{parameterNames, &randomPath};

// ---- Hand-built trees with empty handles ----------------------------------

using Node = otree::ObjectNode<ModelEntry>;
using Group = otree::NameToObject<ModelEntry>;
using Index = otree::TypeToName<ModelEntry>;

// A node whose entry handle is empty now and then (read later as a default entry).
std::shared_ptr<ModelEntry> randomEntry(Rng& rng, const Segments& at) {
    if (chance(rng, 0.25)) {
        return {};
    }
    auto parameters = randomEntryParameters(rng, parameterNames, 2);
    return std::make_shared<ModelEntry>(pathOf(at), std::move(parameters));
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
        for (const std::string& name : sortedKeys(vadrel::read(groupHandle))) {
            const Node& node = vadrel::read(groupHandle).at(name);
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

TEST(CompareTreesDifferentialTest, ReportsMatchAPlainFullComparison) {
    Rng rng(20240611);
    ComparisonTotals totals;
    std::size_t sharingCases = 0;
    std::size_t unrelatedCases = 0;
    std::size_t handBuiltCases = 0;

    // Histories: each state made from the previous one by ModelEditor, so
    // that states share every part the edits did not touch.
    for (std::size_t history = 0; history < 100; ++history) {
        std::vector<ModelTree> states{ModelTree()};
        const std::size_t length = 6 + below(rng, 10);
        for (std::size_t i = 0; i < length; ++i) {
            states.push_back(nextState(rng, states.back(), choices));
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
        const std::size_t leftSteps = below(rng, 8);
        const ModelTree left = randomState(rng, leftSteps, choices);
        const std::size_t rightSteps = below(rng, 8);
        const ModelTree right = randomState(rng, rightSteps, choices);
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
