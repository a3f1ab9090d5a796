#pragma once

#include "callback/Callback.h"
#include "support/CallRecorder.h"
#include "support/PlainComparison.h"
#include "support/Segments.h"
#include "support/TreeLookup.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// What a pool must call, worked out from a plain walk of two states and the
// agents' descriptions, for the randomized tests and the fuzzer that check
// passes and targeted runs call for call. Nothing here asks the library to
// compare, parse or select: paths are parsed from their texts here, and the
// change is a full walk of both states.
//
// The rules, as a host sees them:
// - an object watch selects every reported object of its last segment's type
//   under the kinds its bits name (added, changed, removed); a last name
//   "_all_" adds every same-type sibling of such an object, under its parent
//   in the newer state;
// - a parameter watch (with the Changed bit) selects the object of every
//   changed parameter whose owner has the watch's owner type and whose name
//   is the watch's name; with scanAll also every one of the same whole type
//   path; parameters of added or removed objects are not changed parameters;
// - a pending agent also gets the contexts of its affected expression
//   parameters in every pass with any change; a pass with no change calls
//   nothing;
// - each agent is called once per distinct context, in std::set<Context>
//   order; a context maps each type on a path to its deepest non-empty name.

/// Returns text with each byte outside printable ASCII as \xNN, for a failure message.
inline std::string printable(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += c;
            continue;
        }
        shown += "\\x";
        shown += digits[byte >> 4];
        shown += digits[byte & 0xf];
    }
    return shown;
}

/// The type names of path, in order.
inline std::vector<std::string> typesOf(const Segments& path) {
    std::vector<std::string> types;
    for (const auto& segment : path) {
        types.push_back(segment.first);
    }
    return types;
}

/// Describes the paths given to a targeted run, for a failure message.
inline std::string describeTargetedRun(const std::vector<std::string>& objectTexts,
                                       const std::vector<std::string>& parameterTexts) {
    std::string given = "object paths:";
    for (const std::string& text : objectTexts) {
        given += " \"" + text + "\"";
    }
    given += "\nparameter paths:";
    for (const std::string& text : parameterTexts) {
        given += " \"" + text + "\"";
    }
    return given + "\n";
}

/// The type of the last segment, the empty text for none.
inline std::string lastTypeOf(const Segments& path) { return path.empty() ? std::string() : path.back().first; }

/// The segments of an object path text: "/" separates segments (one leading
/// "/" is skipped, a "/" at the end ends the text), the first ":" of a
/// segment separates its type from its name.
inline Segments segmentsOfText(const std::string& text) {
    Segments segments;
    std::size_t start = (!text.empty() && text[0] == '/') ? 1 : 0;
    while (start < text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string segment = text.substr(start, end - start);
        const std::size_t colon = segment.find(':');
        if (colon == std::string::npos) {
            segments.emplace_back(segment, "");
        } else {
            segments.emplace_back(segment.substr(0, colon), segment.substr(colon + 1));
        }
        start = end + 1;
    }
    return segments;
}

/// A parameter: the object that holds it and its name.
struct PlainParameter {
    Segments object;
    std::string name;

    /// The types of the object, then the name.
    std::vector<std::string> typePath() const {
        std::vector<std::string> types = typesOf(object);
        types.push_back(name);
        return types;
    }
};

inline std::string describe(const PlainParameter& parameter) {
    return describe(parameter.object) + " . " + parameter.name;
}

/// Reads a parameter path text: the segments of an object path text, the last
/// of them the name, which must be a non-empty type without ":". Answers
/// false for a text without a parameter name.
inline bool parameterOfText(const std::string& text, PlainParameter& parameter) {
    const Segments segments = segmentsOfText(text);
    if (segments.empty() || segments.back().first.empty() || !segments.back().second.empty()) {
        return false;
    }
    const std::size_t end = text.back() == '/' ? text.size() - 1 : text.size();
    const std::size_t slash = end == 0 ? std::string::npos : text.rfind('/', end - 1);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (text.find(':', start) < end) {
        return false;
    }
    parameter.object.assign(segments.begin(), segments.end() - 1);
    parameter.name = segments.back().first;
    return true;
}

/// The parameter of a text that must have a name.
inline PlainParameter parameterOfText(const std::string& text) {
    PlainParameter parameter;
    parameterOfText(text, parameter);
    return parameter;
}

/// Returns the text of a parameter: "/" then each object segment and the name.
inline std::string textOf(const PlainParameter& parameter) { return textOf(parameter.object) + "/" + parameter.name; }

/// Returns the library's paths of parameters.
inline std::vector<ParameterPath> parameterPathsOf(const std::vector<PlainParameter>& parameters) {
    std::vector<ParameterPath> paths;
    for (const PlainParameter& parameter : parameters) {
        paths.emplace_back(pathOf(parameter.object), parameter.name);
    }
    return paths;
}

