#include "callback/detail/ReportedPaths.h"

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

} // namespace

void ReportedPaths::reset(std::size_t reports) {
    m_first.assign(reports, kNotRead);
    m_count.resize(reports);
    m_segments.clear();
    m_names.clear();
    m_types.clear();
    m_typeAtDepth.clear();
}

void ReportedPaths::clear(std::size_t kept) noexcept {
    if (m_first.capacity() > kept || m_segments.capacity() > kept) {
        *this = ReportedPaths();
        return;
    }
    m_first.clear();
    m_count.clear();
    m_segments.clear();
    m_names.clear();
    m_types.clear();
    m_typeAtDepth.clear();
}

// Reports come group by group: a type is first compared with the one last
// met at the same depth.
std::uint32_t ReportedPaths::internType(const std::string& type, std::size_t depth) {
    if (depth < m_typeAtDepth.size() && m_types[m_typeAtDepth[depth]] == type) {
        return m_typeAtDepth[depth];
    }
    const std::uint32_t id = m_types.intern(type);
    if (depth >= m_typeAtDepth.size()) {
        m_typeAtDepth.resize(depth + 1);
    }
    m_typeAtDepth[depth] = id;
    return id;
}

// A failure part of the way leaves the report unread: its segments are
// copied again on the next use.
std::pair<const ReportedPaths::Segment*, const ReportedPaths::Segment*>
ReportedPaths::segmentsOf(std::size_t i, const ObjectPath& path) {
    if (m_first[i] == kNotRead) {
        const std::size_t first = m_segments.size();
        try {
            for (std::size_t depth = 0; depth < path.size(); ++depth) {
                const auto& [type, name] = path.segments()[depth];
                const Segment segment{internType(type, depth), narrow(name.size()), narrow(m_names.size())};
                m_names += name;
                m_segments.push_back(segment);
            }
        } catch (...) {
            m_segments.resize(first);
            throw;
        }
        m_count[i] = narrow(m_segments.size() - first);
        m_first[i] = narrow(first);
    }
    const Segment* begin = m_segments.data() + m_first[i];
    return {begin, begin + m_count[i]};
}

} // namespace vadrel::detail
