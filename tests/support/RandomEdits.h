#pragma once

#include "callback/Callback.h"
#include "support/RandomValues.h"
#include "support/Segments.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Random edit histories for the randomized tests: each state made from the
// one before by a few random edits in one ModelEditor, so that successive
// states share every part the edits did not touch. Every draw is a
// statement of its own, so that every compiler makes the same cases.

/// What random edits draw from: the parameter names, and a path for an edit
/// that need not meet an object of the state.
struct EditChoices {
    std::vector<std::string> parameterNames;
    std::function<Segments(Rng&)> otherObject;
};

/// Returns depth segments, each a type of types and a name of names. A segment
/// drawn with an empty type and an empty name gets nameForEmptyType instead; a
/// non-empty one keeps every segment from reading "/", which the text form
/// drops at the end of a path.
inline Segments randomSegments(Rng& rng, std::size_t depth, const std::vector<std::string>& types,
                               const std::vector<std::string>& names, const std::string& nameForEmptyType = "") {
    Segments segments;
    for (std::size_t level = 0; level < depth; ++level) {
        const std::string& type = pick(rng, types);
        const std::string& name = pick(rng, names);
        segments.emplace_back(type, type.empty() && name.empty() ? nameForEmptyType : name);
    }
    return segments;
}

/// Returns up to most parameters with names of names and random values.
inline ModelEntry::Parameters randomEntryParameters(Rng& rng, const std::vector<std::string>& names, std::size_t most) {
    ModelEntry::Parameters parameters;
    const std::size_t count = below(rng, most + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = pick(rng, names);
        parameters[name] = randomValue(rng);
    }
    return parameters;
}

namespace edits {

inline void collectObjects(const ModelTree& tree, Segments& at,
                           std::vector<std::pair<Segments, const ModelEntry*>>& out) {
    for (const auto& typeAndGroup : tree.children()) {
        for (const auto& nameAndNode : vadrel::read(typeAndGroup.second)) {
            at.emplace_back(typeAndGroup.first, nameAndNode.first);
            out.emplace_back(at, &vadrel::read(nameAndNode.second.entry));
            collectObjects(nameAndNode.second.subtree, at, out);
            at.pop_back();
        }
    }
}

} // namespace edits

/// Returns every object of tree with its entry, in path order (the same whatever the hash order).
inline std::vector<std::pair<Segments, const ModelEntry*>> objectsOf(const ModelTree& tree) {
    std::vector<std::pair<Segments, const ModelEntry*>> objects;
    Segments at;
    edits::collectObjects(tree, at, objects);
    std::sort(objects.begin(), objects.end());
    return objects;
}

/// Returns value again, with the sign of a zero real flipped: equal either way.
inline ParameterValue sameValueFlippingZero(const ParameterValue& value) {
    const auto* real = boost::get<RealParameter>(&value);
    const auto* number = real == nullptr ? nullptr : boost::get<double>(real);
    if (number != nullptr && *number == 0.0) {
        return RealParameter(-*number);
    }
    return value;
}

/// Sets a parameter of entry again to an equal value: a new entry object that
/// equals the old one unless the value holds a NaN. Without parameters, adds
/// the object again.
inline void setSameValue(Rng& rng, ModelEditor& editor, const ObjectPath& object, const ModelEntry* entry) {
    if (entry == nullptr || entry->parameters().empty()) {
        editor.addObject(object);
        return;
    }
    auto parameter = entry->parameters().begin();
    std::advance(parameter, static_cast<std::ptrdiff_t>(below(rng, entry->parameters().size())));
    editor.setParameter(object, parameter->first, sameValueFlippingZero(parameter->second));
}

/// Makes one random edit of object, whose entry in the base state is entry
/// (nullptr when the base state does not hold it).
inline void editObject(Rng& rng, ModelEditor& editor, const EditChoices& choices, const ObjectPath& object,
                       const ModelEntry* entry) {
    const std::size_t kind = below(rng, 12);
    if (kind < 4) {
        const std::string& name = pick(rng, choices.parameterNames);
        editor.setParameter(object, name, randomValue(rng));
        return;
    }
    switch (kind) {
    case 4:
        editor.removeParameter(object, pick(rng, choices.parameterNames));
        break;
    case 5:
        editor.addObject(object);
        break;
    case 6:
        editor.addObject(pathOf(choices.otherObject(rng)));
        break;
    case 7:
        editor.removeObject(object);
        break;
    case 8:
        editor.removeObject(object).addObject(object);
        break;
    case 9:
    case 10:
        setSameValue(rng, editor, object, entry);
        break;
    default: {
        const std::string& changed = pick(rng, choices.parameterNames);
        const std::string& removed = pick(rng, choices.parameterNames);
        editor.setParameter(object, changed, RealParameter(1.0)).removeParameter(object, removed);
        break;
    }
    }
}

/// Makes one random edit. An object of base is picked often, so that edits meet.
inline void randomEdit(Rng& rng, ModelEditor& editor, const ModelTree& base, const EditChoices& choices) {
    const auto objects = objectsOf(base);
    const bool existing = !objects.empty() && chance(rng, 0.7);
    const ObjectPath object = pathOf(existing ? pick(rng, objects).first : choices.otherObject(rng));
    editObject(rng, editor, choices, object, findEntry(base, object));
}

/// Returns the state that edits calls of edit make from base in one editor,
/// which copies each index and group it touches once.
template <class Edit>
ModelTree editedState(const ModelTree& base, std::size_t edits, const Edit& edit) {
    ModelEditor editor(base);
    for (std::size_t i = 0; i < edits; ++i) {
        edit(editor);
    }
    return editor.commit();
}

/// Returns the next state: one to four random edits of base.
inline ModelTree nextState(Rng& rng, const ModelTree& base, const EditChoices& choices) {
    const std::size_t edits = 1 + below(rng, 4);
    return editedState(base, edits, [&](ModelEditor& editor) { randomEdit(rng, editor, base, choices); });
}

/// Returns a state in which a large share of base changed at once: about
/// half of its objects touched (a parameter set or removed, the object
/// removed), and half as many objects again added.
inline ModelTree largeEdit(Rng& rng, const ModelTree& base, const EditChoices& choices) {
    const auto existing = objectsOf(base);
    ModelEditor editor(base);
    for (const auto& object : existing) {
        const ObjectPath path = pathOf(object.first);
        const std::size_t action = below(rng, 10);
        const std::string& name = pick(rng, choices.parameterNames);
        if (action < 4) {
            editor.setParameter(path, name, randomValue(rng));
        } else if (action == 4) {
            editor.removeParameter(path, name);
        } else if (action == 5) {
            editor.removeObject(path);
        }
    }
    const std::size_t additions = existing.size() / 2 + 4;
    for (std::size_t i = 0; i < additions; ++i) {
        editor.addObject(pathOf(choices.otherObject(rng)));
    }
    return editor.commit();
}

/// Returns the state after steps random next states from the empty tree.
inline ModelTree randomState(Rng& rng, std::size_t steps, const EditChoices& choices) {
    ModelTree state;
    for (std::size_t i = 0; i < steps; ++i) {
        state = nextState(rng, state, choices);
    }
    return state;
}

} // namespace testing_support
