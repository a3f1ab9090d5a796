#pragma once

#include "../../model/ObjectPath.h"
#include "../../model/detail/InternedNames.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vadrel::detail {

/// The paths of one pass's reported objects, each read once: the first
/// agent that gathers a reported object copies its segments here (types
/// interned for the whole pass, names end to end in one buffer), and every
/// later agent of the pass reads them from here instead of from the entry,
/// which lies scattered over the model. Keeps its room from pass to pass.
class ReportedPaths {
public:
    /// The index of no report: an object that a change's queries, not its record, gave.
    static constexpr std::size_t kNoReport = ~std::size_t{0};

    /// One segment: the type's id in typeName, the name in names().
    struct Segment {
        std::uint32_t type;
        std::uint32_t nameSize;
        std::uint32_t nameOffset;
    };

    /// Forgets every path, for a pass over records reports.
    void reset(std::size_t reports);

    /// Forgets every path, keeping the room for up to kept segments.
    void clear(std::size_t kept) noexcept;

    /// Returns the segments of report i, copying them from path on first use.
    std::pair<const Segment*, const Segment*> segmentsOf(std::size_t i, const ObjectPath& path);

    /// Returns the name of the type of id type.
    const std::string& typeName(std::uint32_t type) const { return m_types[type]; }

    /// Returns the number of types interned so far.
    std::size_t typeCount() const { return m_types.size(); }

    /// Returns the bytes of the names.
    const char* names() const { return m_names.data(); }

private:
    static constexpr std::uint32_t kNotRead = ~std::uint32_t{0};

    std::uint32_t internType(const std::string& type, std::size_t depth);

    std::vector<std::uint32_t> m_first; // per report, where its segments start, or kNotRead
    std::vector<std::uint32_t> m_count;
    std::vector<Segment> m_segments;
    std::string m_names;
    InternedNames m_types;
    std::vector<std::uint32_t> m_typeAtDepth;
};

} // namespace vadrel::detail
