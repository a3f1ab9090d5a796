#pragma once

#include <vector>

namespace vadrel::detail {

/// Returns one To made from each element of sources, in order.
template <class To, class From>
std::vector<To> convertAll(const std::vector<From>& sources) {
    std::vector<To> converted;
    converted.reserve(sources.size());
    for (const From& source : sources) {
        converted.emplace_back(source);
    }
    return converted;
}

} // namespace vadrel::detail
