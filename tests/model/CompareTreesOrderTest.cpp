// The exact order of compareTrees' reports, checked against a plain walk
// that visits both trees whole in that order: depth first, each object
// before its subtree; below one parent the types of the left index in its
// iteration order, then the types only the right index holds, in its order;
// within a group the objects of the left group in its order, then the
// objects only the right group holds, in its order. Random histories with
// wide groups (tries of several levels), compared with neighbours, with
// states several steps apart and with rebuilt copies that share nothing.
// Also: the comparison notes the type of each report right after making it.

#include "callback/Callback.h"

#include "support/PlainComparison.h"
#include "support/RandomEdits.h"
#include "support/RandomValues.h"
#include "support/Reports.h"
#include "support/Segments.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::below;
using testing_support::chance;
using testing_support::changedNames;
using testing_support::describe;
using testing_support::EditChoices;
using testing_support::nextState;
using testing_support::objectsOf;
using testing_support::pathOf;
using testing_support::pick;
using testing_support::randomSegments;
using testing_support::Rng;
using testing_support::Seen;
using testing_support::Segments;

using Kind = TreeDifference::Kind;
using Index = otree::TypeToName<ModelEntry>;
using Group = otree::NameToObject<ModelEntry>;
using Node = otree::ObjectNode<ModelEntry>;

// ---- The plain ordered walk ----------------------------------------------

// Both trees whole, each map in its iteration order, the other side looked
// up by key. An entry object that both sides hold is not compared.
class OrderedWalk {
public:
    std::vector<Seen> compare(const ModelTree& left, const ModelTree& right) {
        m_reports.clear();
        compareIndexes(left.children(), right.children());
        return m_reports;
    }

private:
    static const Index& emptyIndex() { return vadrel::read(std::shared_ptr<Index>()); }
    static const Group& emptyGroup() { return vadrel::read(std::shared_ptr<Group>()); }

    void compareIndexes(const Index& left, const Index& right) {
        for (const auto& [type, group] : left) {
            const auto* other = right.findValue(type);
            compareGroups(vadrel::read(group), other == nullptr ? emptyGroup() : vadrel::read(*other));
        }
        for (const auto& [type, group] : right) {
            if (left.findValue(type) == nullptr) {
                compareGroups(emptyGroup(), vadrel::read(group));
            }
        }
    }

    void compareGroups(const Group& left, const Group& right) {
        for (const auto& [name, node] : left) {
            compareObjects(&node, right.findValue(name));
        }
        for (const auto& [name, node] : right) {
            if (left.findValue(name) == nullptr) {
                compareObjects(nullptr, &node);
            }
        }
    }

    void compareObjects(const Node* left, const Node* right) {
        if (right == nullptr) {
            m_reports.push_back({Kind::LeftOnly, vadrel::read(left->entry).path().segments(), {}});
            compareIndexes(left->subtree.children(), emptyIndex());
            return;
        }
        if (left == nullptr) {
            m_reports.push_back({Kind::RightOnly, vadrel::read(right->entry).path().segments(), {}});
            compareIndexes(emptyIndex(), right->subtree.children());
            return;
        }
        const ModelEntry& leftEntry = vadrel::read(left->entry);
        const ModelEntry& rightEntry = vadrel::read(right->entry);
        if (&leftEntry != &rightEntry) {
            std::vector<std::string> changed = changedNames(leftEntry, rightEntry);
            if (!changed.empty()) {
                m_reports.push_back({Kind::Difference, rightEntry.path().segments(), std::move(changed)});
            }
        }
        compareIndexes(left->subtree.children(), right->subtree.children());
    }

    std::vector<Seen> m_reports;
};

// ---- Histories -------------------------------------------------------------

// A small alphabet, so that names, letter-case variants and values meet
// often, and a wide alphabet of names below /A:x and /A:x/B:y, whose groups
// grow to tries of three levels.
const std::vector<std::string> typeNames{"A", "B", "b"};
const std::vector<std::string> objectNames{"x", "X", "y", ""};
const std::vector<std::string> parameterNames{"p", "P", "q"};

std::vector<std::string> wideNames() {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 1500; ++i) {
        names.push_back("w" + std::to_string(i));
    }
    return names;
}

Segments randomPath(Rng& rng) {
    static const std::vector<std::string> wide = wideNames();
    if (chance(rng, 0.6)) {
        Segments path{{"A", "x"}};
        if (chance(rng, 0.3)) {
            path.emplace_back("B", "y");
        }
        path.emplace_back(pick(rng, typeNames), pick(rng, wide));
        if (chance(rng, 0.2)) {
            path.emplace_back(pick(rng, typeNames), pick(rng, objectNames));
        }
        return path;
    }
    return randomSegments(rng, 1 + below(rng, 3), typeNames, objectNames);
}

const EditChoices choices{parameterNames, &randomPath};

