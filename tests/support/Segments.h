#pragma once

#include "callback/Callback.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Object paths as plain (type, name) segments, from the root down, for the
// tests that build, walk or describe positions without the library's parser.
using Segments = std::vector<ObjectPath::Segment>;

/// Returns the object path of segments, built segment by segment.
inline ObjectPath pathOf(const Segments& segments) {
    ObjectPath path;
    for (const auto& [type, name] : segments) {
        path.append(type, name);
    }
    return path;
}

/// Returns the text form of segments: "/Type:name" per segment, "/Type" for an empty name.
inline std::string textOf(const Segments& segments) {
    std::string text;
    for (const auto& [type, name] : segments) {
        text += "/" + type + (name.empty() ? "" : ":" + name);
    }
    return text;
}

/// Returns the text form of segments for a failure message, "<root>" for none.
inline std::string describe(const Segments& segments) {
    const std::string text = textOf(segments);
    return text.empty() ? "<root>" : text;
}

/// Returns the context of segments: each type mapped to its deepest non-empty name.
inline Context contextOf(const Segments& segments) {
    Context context;
    for (const auto& [type, name] : segments) {
        if (!name.empty()) {
            context[type] = name;
        }
    }
    return context;
}

/// Returns path extended by one segment.
inline Segments child(Segments path, const std::string& type, const std::string& name) {
    path.emplace_back(type, name);
    return path;
}

} // namespace testing_support
