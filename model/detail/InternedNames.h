#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vadrel::detail {

/// Distinct names, each with the id of its place in the order they were
/// added: found by a scan while there are few, by a hash index beyond, which
/// is built once the names are more than a scan is worth.
class InternedNames {
public:
    /// The id of no name.
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    /// Returns the names in the order of their ids.
    const std::vector<std::string>& names() const { return m_names; }

    /// Returns the name of id.
    const std::string& operator[](std::uint32_t id) const { return m_names[id]; }

    /// Returns the number of names.
    std::size_t size() const { return m_names.size(); }

    /// Returns the id of name, or kNone.
    std::uint32_t find(const std::string& name) const {
        if (m_names.size() <= kScanned) {
            const auto found = std::find(m_names.begin(), m_names.end(), name);
            return found == m_names.end() ? kNone : static_cast<std::uint32_t>(found - m_names.begin());
        }
        const auto found = m_index.find(name);
        return found == m_index.end() ? kNone : found->second;
    }

    /// Returns the id of name, adding it first when absent. A failure leaves
    /// the names and their index as they were.
    std::uint32_t intern(const std::string& name) {
        const std::uint32_t found = find(name);
        if (found != kNone) {
            return found;
        }
        if (m_names.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
            throw std::length_error("InternedNames::intern: more than 2^32 - 2 distinct names");
        }
        const auto id = static_cast<std::uint32_t>(m_names.size());
        std::string copy = name;
        m_names.reserve(m_names.size() + 1);
        if (m_names.size() >= kScanned) {
            indexAll();
            m_index.emplace(name, id);
        }
        m_names.push_back(std::move(copy));
        return id;
    }

    /// Forgets every name, keeping the room of the list.
    void clear() noexcept {
        m_names.clear();
        m_index.clear();
    }

private:
    static constexpr std::size_t kScanned = 16;

    // Builds the index of every name so far, aside, so that a failure leaves it as it was.
    void indexAll() {
        if (m_index.size() == m_names.size()) {
            return;
        }
        std::unordered_map<std::string, std::uint32_t> built;
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            built.emplace(m_names[i], static_cast<std::uint32_t>(i));
        }
        m_index.swap(built);
    }

    std::vector<std::string> m_names;
    std::unordered_map<std::string, std::uint32_t> m_index;
};

} // namespace vadrel::detail
