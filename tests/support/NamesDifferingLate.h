#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// Object names that defeat an order decided by the first bytes of names:
// they agree in a long prefix and differ only after it, by a byte below 0x80
// or by one of 0x80 and more, or one is the prefix of another.

/// Returns the first size bytes of one long name, the same text for every size.
inline std::string sharedPrefix(std::size_t size) {
    const std::string stem = "Level-north-wing-";
    std::string prefix;
    while (prefix.size() < size) {
        prefix += stem;
    }
    prefix.resize(size);
    return prefix;
}

/// Returns three names that agree in their first shared bytes: the prefix
/// followed by "1", followed by 0x80, and the prefix itself.
inline std::vector<std::string> namesDifferingAfter(std::size_t shared) {
    const std::string prefix = sharedPrefix(shared);
    return {prefix + "1", prefix + "\x80", prefix};
}

/// Returns names for the alphabets of the randomized suites: pairs that
/// agree in their first 7 and in their first 30 bytes and differ in the
/// next, one by a byte below 0x80, the other by one above. None holds "/" or
/// ":", so that each may stand in a path text.
inline std::vector<std::string> lateDifferingNames() {
    return {sharedPrefix(7) + "1", sharedPrefix(7) + "\x80", sharedPrefix(30) + "1", sharedPrefix(30) + "\x80"};
}

/// Returns names, then each of more.
inline std::vector<std::string> joinedNames(std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

} // namespace testing_support