/// An agent as the oracle sees it: what it is built from, and its pending
/// flag and affected expression parameters as they stand.
struct AgentDescription {
    std::string tag;
    std::vector<std::string> objectTexts;
    std::vector<std::string> parameterTexts;
    std::uint32_t spec = 0;
    bool scanAll = false;
    bool pending = true;
    std::vector<PlainParameter> affected;

    /// Makes the agent of this description, calling callback, with its pending flag and expression parameters.
    std::shared_ptr<CallbackAgent> make(StateCallback callback) const {
        auto agent = std::make_shared<CallbackAgent>(callback, objectTexts, parameterTexts,
                                                     static_cast<CallbackAgent::CallbackSpec>(spec), scanAll);
        agent->replaceAffectedExprParams(parameterPathsOf(affected));
        if (!pending) {
            agent->unsetPending();
        }
        return agent;
    }

    /// The description for a failure message.
    std::string text() const {
        std::ostringstream out;
        out << "  " << tag << ": spec " << spec << (scanAll ? ", scan" : "") << (pending ? ", pending" : "")
            << "\n    objects:";
        for (const std::string& objectText : objectTexts) {
            out << " \"" << objectText << "\"";
        }
        out << "\n    parameters:";
        for (const std::string& parameterText : parameterTexts) {
            out << " \"" << parameterText << "\"";
        }
        out << "\n    affected:";
        for (const PlainParameter& parameter : affected) {
            out << " " << describe(parameter);
        }
        out << "\n";
        return out.str();
    }
};

/// What changed between an older and a newer state: objects by their place.
struct PlainChange {
    std::vector<Segments> added;
    std::vector<Segments> changed;
    std::vector<Segments> removed;
    std::vector<PlainParameter> changedParameters;

    bool empty() const { return added.empty() && changed.empty() && removed.empty(); }

    /// The objects of one kind bit.
    const std::vector<Segments>& ofKind(std::uint32_t bit) const {
        return bit == CallbackAgent::FirstKind ? added : bit == CallbackAgent::Changed ? changed : removed;
    }

    /// The change for a failure message.
    std::string text() const {
        std::ostringstream out;
        for (const Segments& path : added) {
            out << "  added " << printable(describe(path)) << "\n";
        }
        for (const Segments& path : changed) {
            out << "  changed " << printable(describe(path)) << "\n";
        }
        for (const Segments& path : removed) {
            out << "  removed " << printable(describe(path)) << "\n";
        }
        for (const PlainParameter& parameter : changedParameters) {
            out << "  changed parameter " << printable(describe(parameter)) << "\n";
        }
        return out.str();
    }
};

namespace oracle {

inline const std::uint32_t kinds[] = {CallbackAgent::FirstKind, CallbackAgent::Changed, CallbackAgent::ThirdKind};

inline void everyObject(const ModelTree& tree, Segments& at, std::vector<Segments>& out) {
    for (const auto& [type, group] : tree.children()) {
        for (const auto& [name, node] : vadrel::read(group)) {
            at.emplace_back(type, name);
            out.push_back(at);
            everyObject(node.subtree, at, out);
            at.pop_back();
        }
    }
}

inline std::set<std::string> typesIn(const ModelTree& older, const ModelTree& newer) {
    std::set<std::string> types;
    for (const ModelTree* tree : {&older, &newer}) {
        for (const auto& typeAndGroup : tree->children()) {
            types.insert(typeAndGroup.first);
        }
    }
    return types;
}

template <class Handle>
std::set<std::string> namesIn(const Handle* older, const Handle* newer) {
    std::set<std::string> names;
    for (const Handle* handle : {older, newer}) {
        if (handle != nullptr) {
            for (const auto& nameAndNode : vadrel::read(*handle)) {
                names.insert(nameAndNode.first);
            }
        }
    }
    return names;
}

inline void collectChange(const ModelTree& older, const ModelTree& newer, Segments& at, PlainChange& change);

// One object of either state. An entry object that both hold is no change
// (a NaN in it included).
inline void compareObject(const otree::ObjectNode<ModelEntry>* older, const otree::ObjectNode<ModelEntry>* newer,
                          Segments& at, PlainChange& change) {
    if (newer == nullptr) {
        change.removed.push_back(at);
        everyObject(older->subtree, at, change.removed);
        return;
    }
    if (older == nullptr) {
        change.added.push_back(at);
        everyObject(newer->subtree, at, change.added);
        return;
    }
    const ModelEntry& before = vadrel::read(older->entry);
    const ModelEntry& after = vadrel::read(newer->entry);
    const std::vector<std::string> changed =
        &before == &after ? std::vector<std::string>() : changedNames(before, after);
    if (!changed.empty()) {
        change.changed.push_back(at);
    }
    for (const std::string& parameter : changed) {
        change.changedParameters.push_back({at, parameter});
    }
    collectChange(older->subtree, newer->subtree, at, change);
}

// Walks both states in full, over the union of their types and names.
inline void collectChange(const ModelTree& older, const ModelTree& newer, Segments& at, PlainChange& change) {
    for (const std::string& type : typesIn(older, newer)) {
        const auto* olderGroup = lookUp(&older.children(), type);
        const auto* newerGroup = lookUp(&newer.children(), type);
        for (const std::string& name : namesIn(olderGroup, newerGroup)) {
            at.emplace_back(type, name);
            compareObject(olderGroup == nullptr ? nullptr : lookUp(&vadrel::read(*olderGroup), name),
                          newerGroup == nullptr ? nullptr : lookUp(&vadrel::read(*newerGroup), name), at, change);
            at.pop_back();
        }
    }
}

} // namespace oracle

