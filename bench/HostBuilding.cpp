/*
 * Builds a reproducible building model, derives edited states of it and registers agents along
 * with the calls an edit should cause. buildHostBuilding draws all random values from one seeded
 * stream while a single ModelEditor collects them. Edits name walls by a flat number:
 * hostWallOrder shuffles the numbers, hostWallPath turns one into an object path, and
 * withWallAreas commits new Areas for a list of them. hostEdit joins these steps and caches the
 * results, so later calls with the same key return the same object.
 */
#include "bench/HostBuilding.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <utility>

using vadrel::makeCallbackAgent;

namespace bench {
namespace {

using Group = otree::NameToObject<ModelEntry>;

constexpr std::uint64_t kSeed = 20240611;

const std::string kStorey = "Storey";
const std::string kZone = "Zone";
const std::string kWall = "Wall";
const std::string kWindow = "Window";
const std::string kArea = "Area";

const std::vector<std::string> kMaterials = {"brick", "concrete", "timber", "steel", "stone"};
const std::vector<std::string> kUsages = {"office", "corridor", "storage", "meeting", "kitchen"};

// Draws the building's values, the same sequence for every build of one layout.
class Values {
public:
    Values() : m_random(kSeed) {}

    // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor scales
    // them to a fraction below 1: 0.5 between 20 and 200 gives 110. Each call takes one draw.
    double real(double low, double high) {
        return low + (high - low) * static_cast<double>(m_random() >> 11) * 0x1p-53;
    }

    std::size_t pick(std::size_t count) { return static_cast<std::size_t>(m_random() % count); }

