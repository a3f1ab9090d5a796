#pragma once

#include "callback/Callback.h"

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace bench {

/// The content of the building: zones of walls, each wall with an Area, a Height and a Label.
struct BuildingContent {
    /// The values of one wall.
    struct Wall {
        double area;
        double height;
        std::string label;
    };

    std::vector<std::string> zoneNames; ///< "zone1", "zone2", ...
    std::vector<std::string> wallNames; ///< the names of the walls of every zone: "wall1", "wall2", ...
    std::vector<Wall> walls;            ///< zone by zone, in the order of wallNames within each

    /// Returns the number of objects: the zones and their walls.
    std::size_t objectCount() const { return zoneNames.size() + walls.size(); }

    /// Returns the values of wall w of zone z.
    const Wall& wall(std::size_t z, std::size_t w) const { return walls[z * wallNames.size() + w]; }
};

/// The same content held without the model: zone name to wall name to the wall's parameters.
using NestedMaps =
    std::unordered_map<std::string, std::unordered_map<std::string, std::map<std::string, ParameterValue>>>;

/// Returns the content of 1,000 zones of 1,000 walls (1,001,000 objects), made from a fixed
/// seed on first use and kept until the program ends.
const BuildingContent& buildingContent();

/// Builds content into a model through one ModelEditor, path by path and parameter by parameter,
/// as a host would.
ModelTree buildModel(const BuildingContent& content);

/// Builds content as buildModel does, with the three parameters of a wall set in one step.
ModelTree buildModelByObject(const BuildingContent& content);

/// Builds content into nested maps: the plain baseline of buildModel.
NestedMaps buildNestedMaps(const BuildingContent& content);

/// The building's model, a second model of the same content that shares nothing with it, and
/// the successor of the first after one edit of many walls.
struct Building {
    ModelTree model;          ///< buildModel of buildingContent()
    ModelTree twin;           ///< the same, built again through a second editor
    ModelTree changed;        ///< model with a new Area on changedWalls walls and one zone's new parameter
    std::size_t changedWalls; ///< the walls whose Area the edit changes (kBuildingChangedWalls)
    std::size_t zones;        ///< the zones of the building
};

/// The walls whose Area the building's edit changes.
constexpr std::size_t kBuildingChangedWalls = 100000;

/// Returns the building, made on first use (it takes seconds) and kept until the program ends.
const Building& building();

/// Returns state with the edit of changedWalls walls (at most kBuildingChangedWalls) made
/// (edited) or taken back: the Area of the first changedWalls walls the building's edit draws
/// set to their value in the content plus one (edited) or to it, the same zone's Inspected to
/// "yes" (edited) or "no". A larger edit holds the walls of a smaller one. Alternating the two,
/// every edit changes what the edit of changedWalls walls changes.
ModelTree withBuildingEdit(const ModelTree& state, bool edited, std::size_t changedWalls);

} // namespace bench
