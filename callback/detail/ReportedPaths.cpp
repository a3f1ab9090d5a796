#include "callback/detail/ReportedPaths.h"

#include "callback/detail/PassThreads.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vadrel::detail {
namespace {

std::uint32_t narrow(std::size_t value) {
    if (value >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error(
            "ReportedPaths::segmentsOf: more than 2^32 - 2 segments, types or bytes of names in one pass");
    }
    return static_cast<std::uint32_t>(value);
}

// Reports per chunk of encodeAll: enough that a task's work outweighs
// making it, few enough that a pass of a few thousand reports spreads.
constexpr std::size_t kReportsPerChunk = 1024;

} // namespace

void ReportedPaths::Encoding::clear() noexcept {
    segments.clear();
    names.clear();
    types.clear();
    typeAtDepth.clear();
}

// Reports come group by group: a type is first compared with the one last
// met at the same depth.
std::uint32_t ReportedPaths::Encoding::internType(const std::string& type, std::size_t depth) {
    if (depth < typeAtDepth.size() && types[typeAtDepth[depth]] == type) {
        return typeAtDepth[depth];
    }
    const std::uint32_t id = types.intern(type);
    if (depth >= typeAtDepth.size()) {
        typeAtDepth.resize(depth + 1);
    }
    typeAtDepth[depth] = id;
    return id;
}

// A failure part of the way takes the segments of path back out.
void ReportedPaths::Encoding::append(const ObjectPath& path) {
    const std::size_t first = segments.size();
    try {
        for (std::size_t depth = 0; depth < path.size(); ++depth) {
            const auto& [type, name] = path.segments()[depth];
            const Segment segment{internType(type, depth), narrow(name.size()), narrow(names.size())};
            names += name;
            segments.push_back(segment);
        }
    } catch (...) {
        segments.resize(first);
        throw;
    }
}

void ReportedPaths::reset(std::size_t reports) {
    m_first.assign(reports, kNotRead);
    m_count.resize(reports);
    m_encoding.clear();
}

// The chunks' room counts in with the whole's: a chunk holds a part of it.
void ReportedPaths::clear(std::size_t kept) noexcept {
    if (m_first.capacity() > kept || m_encoding.segments.capacity() > kept) {
        *this = ReportedPaths();
        return;
    }
    m_first.clear();
    m_count.clear();
    m_encoding.clear();
    for (Chunk& chunk : m_chunks) {
        chunk.clear();
    }
}

// A failure part of the way leaves the report unread: its segments are
// copied again on the next use.
std::pair<const ReportedPaths::Segment*, const ReportedPaths::Segment*>
ReportedPaths::segmentsOf(std::size_t i, const ObjectPath& path) {
    if (m_first[i] == kNotRead) {
        const std::size_t first = m_encoding.segments.size();
        m_encoding.append(path);
        m_count[i] = narrow(m_encoding.segments.size() - first);
        m_first[i] = narrow(first);
    }
    const Segment* begin = m_encoding.segments.data() + m_first[i];
    return {begin, begin + m_count[i]};
}

// Three steps: the chunks encode their paths at once, each with types of its
// own; the chunks' types are interned in chunk order (so in report order)
// and their places in the whole found; then the chunks copy into place at
// once, renumbering types and moving name offsets.
void ReportedPaths::encodeAll(const TreeDifference::ChangeRecord& record, ThreadsSeen& threads) {
    const std::vector<TreeDifference::Record>& records = record.records();
    const std::size_t count = (records.size() + kReportsPerChunk - 1) / kReportsPerChunk;
    if (m_chunks.size() < count) {
        m_chunks.resize(count);
    }
    // Each chunk sizes its buffers first, so that they grow once.
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t c) {
        threads.note();
        Chunk& chunk = m_chunks[c];
        chunk.first = c * kReportsPerChunk;
        chunk.last = std::min(records.size(), chunk.first + kReportsPerChunk);
        std::size_t segmentCount = 0;
        std::size_t nameBytes = 0;
        for (std::size_t i = chunk.first; i < chunk.last; ++i) {
            const ObjectPath& path = records[i].reported().path();
            segmentCount += path.size();
            for (const auto& segment : path.segments()) {
                nameBytes += segment.second.size();
            }
        }
        chunk.encoding.segments.reserve(segmentCount);
        chunk.encoding.names.reserve(nameBytes);
        chunk.counts.reserve(chunk.last - chunk.first);
        for (std::size_t i = chunk.first; i < chunk.last; ++i) {
            const std::size_t before = chunk.encoding.segments.size();
            chunk.encoding.append(records[i].reported().path());
            chunk.counts.push_back(static_cast<std::uint32_t>(chunk.encoding.segments.size() - before));
        }
    });
    std::size_t segments = 0;
    std::size_t names = 0;
    for (std::size_t c = 0; c < count; ++c) {
        Chunk& chunk = m_chunks[c];
        chunk.typeIds.reserve(chunk.encoding.types.size());
        for (const std::string& type : chunk.encoding.types.names()) {
            chunk.typeIds.push_back(m_encoding.types.intern(type));
        }
        chunk.segmentBase = segments;
        chunk.nameBase = names;
        segments += chunk.encoding.segments.size();
        names += chunk.encoding.names.size();
    }
    narrow(segments);
    narrow(names);
    m_encoding.segments.resize(segments);
    m_encoding.names.resize(names);
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t c) {
        threads.note();
        const Chunk& chunk = m_chunks[c];
        Segment* out = m_encoding.segments.data() + chunk.segmentBase;
        for (const Segment& segment : chunk.encoding.segments) {
            *out++ = {chunk.typeIds[segment.type], segment.nameSize,
                      static_cast<std::uint32_t>(segment.nameOffset + chunk.nameBase)};
        }
        if (!chunk.encoding.names.empty()) {
            std::memcpy(&m_encoding.names[chunk.nameBase], chunk.encoding.names.data(), chunk.encoding.names.size());
        }
        std::size_t next = chunk.segmentBase;
        for (std::size_t i = chunk.first; i < chunk.last; ++i) {
            m_first[i] = static_cast<std::uint32_t>(next);
            m_count[i] = chunk.counts[i - chunk.first];
            next += m_count[i];
        }
    });
}

} // namespace vadrel::detail