/// Returns the change from older to newer, from a full walk of both.
inline PlainChange plainChangeBetween(const ModelTree& older, const ModelTree& newer) {
    PlainChange change;
    Segments at;
    oracle::collectChange(older, newer, at, change);
    return change;
}

/// Returns the names of the children of type below parent in state (none when parent is missing).
inline std::vector<std::string> childNames(const ModelTree& state, const Segments& parent, const std::string& type) {
    const auto* node = parent.empty() ? nullptr : lookUpNode(state, parent);
    if (!parent.empty() && node == nullptr) {
        return {};
    }
    const ModelTree& level = node == nullptr ? state : node->subtree;
    std::vector<std::string> names;
    if (const auto* group = lookUp(&level.children(), type)) {
        for (const auto& nameAndNode : vadrel::read(*group)) {
            names.push_back(nameAndNode.first);
        }
    }
    return names;
}

/// Counts of what the expectations went through, so that a weak generator shows.
struct OracleCounts {
    std::size_t siblingPaths = 0;    // "_all_" siblings other than the reported object
    std::size_t parameterOwners = 0; // objects selected by a watched parameter
    std::size_t scanMatches = 0;     // ... and by the scan of whole type paths
    std::size_t expressionContexts = 0;
};

namespace oracle {

inline void addWatchedObjects(const AgentDescription& agent, const PlainChange& change, const ModelTree& newer,
                              std::set<Segments>& relevant, OracleCounts& counts) {
    for (const std::string& text : agent.objectTexts) {
        const Segments watched = segmentsOfText(text);
        const std::string type = lastTypeOf(watched);
        const bool allNames = !watched.empty() && watched.back().second == "_all_";
        for (const std::uint32_t kind : kinds) {
            if ((agent.spec & kind) == 0) {
                continue;
            }
            for (const Segments& path : change.ofKind(kind)) {
                if (lastTypeOf(path) != type) {
                    continue;
                }
                relevant.insert(path);
                if (!allNames) {
                    continue;
                }
                for (const std::string& name : childNames(newer, Segments(path.begin(), path.end() - 1), type)) {
                    Segments sibling = path;
                    sibling.back().second = name;
                    counts.siblingPaths += name != path.back().second ? 1U : 0U;
                    relevant.insert(sibling);
                }
            }
        }
    }
}

inline void addChangedParameterOwners(const AgentDescription& agent, const PlainChange& change,
                                      std::set<Segments>& relevant, OracleCounts& counts) {
    if ((agent.spec & CallbackAgent::Changed) == 0) {
        return;
    }
    for (const std::string& text : agent.parameterTexts) {
        const PlainParameter watched = parameterOfText(text);
        for (const PlainParameter& changed : change.changedParameters) {
            if (lastTypeOf(changed.object) == lastTypeOf(watched.object) && changed.name == watched.name) {
                relevant.insert(changed.object);
                ++counts.parameterOwners;
            }
            if (agent.scanAll && changed.typePath() == watched.typePath()) {
                relevant.insert(changed.object);
                ++counts.scanMatches;
            }
        }
    }
}

} // namespace oracle

/// Returns the contexts of one execution of agent over change, newer being
/// the newer of the two states, in the order of their calls.
inline std::set<Context> expectedContexts(const AgentDescription& agent, const PlainChange& change,
                                          const ModelTree& newer, OracleCounts* counts = nullptr) {
    OracleCounts ignored;
    OracleCounts& seen = counts == nullptr ? ignored : *counts;
    std::set<Context> contexts;
    if (agent.pending) {
        for (const PlainParameter& parameter : agent.affected) {
            contexts.insert(contextOf(parameter.object));
            ++seen.expressionContexts;
        }
    }
    std::set<Segments> relevant;
    oracle::addWatchedObjects(agent, change, newer, relevant, seen);
    oracle::addChangedParameterOwners(agent, change, relevant, seen);
    for (const Segments& path : relevant) {
        contexts.insert(contextOf(path));
    }
    return contexts;
}

