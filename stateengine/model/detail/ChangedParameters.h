#pragma once

#include "model/ModelEntry.h"

#include <string>

namespace stateengine::detail {

/// Calls visit with the name of every parameter present in only one of the
/// two entries or whose values differ, in name order. Walks both ordered
/// maps once, side by side.
template <class Visit>
void forEachChangedParameter(const ModelEntry& left, const ModelEntry& right, Visit visit) {
    auto l = left.parameters().begin();
    auto r = right.parameters().begin();
    const auto lEnd = left.parameters().end();
    const auto rEnd = right.parameters().end();
    while (l != lEnd || r != rEnd) {
        if (r == rEnd || (l != lEnd && l->first < r->first)) {
            visit((l++)->first);
        } else if (l == lEnd || r->first < l->first) {
            visit((r++)->first);
        } else {
            if (!(l->second == r->second)) {
                visit(l->first);
            }
            ++l;
            ++r;
        }
    }
}

/// Answers whether the parameter name is present in only one of the two
/// entries or holds differing values: two lookups, no walk.
inline bool parameterChanged(const ModelEntry& left, const ModelEntry& right, const std::string& name) {
    const auto l = left.parameters().find(name);
    const auto r = right.parameters().find(name);
    const bool inLeft = l != left.parameters().end();
    const bool inRight = r != right.parameters().end();
    if (inLeft != inRight) {
        return true;
    }
    return inLeft && !(l->second == r->second);
}

} // namespace stateengine::detail
