/*
 * Draws the names and values of a building from a fixed seed, turns them into model trees or
 * nested maps, and makes or takes back one edit of such a tree. The content, the edit's targets
 * and the finished building are each made on first use and then handed out by reference; asking
 * for the building makes all three. Walls are numbered zone by zone, and the edit turns that flat
 * number back into a zone and a wall.
 */
#include "bench/Building.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>

namespace bench {
namespace {

constexpr std::uint64_t kSeed = 20240611;
constexpr std::size_t kZones = 1000;
constexpr std::size_t kWallsPerZone = 1000;

const std::string kZoneType = "Zone";
const std::string kWallType = "Wall";
const std::string kArea = "Area";
const std::string kHeight = "Height";
const std::string kLabel = "Label";

std::vector<std::string> numberedNames(const std::string& stem, std::size_t count) {
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        names.push_back(stem + std::to_string(i));
    }
    return names;
}

BuildingContent makeContent() {
    std::mt19937_64 random(kSeed);
    // The shift leaves 53 random bits, as many as a double holds exactly, and the factor 2^-53
    // scales them into [0, 1). A draw of 2^63 becomes 2^52, then 0.5, so an area between 5 and 50
    // comes out as 27.5.
    const auto uniform = [&random](double low, double high) {
        return low + (high - low) * static_cast<double>(random() >> 11) * 0x1p-53;
    };
    BuildingContent content;
    content.zoneNames = numberedNames("zone", kZones);
    content.wallNames = numberedNames("wall", kWallsPerZone);
    content.walls.reserve(kZones * kWallsPerZone);
    for (std::size_t i = 0; i < kZones * kWallsPerZone; ++i) {
        // Each wall takes three draws in the order area, height, label; another order or an extra
        // draw changes the values of the walls that follow.
        const double area = uniform(5.0, 50.0);
        const double height = uniform(2.4, 4.2);
        content.walls.push_back({area, height, "L" + std::to_string(random() % 100000)});
    }
    return content;
}

ObjectPath zonePath(const BuildingContent& content, std::size_t z) {
    ObjectPath path;
    path.append(kZoneType, content.zoneNames[z]);
    return path;
}

ObjectPath wallPath(const BuildingContent& content, std::size_t z, std::size_t w) {
    ObjectPath path = zonePath(content, z);
    path.append(kWallType, content.wallNames[w]);
    return path;
}

// Calls visit(path, values) for every wall, zone by zone.
template <class Visit>
void forEachWall(const BuildingContent& content, Visit visit) {
    for (std::size_t z = 0; z < content.zoneNames.size(); ++z) {
        for (std::size_t w = 0; w < content.wallNames.size(); ++w) {
            visit(wallPath(content, z, w), content.wall(z, w));
        }
    }
}

// What the building's edit changes: kBuildingChangedWalls walls drawn without
// repetition (numbered zone by zone), and one zone.
struct EditTargets {
    std::vector<std::size_t> walls;
    std::size_t zone;
};

EditTargets drawEditTargets(const BuildingContent& content) {
    EditTargets targets;
    targets.walls.resize(content.walls.size());
    std::iota(targets.walls.begin(), targets.walls.end(), std::size_t{0});
    // A generator of its own keeps the choice of walls independent of how many draws the content
    // takes.
    std::mt19937_64 random(kSeed + 1);
    std::shuffle(targets.walls.begin(), targets.walls.end(), random);
    // The front of a shuffled list of distinct numbers has no repeats. The count must not exceed
    // the number of walls, or resize would append zeros and name wall 0 again.
    targets.walls.resize(kBuildingChangedWalls);
    targets.zone = random() % content.zoneNames.size();
    return targets;
}

// Never destroyed, as the content.
const EditTargets& editTargets() {
    static const EditTargets* targets = new EditTargets(drawEditTargets(buildingContent()));
    return *targets;
}

Building makeBuilding() {
    const BuildingContent& content = buildingContent();
    Building result;
    result.model = buildModel(content);
    result.twin = buildModel(content);
    // Runs while building() is still initialising its static, so withBuildingEdit must take what
    // it needs from buildingContent() and editTargets(); a call of building() there would re-enter
    // that initialisation, which is undefined.
    result.changed = withBuildingEdit(result.model, true, kBuildingChangedWalls);
    result.changedWalls = kBuildingChangedWalls;
    result.zones = content.zoneNames.size();
    return result;
}

} // namespace

// Never destroyed: tearing down a million objects at exit would only cost time.
const BuildingContent& buildingContent() {
    static const BuildingContent* content = new BuildingContent(makeContent());
    return *content;
}

ModelTree buildModel(const BuildingContent& content) {
    ModelEditor editor{ModelTree()};
    forEachWall(content, [&editor](const ObjectPath& wall, const BuildingContent::Wall& values) {
        editor.setParameter(wall, kArea, RealParameter(values.area));
        editor.setParameter(wall, kHeight, RealParameter(values.height));
        editor.setParameter(wall, kLabel, StringParameter(values.label));
    });
    return editor.commit();
}

ModelTree buildModelByObject(const BuildingContent& content) {
    ModelEditor editor{ModelTree()};
    forEachWall(content, [&editor](const ObjectPath& wall, const BuildingContent::Wall& values) {
        editor.setParameters(wall, {{kArea, RealParameter(values.area)},
                                    {kHeight, RealParameter(values.height)},
                                    {kLabel, StringParameter(values.label)}});
    });
    return editor.commit();
}

NestedMaps buildNestedMaps(const BuildingContent& content) {
    NestedMaps zones;
    // Walking the indices here, not going through forEachWall, keeps the cost of making
    // ObjectPaths out of the baseline.
    for (std::size_t z = 0; z < content.zoneNames.size(); ++z) {
        auto& walls = zones[content.zoneNames[z]];
        for (std::size_t w = 0; w < content.wallNames.size(); ++w) {
            const BuildingContent::Wall& values = content.wall(z, w);
            auto& parameters = walls[content.wallNames[w]];
            parameters.emplace(kArea, RealParameter(values.area));
            parameters.emplace(kHeight, RealParameter(values.height));
            parameters.emplace(kLabel, StringParameter(values.label));
        }
    }
    return zones;
}

ModelTree withBuildingEdit(const ModelTree& state, bool edited, std::size_t changedWalls) {
    const BuildingContent& content = buildingContent();
    const EditTargets& targets = editTargets();
    // Added to the area in the content, not to the one in state, so repeated edits do not add up:
    // an area of 20 becomes 21 and goes back to exactly 20.
    const double areaChange = edited ? 1.0 : 0.0;
    ModelEditor editor(state);
    const std::size_t wallsPerZone = content.wallNames.size();
    const std::size_t walls = std::min(changedWalls, targets.walls.size());
    for (std::size_t i = 0; i < walls; ++i) {
        const std::size_t wall = targets.walls[i];
        // Undoes the flat numbering: wall 123456 gives z 123 and w 456, which is "wall457" of
        // "zone124", as names count from 1.
        const std::size_t z = wall / wallsPerZone;
        const std::size_t w = wall % wallsPerZone;
        editor.setParameter(wallPath(content, z, w), kArea, RealParameter(content.wall(z, w).area + areaChange));
    }
    // Taking the edit back sets "no" and leaves the parameter in place, so the result still
    // differs from a freshly built model, which has no Inspected.
    editor.setParameter(zonePath(content, targets.zone), "Inspected",
                        StringParameter(std::string(edited ? "yes" : "no")));
    return editor.commit();
}

// Never destroyed, as the content.
const Building& building() {
    static const Building* result = new Building(makeBuilding());
    return *result;
}

} // namespace bench
