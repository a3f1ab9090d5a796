#pragma once

#include "callback/Callback.h"

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

/// One generated model state and its successor after one parameter edit.
struct Shape {
    std::string family;                   ///< "balanced" or "wide"
    std::size_t nominalSize;              ///< the size the shape is named after (10^3..10^6, or g)
    std::size_t objectCount;              ///< the objects the state really holds
    ModelTree before;                     ///< the generated state
    ModelTree after;                      ///< before with the edit, made by ModelEditor and commit
    ObjectPath editedObject;              ///< the object whose parameter the edit changes
    std::string editedParameter;          ///< the parameter it changes
    ParameterValue editedValue;           ///< the value it sets (differs from the old one)
    std::size_t editedSiblings;           ///< objects of the edited object's type under its parent, itself included
    std::vector<ObjectPath> typeExamples; ///< one object per object type of the model, the edited type first
};

/// Returns the balanced building model of about nominalSize objects (1000, 10000, 100000 or
/// 1000000): several levels, a few types per level, about ten objects per group. Built from
/// a fixed seed on first use and kept until the program ends.
const Shape& balancedShape(std::size_t nominalSize);

/// Returns the wide model: one parent holding groupSize objects of one type. Built on first
/// use from a fixed seed and kept until the program ends.
const Shape& wideShape(std::size_t groupSize);

/// Returns state with the shape's edited parameter set to its value after the edit (edited) or
/// before it: alternating the two, every edit from state changes what the shape's edit changes.
ModelTree withEditedValue(const Shape& shape, const ModelTree& state, bool edited);

/// Returns the sizes of the balanced models, smallest first.
const std::vector<std::size_t>& balancedSizes();

/// Returns the group sizes of the wide models, smallest first.
const std::vector<std::size_t>& wideSizes();

} // namespace bench
