#pragma once

#include "../../model/ObjectPath.h"
#include "../../model/TreeDifference.h"
#include "../../model/detail/InternedNames.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vadrel::detail {

class ThreadsSeen;

/// The paths of one pass's reported objects, each read once: the first
/// agent that gathers a reported object copies its segments here (types
/// interned for the whole pass, names end to end in one buffer), and every
/// later agent of the pass reads them from here instead of from the entry,
/// which lies scattered over the model. A parallel pass copies every path
/// up front instead (encodeAll), after which the agents read them from
/// several threads at once. Keeps its room from pass to pass.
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
    /// Only reads once encodeAll has copied them, so then any number of
    /// threads may call it at once.
    std::pair<const Segment*, const Segment*> segmentsOf(std::size_t i, const ObjectPath& path);

    /// Copies the path of every report of record, in chunks spread over the
    /// tasks of the calling thread's arena, each of which notes its thread in
    /// threads. Types get the ids that copying in report order gives them.
    /// Requires: reset(record.size()) and no report copied since.
    void encodeAll(const TreeDifference::ChangeRecord& record, ThreadsSeen& threads);

    /// Returns the name of the type of id type.
    const std::string& typeName(std::uint32_t type) const { return m_encoding.types[type]; }

    /// Returns the number of types interned so far.
    std::size_t typeCount() const { return m_encoding.types.size(); }

    /// Returns the bytes of the names.
    const char* names() const { return m_encoding.names.data(); }

private:
    static constexpr std::uint32_t kNotRead = ~std::uint32_t{0};

    // Segments, names and interned types of paths copied one after another:
    // the whole pass's, or one chunk's of encodeAll.
    struct Encoding {
        std::vector<Segment> segments;
        std::string names;
        InternedNames types;
        std::vector<std::uint32_t> typeAtDepth;

        void append(const ObjectPath& path);
        void clear() noexcept;
        std::uint32_t internType(const std::string& type, std::size_t depth);
    };
    // One chunk of encodeAll: the paths of reports [first, last) encoded on
    // their own, then moved into the pass's encoding at segmentBase and
    // nameBase with their types renumbered by typeIds.
    struct Chunk {
        std::size_t first = 0;
        std::size_t last = 0;
        Encoding encoding;
        std::vector<std::uint32_t> counts;
        std::vector<std::uint32_t> typeIds;
        std::size_t segmentBase = 0;
        std::size_t nameBase = 0;

        void clear() noexcept {
            encoding.clear();
            counts.clear();
            typeIds.clear();
        }
    };

    std::vector<std::uint32_t> m_first; // per report, where its segments start, or kNotRead
    std::vector<std::uint32_t> m_count;
    Encoding m_encoding;
    std::vector<Chunk> m_chunks; // encodeAll's, kept with their room
};

} // namespace vadrel::detail
