#pragma once

#include "bench/AgentMix.h"
#include "callback/Callback.h"

#include <cstddef>
#include <vector>

namespace bench {

/// The shape of a host's building: storeys of zones of walls of windows, the
/// names numbered within their parent (/Storey:s1/Zone:z1/Wall:w1/Window:win1).
struct HostLayout {
    std::size_t storeys;
    std::size_t zonesPerStorey;
    std::size_t wallsPerZone;
    std::size_t windowsPerWall;

    /// Returns the number of zones.
    std::size_t zones() const { return storeys * zonesPerStorey; }

    /// Returns the number of walls.
    std::size_t walls() const { return zones() * wallsPerZone; }

    /// Returns the number of objects: storeys, zones, walls and windows.
    std::size_t objects() const { return storeys + zones() + walls() + walls() * windowsPerWall; }
};

/// The host's building: 5 storeys × 10 zones × 40 walls × 4 windows (10,055 objects).
constexpr HostLayout kHostBuilding{5, 10, 40, 4};

/// The host's building scaled up: 5 storeys × 20 zones × 100 walls × 4 windows (50,105 objects).
constexpr HostLayout kLargeHostBuilding{5, 20, 100, 4};

/// Returns the path of wall number wall (from 0, storey by storey, zone by zone) of layout.
ObjectPath hostWallPath(const HostLayout& layout, std::size_t wall);

/// Returns every wall of layout (numbered as in hostWallPath) in one shuffled order from a fixed
/// seed: the order in which the edits take walls.
std::vector<std::size_t> hostWallOrder(const HostLayout& layout);

/// Returns state with a new Area on each of walls (numbered as in hostWallPath): its Area in
/// source plus delta.
ModelTree withWallAreas(const ModelTree& state, const ModelTree& source, const HostLayout& layout,
                        const std::vector<std::size_t>& walls, double delta);

/// Builds the building of layout through one ModelEditor from an empty state, object by
/// object, with values drawn from a fixed seed. Its parameters are of seven kinds: storeys
/// Elevation and Height, zones Area and Usage, walls Area, Height, Layers, LoadBearing,
/// Material, Position and Thicknesses, windows Area, Position and Glazing.
ModelTree buildHostBuilding(const HostLayout& layout);

/// A state of the building and its successor after new Areas on some walls.
struct HostEdit {
    ModelTree before;               ///< the building as built (shared by every edit of one layout)
    ModelTree after;                ///< before with a new Area, one more, on each wall of walls
    std::vector<std::size_t> walls; ///< the walls whose Area the edit changes, numbered as in hostWallPath
    std::size_t changedWalls;       ///< the number of walls
    std::size_t changedZones;       ///< the zones holding at least one of them
};

/// Returns the edit of changedWalls walls of the building of layout (the first changedWalls
/// of hostWallOrder, so that a larger edit holds every smaller one). The building
/// and each edit are made on first use and kept until the program ends.
const HostEdit& hostEdit(const HostLayout& layout, std::size_t changedWalls);

/// Counts the walls of current whose entry is missing from previous or differs from it there:
/// the rescan a host without a change report writes, walking storeys, zones and walls through
/// the tree and looking every wall up in the other state.
std::size_t rescanChangedWalls(const ModelTree& previous, const ModelTree& current);

/// Adds the six agents a host of the building registers, made with makeCallbackAgent, not
/// pending, agent i counting into counter i of calls (which needs six): changed walls; added
/// or removed windows; changed zones; the walls' changed Area; every wall of a zone with a
/// changed wall ("_all_"); the walls' changed Material. Returns the calls each is to get in a
/// pass over edit.
std::vector<std::size_t> addHostAgents(CallbackPool& pool, AgentCalls& calls, const HostLayout& layout,
                                       const HostEdit& edit);

} // namespace bench
