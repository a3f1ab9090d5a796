// Lookup and iteration in one group of the tree, against std::unordered_map
// on the same keys and values: both containers are filled by the same code,
// one insertion per object in the order of the object numbers, so that their
// nodes are allocated alike.
#include "bench/GroupAccess.h"

#include "callback/Callback.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bench {
namespace {

using Node = otree::ObjectNode<ModelEntry>;
using TrieGroup = otree::NameToObject<ModelEntry>;
using MapGroup = std::unordered_map<std::string, Node>;

constexpr std::uint64_t kSeed = 20240611;

// The objects /Floor:floor1/Room:room<i>, i = 1..groupSize, as a wide model
// holds them: each node's entry carries the object's path.
std::vector<std::pair<std::string, Node>> makeMembers(std::size_t groupSize) {
    std::vector<std::pair<std::string, Node>> members;
    members.reserve(groupSize);
    for (std::size_t i = 1; i <= groupSize; ++i) {
        ObjectPath path("/Floor:floor1");
        path.append("Room", "room" + std::to_string(i));
        Node node;
        node.entry = std::make_shared<ModelEntry>(path, ModelEntry::Parameters());
        members.emplace_back(path.lastName(), std::move(node));
    }
    return members;
}

template <class Group>
Group fill(const std::vector<std::pair<std::string, Node>>& members) {
    Group group;
    for (const auto& [name, node] : members) {
        group[name] = node;
    }
    return group;
}

// Both containers and the names in a shuffled order, made once per program
// and group size; the two containers share every entry object.
struct GroupPair {
    explicit GroupPair(std::size_t groupSize) {
        const auto members = makeMembers(groupSize);
        trie = fill<TrieGroup>(members);
        map = fill<MapGroup>(members);
        for (const auto& member : members) {
            queries.push_back(member.first);
        }
        std::shuffle(queries.begin(), queries.end(), std::mt19937_64(kSeed));
    }

    TrieGroup trie;
    MapGroup map;
    std::vector<std::string> queries;
};

// Never destroyed: the groups live until the program ends.
const GroupPair& groupPair(std::size_t groupSize) {
    static auto* pairs = new std::map<std::size_t, std::unique_ptr<GroupPair>>();
    auto& slot = (*pairs)[groupSize];
    if (!slot) {
        slot = std::make_unique<GroupPair>(groupSize);
    }
    return *slot;
}

template <class Group>
const Group& containerOf(const GroupPair& pair) {
    if constexpr (std::is_same_v<Group, TrieGroup>) {
        return pair.trie;
    } else {
        return pair.map;
    }
}

void reportEntries(benchmark::State& state, std::size_t entries) {
    state.counters["entries"] = static_cast<double>(entries);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries));
}

// Looks every name up once per iteration, as the tree's readers do: find and a test against end().
template <class Group>
void lookUpEveryName(benchmark::State& state, std::size_t groupSize) {
    const GroupPair& pair = groupPair(groupSize);
    const Group& group = containerOf<Group>(pair);
    const auto missing = std::count_if(pair.queries.begin(), pair.queries.end(),
                                       [&group](const std::string& name) { return group.find(name) == group.end(); });
    if (missing != 0 || group.size() != groupSize) {
        state.SkipWithError("the group does not hold every name once");
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : pair.queries) {
            const auto found = group.find(name);
            const Node* node = found == group.end() ? nullptr : &found->second;
            benchmark::DoNotOptimize(node);
        }
    }
    reportEntries(state, pair.queries.size());
}

// Visits every entry once per iteration, reading its name and its node.
template <class Group>
void iterateEveryEntry(benchmark::State& state, std::size_t groupSize) {
    const Group& group = containerOf<Group>(groupPair(groupSize));
    for (auto _ : state) {
        std::size_t visited = 0;
        for (const auto& [name, node] : group) {
            visited += name.size() + (node.entry ? 1 : 0);
        }
        benchmark::DoNotOptimize(visited);
    }
    reportEntries(state, group.size());
}

template <class Group>
void registerContainer(const std::string& container, std::size_t groupSize) {
    const std::string suffix = "/" + container + "/" + std::to_string(groupSize);
    benchmark::RegisterBenchmark(("group/lookup" + suffix).c_str(), [=](benchmark::State& state) {
        lookUpEveryName<Group>(state, groupSize);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("group/iterate" + suffix).c_str(), [=](benchmark::State& state) {
        iterateEveryEntry<Group>(state, groupSize);
    })->Unit(benchmark::kMicrosecond);
}

} // namespace

void registerGroupAccessBenchmarks(std::size_t groupSize) {
    registerContainer<TrieGroup>("trie", groupSize);
    registerContainer<MapGroup>("unordered_map", groupSize);
}

} // namespace bench