// The state made anew from the empty tree: the same objects and values, no
// index, group or entry object shared with state.
ModelTree rebuilt(const ModelTree& state) {
    ModelEditor editor{ModelTree()};
    for (const auto& [path, entry] : objectsOf(state)) {
        editor.addObject(pathOf(path));
        for (const auto& [name, value] : entry->parameters()) {
            editor.setParameter(pathOf(path), name, value);
        }
    }
    return editor.commit();
}

// Many objects at once, so that the wide groups have several trie levels early.
ModelTree grown(Rng& rng, const ModelTree& base, std::size_t objects) {
    ModelEditor editor(base);
    for (std::size_t i = 0; i < objects; ++i) {
        editor.setParameter(pathOf(randomPath(rng)), pick(rng, parameterNames), testing_support::randomValue(rng));
    }
    return editor.commit();
}

struct Checked {
    std::size_t comparisons = 0;
    std::size_t reports = 0;
    std::size_t failures = 0;
};

void expectOrderedReports(const ModelTree& left, const ModelTree& right, const std::string& what, Checked& checked) {
    const std::vector<Seen> actual = testing_support::libraryReports(left, right);
    const std::vector<Seen> expected = OrderedWalk().compare(left, right);
    ++checked.comparisons;
    checked.reports += expected.size();
    if (actual == expected) {
        return;
    }
    if (++checked.failures <= 5) {
        ADD_FAILURE() << what << "\nexpected, in order:\n"
                      << (expected.size() > 40 ? "(" + std::to_string(expected.size()) + " reports)\n"
                                               : describe(expected))
                      << "reported, in order:\n"
                      << (actual.size() > 40 ? "(" + std::to_string(actual.size()) + " reports)\n" : describe(actual));
    }
}

TEST(CompareTreesOrderTest, ReportsComeExactlyInTheOrderOfAPlainWalkOfBothTrees) {
    Checked checked;
    for (const unsigned seed : {11u, 2024u, 77777u}) {
        Rng rng(seed);
        std::vector<ModelTree> history{ModelTree()};
        history.push_back(grown(rng, history.back(), 2500));
        for (std::size_t step = 0; step < 60; ++step) {
            history.push_back(nextState(rng, history.back(), choices));
        }
        const std::string at = "seed " + std::to_string(seed) + ", state ";
        for (std::size_t i = 1; i < history.size(); ++i) {
            const std::string what = at + std::to_string(i);
            expectOrderedReports(history[i - 1], history[i], what + " after its predecessor", checked);
            expectOrderedReports(history[i], history[i - 1], what + " before its predecessor", checked);
            const std::size_t earlier = below(rng, i);
            expectOrderedReports(history[earlier], history[i], what + " after state " + std::to_string(earlier),
                                 checked);
            if (i % 15 == 0) {
                const ModelTree copy = rebuilt(history[i]);
                expectOrderedReports(history[i - 1], copy, what + ", rebuilt, after its predecessor", checked);
                expectOrderedReports(copy, history[i - 1], what + ", rebuilt, before its predecessor", checked);
                expectOrderedReports(history[i], copy, what + " against its rebuilt copy", checked);
            }
        }
        expectOrderedReports(history.back(), ModelTree(), at + "last against the empty tree", checked);
        expectOrderedReports(ModelTree(), history.back(), at + "last from the empty tree", checked);
    }
    std::cout << "CompareTreesOrderTest: " << checked.comparisons << " comparisons, " << checked.reports
              << " reports in order\n";
    EXPECT_EQ(checked.failures, 0u);
    EXPECT_GT(checked.reports, 10000u);
}

// ---- The reported types ----------------------------------------------------

TEST(CompareTreesOrderTest, EveryRecordFilesUnderItsEntrysLastPathType) {
    Rng rng(5150);
    const ModelTree before = grown(rng, ModelTree(), 1200);
    ModelTree after = before;
    for (std::size_t i = 0; i < 6; ++i) {
        after = nextState(rng, after, choices);
    }
    after = ModelEditor(after).removeObject(ObjectPath("/A:x/B:y")).addObject(ObjectPath("/B:X/b:y")).commit();
    struct Case {
        const char* label;
        const ModelTree* left;
        const ModelTree* right;
    };
    const ModelTree empty;
    for (const Case& c : {Case{"edits", &before, &after}, Case{"edits reversed", &after, &before},
                          Case{"against an empty tree", &before, &empty}}) {
        SCOPED_TRACE(c.label);
        TreeDifference difference;
        compareTrees(*c.left, *c.right, difference);
        const std::shared_ptr<const TreeDifference::ChangeRecord> record = difference.record();
        std::vector<std::string> faults;
        std::set<std::string> distinct(record->types().begin(), record->types().end());
        for (const TreeDifference::Record& recorded : record->records()) {
            const std::string& type = recorded.reported().path().lastType();
            if (record->types().at(recorded.type) != type) {
                faults.push_back(recorded.reported().path().text() + " filed under " + record->types()[recorded.type]);
            }
        }
        EXPECT_EQ(faults, std::vector<std::string>{});
        EXPECT_EQ(distinct.size(), record->types().size());
        EXPECT_GT(record->size(), 3u);
    }
}

} // namespace