    RealTripletParameter position() { return {{RealParameter(real(0, 60)), RealParameter(real(0, 40)), 0.0}}; }

private:
    std::mt19937_64 m_random;
};

ObjectPath child(const ObjectPath& parent, const std::string& type, const std::string& stem, std::size_t number) {
    ObjectPath path = parent;
    path.append(type, stem + std::to_string(number));
    return path;
}

ModelEntry::Parameters storeyParameters(Values& values, std::size_t storey) {
    return {{"Elevation", RealParameter(3.2 * static_cast<double>(storey))},
            {"Height", RealParameter(values.real(2.8, 3.6))}};
}

ModelEntry::Parameters zoneParameters(Values& values) {
    return {{kArea, RealParameter(values.real(20.0, 200.0))},
            {"Usage", StringParameter(kUsages[values.pick(kUsages.size())])}};
}

ModelEntry::Parameters wallParameters(Values& values) {
    // Drawn first because it decides how many thickness draws follow, and it keeps Layers equal to
    // the length of Thicknesses: a pick of 2 gives 3 layers and 3 thicknesses. A wall thus takes 8
    // to 10 draws.
    const auto layers = static_cast<std::int32_t>(1 + values.pick(3));
    RealListParameter thicknesses;
    for (std::int32_t i = 0; i < layers; ++i) {
        thicknesses.values.emplace_back(values.real(0.01, 0.3));
    }
    // Braced lists evaluate left to right, so the written order decides which draw each parameter
    // gets; swapping two lines changes the values.
    return {{kArea, RealParameter(values.real(5.0, 50.0))},
            {"Height", RealParameter(values.real(2.4, 3.6))},
            {"Layers", IntegerParameter(layers)},
            {"LoadBearing", LogicalParameter(values.pick(2) == 0)},
            {"Material", StringParameter(kMaterials[values.pick(kMaterials.size())])},
            {"Position", values.position()},
            {"Thicknesses", std::move(thicknesses)}};
}

ModelEntry::Parameters windowParameters(Values& values) {
    return {{kArea, RealParameter(values.real(0.5, 4.0))},
            {"Position", values.position()},
            {"Glazing", IntegerListParameter{{IntegerParameter(4), IntegerParameter(16), IntegerParameter(4)}}}};
}

void buildWall(ModelEditor& editor, Values& values, const ObjectPath& wall, const HostLayout& layout) {
    editor.setParameters(wall, wallParameters(values));
    for (std::size_t n = 1; n <= layout.windowsPerWall; ++n) {
        editor.setParameters(child(wall, kWindow, "win", n), windowParameters(values));
    }
}

// The objects of one type below tree: an absent group reads as an empty one.
const Group& objectsOf(const ModelTree& tree, const std::string& type) {
    const auto* group = tree.children().findValue(type);
    return group == nullptr ? vadrel::read(std::shared_ptr<Group>()) : vadrel::read(*group);
}

using LayoutKey = std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>;

// Holds all four counts, since a count left out would let two different layouts share one cached
// building.
LayoutKey keyOf(const HostLayout& layout) {
    return {layout.storeys, layout.zonesPerStorey, layout.wallsPerZone, layout.windowsPerWall};
}

HostEdit makeEdit(const ModelTree& building, const HostLayout& layout, std::size_t changedWalls) {
    std::vector<std::size_t> walls = hostWallOrder(layout);
    // The min keeps resize from growing the list, which would append wall 0 repeatedly: 3000 walls
    // asked of kHostBuilding become its 2000.
    walls.resize(std::min(changedWalls, walls.size()));
    std::vector<bool> zoneChanged(layout.zones(), false);
    for (const std::size_t wall : walls) {
        // Flags count a zone once however many of its walls change. With 40 walls per zone, walls
        // 85 and 90 both set flag 2.
        zoneChanged[wall / layout.wallsPerZone] = true;
    }
    ModelTree after = withWallAreas(building, building, layout, walls, 1.0);
    const std::size_t changedZones = static_cast<std::size_t>(std::count(zoneChanged.begin(), zoneChanged.end(), true));
    return {building, std::move(after), walls, walls.size(), changedZones};
}

// Never destroyed, as the other benchmark models: teardown at exit would only cost time.
const ModelTree& cachedBuilding(const HostLayout& layout) {
    static auto* buildings = new std::map<LayoutKey, std::unique_ptr<ModelTree>>();
    auto& slot = (*buildings)[keyOf(layout)];
    if (!slot) {
        slot = std::make_unique<ModelTree>(buildHostBuilding(layout));
    }
    return *slot;
}

} // namespace

// Splits the flat number by division and remainder, then adds 1 because names count from 1. In
// kHostBuilding wall 485 lies in flat zone 12, which is s2, z3, and is w6 there. zonesPerStorey
// and wallsPerZone must not be zero.
ObjectPath hostWallPath(const HostLayout& layout, std::size_t wall) {
    const std::size_t zone = wall / layout.wallsPerZone;
    ObjectPath path;
    path.append(kStorey, "s" + std::to_string(1 + zone / layout.zonesPerStorey));
    path.append(kZone, "z" + std::to_string(1 + zone % layout.zonesPerStorey));
    path.append(kWall, "w" + std::to_string(1 + wall % layout.wallsPerZone));
    return path;
}

std::vector<std::size_t> hostWallOrder(const HostLayout& layout) {
    std::vector<std::size_t> walls(layout.walls());
    std::iota(walls.begin(), walls.end(), std::size_t{0});
    std::shuffle(walls.begin(), walls.end(), std::mt19937_64(kSeed + 1));
    return walls;
}

// The new Area is based on source, not on state, so repeated calls do not add up: 12.0 in source
// and a delta of 1.0 give 13.0 even if state already holds 13.0. Each wall must exist in source,
// as the found entry is dereferenced at once, and its Area must hold a double, or boost::get
// throws.
ModelTree withWallAreas(const ModelTree& state, const ModelTree& source, const HostLayout& layout,
                        const std::vector<std::size_t>& walls, double delta) {
    ModelEditor editor(state);
    for (const std::size_t wall : walls) {
        const ObjectPath path = hostWallPath(layout, wall);
        const auto& area = boost::get<RealParameter>(findEntry(source, path)->parameters().at(kArea));
        editor.setParameter(path, kArea, RealParameter(boost::get<double>(area) + delta));
    }
    return editor.commit();
}

// The nesting fixes the order of draws: each object takes its values before the objects below it.
// Another windowsPerWall therefore shifts the stream for what follows the first wall.
ModelTree buildHostBuilding(const HostLayout& layout) {
    Values values;
    ModelEditor editor{ModelTree()};
    for (std::size_t s = 1; s <= layout.storeys; ++s) {
        const ObjectPath storey = child(ObjectPath(), kStorey, "s", s);
        editor.setParameters(storey, storeyParameters(values, s));
        for (std::size_t z = 1; z <= layout.zonesPerStorey; ++z) {
            const ObjectPath zone = child(storey, kZone, "z", z);
            editor.setParameters(zone, zoneParameters(values));
            for (std::size_t w = 1; w <= layout.wallsPerZone; ++w) {
                buildWall(editor, values, child(zone, kWall, "w", w), layout);
            }
        }
    }
    return editor.commit();
}

const HostEdit& hostEdit(const HostLayout& layout, std::size_t changedWalls) {
    static auto* edits = new std::map<std::pair<LayoutKey, std::size_t>, std::unique_ptr<HostEdit>>();
    auto& slot = (*edits)[{keyOf(layout), changedWalls}];
    if (!slot) {
        slot = std::make_unique<HostEdit>(makeEdit(cachedBuilding(layout), layout, changedWalls));
    }
    return *slot;
}

// Costs one findEntry (three group and three name lookups) and one entry
// comparison per wall, whatever changed.
std::size_t rescanChangedWalls(const ModelTree& previous, const ModelTree& current) {
    std::size_t changed = 0;
    for (const auto& storey : objectsOf(current, kStorey)) {
        for (const auto& zone : objectsOf(storey.second.subtree, kZone)) {
            for (const auto& wall : objectsOf(zone.second.subtree, kWall)) {
                const ModelEntry& entry = vadrel::read(wall.second.entry);
                const ModelEntry* before = findEntry(previous, entry.path());
                // The null test comes first so that a wall new in current counts without being
                // compared. Walls found only in previous are not visited and add nothing.
                if (before == nullptr || !(*before == entry)) {
                    ++changed;
                }
            }
        }
    }
    return changed;
}

std::vector<std::size_t> addHostAgents(CallbackPool& pool, AgentCalls& calls, const HostLayout& layout,
                                       const HostEdit& edit) {
    struct Watch {
        std::vector<std::string> objects;
        std::vector<std::string> parameters;
        CallbackAgent::CallbackSpec spec;
        std::size_t expected;
    };
    // The expected counts rest on the edit changing wall Areas alone: windows, Materials and the
    // zones' own entries see nothing. One changed wall of kHostBuilding gives 1, 0, 0, 1, 40 and
    // 0. layout must be the one edit was made for.
    const std::vector<Watch> watches = {
        {{"Storey/Zone/Wall"}, {}, CallbackAgent::Changed, edit.changedWalls},
        {{"Storey/Zone/Wall/Window"}, {}, CallbackAgent::FirstKind | CallbackAgent::ThirdKind, 0},
        {{"Storey/Zone"}, {}, CallbackAgent::Changed, 0},
        {{}, {"Storey/Zone/Wall/Area"}, CallbackAgent::Changed, edit.changedWalls},
        {{"Storey/Zone/Wall:_all_"}, {}, CallbackAgent::Changed, edit.changedZones * layout.wallsPerZone},
        {{}, {"Storey/Zone/Wall/Material"}, CallbackAgent::Changed, 0},
    };
    std::vector<std::size_t> expected;
    for (const Watch& watch : watches) {
        // The size of expected is the index of the agent being made, so push_back has to come
        // last. The callback keeps a reference to its counter, so calls must outlive the agents.
        std::size_t& counter = calls.counter(expected.size());
        auto agent =
            makeCallbackAgent([&counter](const Context&) { ++counter; }, watch.objects, watch.parameters, watch.spec);
        agent->unsetPending();
        pool.addCallback(agentName(expected.size()), agent);
        expected.push_back(watch.expected);
    }
    return expected;
}

} // namespace bench
