#include "bench/ModelShapes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

namespace bench {
namespace {

using Group = otree::NameToObject<ModelEntry>;
using Index = otree::TypeToName<ModelEntry>;

constexpr std::uint64_t kSeed = 20240611;

// One level of a generated tree: the types of its groups and the objects per group.
struct Level {
    std::vector<std::string> types;
    std::size_t groupSize;
};

// The object types of a building from the top level down. A balanced shape of
// depth d uses the last d levels, each with its first few types.
const std::vector<std::vector<std::string>> kBuildingTypes = {{"Building", "Garage", "Pavilion"},
                                                              {"Floor", "Roof", "Basement"},
                                                              {"Room", "Corridor", "Shaft"},
                                                              {"Wall", "Window", "Door"}};

struct BalancedLayout {
    std::size_t nominalSize;
    std::size_t depth;
    std::size_t typesPerLevel;
    std::size_t groupSize;
};

// Every object below depth d has typesPerLevel * groupSize children, so the
// depth grows with the logarithm of the size: 2 levels at 10^3, 4 at 10^6.
const std::vector<BalancedLayout> kBalancedLayouts = {
    {1000, 2, 3, 10},    // 30 + 900 = 930 objects
    {10000, 3, 2, 10},   // 20 + 400 + 8,000 = 8,420
    {100000, 4, 2, 9},   // 18 + 324 + 5,832 + 104,976 = 111,150
    {1000000, 4, 3, 10}, // 30 + 900 + 27,000 + 810,000 = 837,930
};

std::vector<Level> balancedLevels(std::size_t nominalSize) {
    for (const BalancedLayout& layout : kBalancedLayouts) {
        if (layout.nominalSize != nominalSize) {
            continue;
        }
        std::vector<Level> levels;
        for (std::size_t depth = kBuildingTypes.size() - layout.depth; depth < kBuildingTypes.size(); ++depth) {
            const auto& types = kBuildingTypes[depth];
            levels.push_back(
                {{types.begin(), types.begin() + static_cast<std::ptrdiff_t>(layout.typesPerLevel)}, layout.groupSize});
        }
        return levels;
    }
    throw std::invalid_argument("balancedShape: no layout for " + std::to_string(nominalSize) + " objects");
}

std::vector<Level> wideLevels(std::size_t groupSize) { return {{{"Floor"}, 1}, {{"Room"}, groupSize}}; }

// "Corridor", 7 -> "corridor7": short enough for the strings' inline storage.
std::string objectName(const std::string& type, std::size_t index) {
    std::string name = type;
    name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name + std::to_string(index);
}

// Builds the tree level by level straight into the indexes, as ModelEditor
// would leave it (entries carry their full paths, leaves have no children
// index yet), then makes the successor with one ModelEditor edit.
class ShapeGenerator {
public:
    explicit ShapeGenerator(std::vector<Level> levels) : m_levels(std::move(levels)), m_random(kSeed) {}

    Shape generate(std::string family, std::size_t nominalSize) {
        Shape shape;
        shape.family = std::move(family);
        shape.nominalSize = nominalSize;
        fillLevel(shape.before, ObjectPath(), 0);
        shape.objectCount = m_objects;
        chooseEdit(shape);
        collectTypeExamples(shape);
        return shape;
    }

private:
    void fillLevel(ModelTree& tree, const ObjectPath& parent, std::size_t depth) {
        if (depth == m_levels.size()) {
            return;
        }
        const Level& level = m_levels[depth];
        // Filled through insert, which hands out no reference into an index
        // or group: an edit's copy of one shares every node, as it does for
        // the indexes and groups of an edited state.
        auto index = std::make_shared<Index>();
        for (const std::string& type : level.types) {
            auto group = std::make_shared<Group>();
            for (std::size_t i = 1; i <= level.groupSize; ++i) {
                ObjectPath path = parent;
                path.append(type, objectName(type, i));
                otree::ObjectNode<ModelEntry> node;
                fillLevel(node.subtree, path, depth + 1);
                // The entry's copy of the path holds no spare capacity, as an editor's entry.
                node.entry = std::make_shared<ModelEntry>(path, parameters());
                group->insert({path.lastName(), std::move(node)});
                ++m_objects;
            }
            index->insert({type, group});
        }
        tree.childrenHandle() = index;
    }

