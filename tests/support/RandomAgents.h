#pragma once

#include "callback/Callback.h"
#include "support/PassOracle.h"
#include "support/RandomValues.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Random watched path texts and agent descriptions for the randomized pool
// tests. Every draw is a statement of its own, so that every compiler makes
// the same cases.

/// What watched path texts draw from, and how often they take the odd forms.
struct WatchChoices {
    std::vector<std::string> types;
    std::vector<std::string> names; // the object name of every segment
    std::vector<std::string> parameterNames;
    std::size_t mostDepth = 3;         // object paths have 1 to mostDepth segments
    std::size_t mostOwnerDepth = 2;    // the objects of parameter paths 1 to mostOwnerDepth
    double noSegments = 0.0;           // an object path without segments
    double parameterBelowRoot = 0.0;   // a parameter path without object segments
    std::string unknownType;           // a type no model holds, drawn as often as
    double unknownTypes = 0.0;         // ... this
    double lastAllNames = 0.0;         // "_all_" as the last name
    double nearMisses = 0.0;           // "_ALL_" or "_all" as the last name
    double innerEmptySegments = 0.0;   // "//" after a segment
    double leadingSlash = 1.0;         // the text starts with "/"
    double colonBeforeEmptyName = 0.0; // "Type:" rather than "Type"
};

/// Returns the text of one segment; a segment of the empty type always gets
/// a name, so that it never reads as an empty segment.
inline std::string randomSegmentText(Rng& rng, const WatchChoices& choices, const std::string& type,
                                     const std::string& name) {
    if (!name.empty()) {
        return type + ":" + name;
    }
    if (type.empty()) {
        return ":x";
    }
    return chance(rng, choices.colonBeforeEmptyName) ? type + ":" : type;
}

inline std::string randomWatchedType(Rng& rng, const WatchChoices& choices) {
    if (chance(rng, choices.unknownTypes)) {
        return choices.unknownType;
    }
    return pick(rng, choices.types);
}

/// Returns the last name of an object path text: "_all_" and its near misses often.
inline std::string randomLastName(Rng& rng, const WatchChoices& choices) {
    const std::string& name = pick(rng, choices.names);
    const double roll = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    if (roll < choices.lastAllNames) {
        return "_all_";
    }
    if (roll < choices.lastAllNames + choices.nearMisses) {
        return roll < choices.lastAllNames + choices.nearMisses / 2 ? "_ALL_" : "_all";
    }
    return name;
}

/// Returns depth segments of a watched path as text, without a leading "/".
inline std::string randomSegmentsText(Rng& rng, const WatchChoices& choices, std::size_t depth, bool lastIsObject) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        const std::string type = randomWatchedType(rng, choices);
        const bool last = i + 1 == depth;
        const std::string name = last && lastIsObject ? randomLastName(rng, choices) : pick(rng, choices.names);
        text += (i == 0 ? "" : "/") + randomSegmentText(rng, choices, type, name);
        if (!last && chance(rng, choices.innerEmptySegments)) {
            text += "/"; // an empty segment: empty type, empty name
        }
    }
    return text;
}

/// Returns an object path text.
inline std::string randomObjectText(Rng& rng, const WatchChoices& choices) {
    const std::size_t depth = chance(rng, choices.noSegments) ? 0 : 1 + below(rng, choices.mostDepth);
    const std::string lead = chance(rng, choices.leadingSlash) ? "/" : "";
    return lead + randomSegmentsText(rng, choices, depth, true);
}

/// Returns a parameter path text: the object's segments, then the name.
inline std::string randomParameterText(Rng& rng, const WatchChoices& choices) {
    const std::size_t depth = chance(rng, choices.parameterBelowRoot) ? 0 : 1 + below(rng, choices.mostOwnerDepth);
    const std::string lead = chance(rng, choices.leadingSlash) ? "/" : "";
    const std::string owner = randomSegmentsText(rng, choices, depth, false);
    const std::string& name = pick(rng, choices.parameterNames);
    return lead + owner + (owner.empty() ? "" : "/") + name;
}

/// What random agents draw from, and how often they take each form.
struct AgentChoices {
    WatchChoices watch;
    std::size_t mostObjects = 2;
    std::size_t mostParameters = 2;
    bool someWatch = false; // an agent without object paths gets at least one parameter path
    double oddSpecs = 0.0;  // bits beyond the three kinds
    double scanAll = 0.3;
    double pending = 0.5;
    double withExpressions = 1.0; // affected expression parameters, up to mostExpressions
    std::size_t mostExpressions = 2;
    std::function<PlainParameter(Rng&)> expression; // one affected expression parameter
};

/// Returns up to most affected expression parameters.
inline std::vector<PlainParameter> randomExpressions(Rng& rng, const AgentChoices& choices, std::size_t most) {
    std::vector<PlainParameter> parameters;
    const std::size_t count = below(rng, most + 1);
    for (std::size_t i = 0; i < count; ++i) {
        parameters.push_back(choices.expression(rng));
    }
    return parameters;
}

/// Returns a random agent description under tag.
inline AgentDescription randomAgentDescription(Rng& rng, const AgentChoices& choices, const std::string& tag) {
    AgentDescription agent;
    agent.tag = tag;
    const std::size_t objects = below(rng, choices.mostObjects + 1);
    for (std::size_t i = 0; i < objects; ++i) {
        agent.objectTexts.push_back(randomObjectText(rng, choices.watch));
    }
    const bool needsParameter = choices.someWatch && objects == 0;
    const std::size_t parameters =
        needsParameter ? 1 + below(rng, choices.mostParameters) : below(rng, choices.mostParameters + 1);
    for (std::size_t i = 0; i < parameters; ++i) {
        agent.parameterTexts.push_back(randomParameterText(rng, choices.watch));
    }
    const bool odd = chance(rng, choices.oddSpecs);
    agent.spec = static_cast<std::uint32_t>(odd ? 8 + below(rng, 8) : below(rng, 8));
    agent.scanAll = chance(rng, choices.scanAll);
    if (chance(rng, choices.withExpressions)) {
        agent.affected = randomExpressions(rng, choices, choices.mostExpressions);
    }
    agent.pending = chance(rng, choices.pending);
    return agent;
}

} // namespace testing_support