/// Returns every call of a pass from older to newer: the agents of order
/// (indexes into agents) in turn, each with its contexts; none without a change.
inline std::vector<Call> expectedPassCalls(const std::vector<AgentDescription>& agents,
                                           const std::vector<std::size_t>& order, const PlainChange& change,
                                           const ModelTree& newer, OracleCounts* counts = nullptr) {
    std::vector<Call> calls;
    if (change.empty()) {
        return calls;
    }
    for (const std::size_t agent : order) {
        for (const Context& context : expectedContexts(agents[agent], change, newer, counts)) {
            calls.push_back({agents[agent].tag, context});
        }
    }
    return calls;
}

/// The same, working out the change from older to newer first.
inline std::vector<Call> expectedPassCalls(const std::vector<AgentDescription>& agents,
                                           const std::vector<std::size_t>& order, const ModelTree& older,
                                           const ModelTree& newer, OracleCounts* counts = nullptr) {
    return expectedPassCalls(agents, order, plainChangeBetween(older, newer), newer, counts);
}

namespace oracle {

// The object type paths of an agent: those of its object paths, then the
// objects of its parameter paths.
inline bool watchesObjectsOfShape(const AgentDescription& agent, const std::vector<std::string>& shape) {
    for (const std::string& text : agent.objectTexts) {
        if (typesOf(segmentsOfText(text)) == shape) {
            return true;
        }
    }
    for (const std::string& text : agent.parameterTexts) {
        if (typesOf(parameterOfText(text).object) == shape) {
            return true;
        }
    }
    return false;
}

inline bool watchesParametersOfShape(const AgentDescription& agent, const std::vector<std::string>& shape) {
    for (const std::string& text : agent.parameterTexts) {
        if (parameterOfText(text).typePath() == shape) {
            return true;
        }
    }
    return false;
}

} // namespace oracle

/// Returns every call of a targeted invocation with valid texts: per object
/// path, then per parameter path, the agents that names leads to, in
/// ascending name order, whose type paths hold the path's shape, each with
/// the path's (or the parameter's object's) context.
inline std::vector<Call> expectedTargetedCalls(const std::vector<AgentDescription>& agents,
                                               const std::map<std::string, std::size_t>& names,
                                               const std::vector<std::string>& objectTexts,
                                               const std::vector<std::string>& parameterTexts) {
    std::vector<Call> calls;
    for (const std::string& text : objectTexts) {
        const Segments object = segmentsOfText(text);
        for (const auto& [name, agent] : names) {
            if (oracle::watchesObjectsOfShape(agents[agent], typesOf(object))) {
                calls.push_back({agents[agent].tag, contextOf(object)});
            }
        }
    }
    for (const std::string& text : parameterTexts) {
        const PlainParameter parameter = parameterOfText(text);
        for (const auto& [name, agent] : names) {
            if (oracle::watchesParametersOfShape(agents[agent], parameter.typePath())) {
                calls.push_back({agents[agent].tag, contextOf(parameter.object)});
            }
        }
    }
    return calls;
}

/// A pool's registry as the oracle keeps it: the agent each name leads to
/// and the invocation order, agents by their index.
struct PlainRegistry {
    std::map<std::string, std::size_t> names;
    std::vector<std::size_t> order;

    /// Holds agent under name and appends it to the order; a reused name leaves the old agent in the order.
    void add(const std::string& name, std::size_t agent) {
        names[name] = agent;
        order.push_back(agent);
    }

    /// Drops name, and every place of its agent unless another name leads to it; false for an unknown name.
    bool remove(const std::string& name) {
        const auto found = names.find(name);
        if (found == names.end()) {
            return false;
        }
        const std::size_t agent = found->second;
        names.erase(found);
        for (const auto& entry : names) {
            if (entry.second == agent) {
                return true;
            }
        }
        std::vector<std::size_t> kept;
        for (const std::size_t placed : order) {
            if (placed != agent) {
                kept.push_back(placed);
            }
        }
        order = kept;
        return true;
    }

    /// The registry for a failure message.
    std::string text(const std::vector<AgentDescription>& agents) const {
        std::string text = "invocation order:";
        for (const std::size_t agent : order) {
            text += " " + agents[agent].tag;
        }
        text += "\nnames:";
        for (const auto& [name, agent] : names) {
            text += " " + name + "=" + agents[agent].tag;
        }
        return text + "\n";
    }
};

/// Returns the calls one a line, "tag {Type: name, ...}", each byte outside printable ASCII as \xNN.
inline std::string describeCalls(const std::vector<Call>& calls) {
    std::string text;
    for (const Call& call : calls) {
        text += "  " + call.tag + " " + printable(vadrel::contextText(call.context)) + "\n";
    }
    return text;
}

} // namespace testing_support