    ModelEntry::Parameters parameters() {
        ModelEntry::Parameters values;
        values.emplace("Area", RealParameter(uniform(5.0, 500.0)));
        values.emplace("Height", RealParameter(uniform(2.4, 4.2)));
        values.emplace("Label", StringParameter("L" + std::to_string(m_random() % 100000)));
        return values;
    }

    double uniform(double low, double high) {
        return low + (high - low) * static_cast<double>(m_random() >> 11) * 0x1p-53;
    }

    std::size_t pick(std::size_t count) { return static_cast<std::size_t>(m_random() % count); }

    // A random object of the deepest level gets a new value of its Area.
    void chooseEdit(Shape& shape) {
        for (const Level& level : m_levels) {
            const std::string& type = level.types[pick(level.types.size())];
            shape.editedObject.append(type, objectName(type, 1 + pick(level.groupSize)));
        }
        shape.editedParameter = "Area";
        const ModelEntry* entry = findEntry(shape.before, shape.editedObject);
        const auto& area = boost::get<RealParameter>(entry->parameters().at(shape.editedParameter));
        shape.editedValue = RealParameter(boost::get<double>(area) + 1.0);
        shape.editedSiblings = m_levels.back().groupSize;
        ModelEditor editor(shape.before);
        editor.setParameter(shape.editedObject, shape.editedParameter, shape.editedValue);
        shape.after = editor.commit();
    }

    // The first object of each type, reached through the first type of every level above.
    void collectTypeExamples(Shape& shape) const {
        shape.typeExamples.push_back(shape.editedObject);
        ObjectPath above;
        for (const Level& level : m_levels) {
            for (const std::string& type : level.types) {
                ObjectPath example = above;
                example.append(type, objectName(type, 1));
                if (type != shape.editedObject.lastType()) {
                    shape.typeExamples.push_back(example);
                }
            }
            above.append(level.types.front(), objectName(level.types.front(), 1));
        }
    }

    std::vector<Level> m_levels;
    std::mt19937_64 m_random;
    std::size_t m_objects = 0;
};

// Never destroyed: tearing down a million objects at exit would only cost time.
const Shape& cachedShape(const std::string& family, std::size_t size, std::vector<Level> (*layout)(std::size_t)) {
    static auto* shapes = new std::map<std::pair<std::string, std::size_t>, std::unique_ptr<Shape>>();
    auto& slot = (*shapes)[{family, size}];
    if (!slot) {
        slot = std::make_unique<Shape>(ShapeGenerator(layout(size)).generate(family, size));
    }
    return *slot;
}

} // namespace

const Shape& balancedShape(std::size_t nominalSize) { return cachedShape("balanced", nominalSize, &balancedLevels); }

const Shape& wideShape(std::size_t groupSize) { return cachedShape("wide", groupSize, &wideLevels); }

ModelTree withEditedValue(const Shape& shape, const ModelTree& state, bool edited) {
    ModelEditor editor(state);
    editor.setParameter(shape.editedObject, shape.editedParameter,
                        edited ? shape.editedValue
                               : findEntry(shape.before, shape.editedObject)->parameters().at(shape.editedParameter));
    return editor.commit();
}

const std::vector<std::size_t>& balancedSizes() {
    static const std::vector<std::size_t> sizes = {1000, 10000, 100000, 1000000};
    return sizes;
}

const std::vector<std::size_t>& wideSizes() {
    static const std::vector<std::size_t> sizes = {100, 1000, 10000, 100000, 1000000};
    return sizes;
}

} // namespace bench
