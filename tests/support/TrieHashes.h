#pragma once

// Hashes that force the rare shapes of a persistent hash map's trie, the
// names under which a typed test lists them, and maps filled by key list.

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace testing_support {

/// Every key hashes alike: the whole map is one collision node.
struct ZeroHash {
    std::size_t operator()(const std::string&) const { return 0; }
};

/// Five hash values below one root branch: collision nodes of many keys.
struct FewValuesHash {
    std::size_t operator()(const std::string& key) const { return std::hash<std::string>{}(key) % 5; }
};

/// 64 hash values that agree in their low 58 bits: chains of single-child
/// branches down to the bottom levels, where collision nodes hold the keys.
struct SharedLowBitsHash {
    std::size_t operator()(const std::string& key) const { return (std::hash<std::string>{}(key) % 64) << 58; }
};

/// A key's hash is the number it starts with ("0x400:b" hashes to 0x400), so
/// that a test places each key's leaf exactly: the low five bits pick the
/// child of the root, the next five that of the branch below, and so on.
struct LeadingNumberHash {
    std::size_t operator()(const std::string& key) const { return std::stoull(key, nullptr, 0); }
};

/// Names the hashes above in the names of typed tests.
class HashNames {
public:
    template <class H>
    static std::string GetName(int) {
        if (std::is_same<H, ZeroHash>::value) {
            return "ZeroHash";
        }
        if (std::is_same<H, FewValuesHash>::value) {
            return "FewValuesHash";
        }
        if (std::is_same<H, SharedLowBitsHash>::value) {
            return "SharedLowBitsHash";
        }
        if (std::is_same<H, LeadingNumberHash>::value) {
            return "LeadingNumberHash";
        }
        return "StdHash";
    }
};

/// Returns a map that holds each of keys with the value "old", inserted in order.
template <class Map>
Map mapOfOldValues(const std::vector<std::string>& keys) {
    Map map;
    for (const std::string& key : keys) {
        map.insert({key, "old"});
    }
    return map;
}

} // namespace testing_support
