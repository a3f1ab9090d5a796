#include "callback/detail/ContextRuns.h"

#include "callback/CallInfo.h"
#include "callback/detail/ActiveRun.h"
#include "callback/detail/CurrentCallInfo.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace vadrel::detail {
namespace {

// Beyond this many types a lookup goes through the hash map instead of a scan.
constexpr std::size_t kScannedTypes = 16;

// The most room a ContextRuns keeps for reuse: beyond it (an execution with
// tens of thousands of contexts) the buffers are freed after use.
constexpr std::size_t kKeptPairs = std::size_t{1} << 20;
constexpr std::size_t kKeptRuns = std::size_t{1} << 18;
constexpr std::size_t kKeptNameBytes = std::size_t{1} << 24;

// The local id of a reported type not met yet in this execution.
constexpr std::uint32_t kNoType = ~std::uint32_t{0};

// The fewest runs whose sorting a parallel pass spreads over tasks, and the
// runs that one task ranks and encodes.
constexpr std::size_t kParallelRuns = std::size_t{1} << 14;
constexpr std::size_t kRunsPerTask = 2048;

// The type ranks that take one byte of a key; a higher rank takes five.
constexpr std::uint32_t kOneByteRanks = 0xfe;

// Writes the leading bytes of a run's encoding into its key, big-endian
// within each word, and notes whether the encoding went on past the key.
// The encoding is a byte string that compares as the runs do: per pair its
// type, then its name, each prefix-free and in order, so that where two
// runs first differ their encodings first differ the same way.
class KeyWriter {
public:
    explicit KeyWriter(ContextRunKey& key) : m_key(key) { m_key = {}; }

    bool overflowed() const { return m_overflowed; }

    // Rank r as the byte r + 1, so that the 0 that pads a key past its
    // run's end orders before any further pair; a higher rank as 0xff and
    // its four bytes, big-endian.
    void putType(std::uint32_t rank) {
        if (rank < kOneByteRanks) {
            put(static_cast<unsigned char>(rank + 1));
            return;
        }
        put(0xff);
        for (int shift = 24; shift >= 0; shift -= 8) {
            put(static_cast<unsigned char>(rank >> shift));
        }
    }

    // The name's bytes, each NUL as 00 ff, then 00 00: where a name ends
    // inside another, its 00 00 meets a byte above 00 or the 00 ff of a NUL,
    // so the shorter orders first, and the pairs after a name are reached
    // only when the names are equal.
    void putName(const char* name, std::size_t size) {
        for (std::size_t i = 0; i < size && !m_overflowed; ++i) {
            const auto byte = static_cast<unsigned char>(name[i]);
            put(byte);
            if (byte == 0) {
                put(0xff);
            }
        }
        put(0);
        put(0);
    }

private:
    void put(unsigned char byte) {
        if (m_size == kKeyBytes) {
            m_overflowed = true;
            return;
        }
        m_key[m_size / 8] |= std::uint64_t{byte} << (56 - 8 * (m_size % 8));
        ++m_size;
    }

    static constexpr std::size_t kKeyBytes = 8 * std::tuple_size<ContextRunKey>::value;

    ContextRunKey& m_key;
    std::size_t m_size = 0;
    bool m_overflowed = false;
};

// The path a context names under shape: its object of each type of the
// shape that it holds, from the root down.
ObjectPath pathUnder(const Context& context, const TypePath& shape) {
    ObjectPath path;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const auto found = context.find(shape.type(i));
        if (found != context.end()) {
            path.append(found->first, found->second);
        }
    }
    return path;
}

std::uint32_t narrow(std::size_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("ContextRuns::add: more than 2^32 - 1 types, or bytes of names, in one execution");
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

void ContextRuns::clear() noexcept {
    if (m_pairs.capacity() > kKeptPairs || m_runs.capacity() > kKeptRuns || m_names.capacity() > kKeptNameBytes) {
        const std::size_t delivered = m_delivered;
        ReportedPaths* reported = m_reported;
        *this = ContextRuns();
        m_delivered = delivered;
        m_reported = reported;
        return;
    }
    m_names.clear();
    m_types.clear();
    m_typeIds.clear();
    m_typeAtDepth = {};
    m_slotOfType.clear();
    m_localType.clear();
    m_pairs.clear();
    m_runs.clear();
    m_sorted = false;
}

// The segments of a path as addSegments reads them.
class ContextRuns::PathSegments {
public:
    PathSegments(ContextRuns& runs, const ObjectPath& path) : m_runs(runs), m_segments(path.segments()) {}

    std::size_t size() const { return m_segments.size(); }
    std::uint32_t type(std::size_t depth) const { return m_runs.internType(m_segments[depth].first, depth); }
    std::pair<const char*, std::size_t> name(std::size_t depth) const {
        return {m_segments[depth].second.data(), m_segments[depth].second.size()};
    }

private:
    ContextRuns& m_runs;
    const std::vector<ObjectPath::Segment>& m_segments;
};

// The segments of a report as the pass's reported paths hold them.
class ContextRuns::ReportedSegments {
public:
    ReportedSegments(ContextRuns& runs, const ReportedPaths& reported,
                     std::pair<const ReportedPaths::Segment*, const ReportedPaths::Segment*> segments)
        : m_runs(runs), m_reported(reported), m_first(segments.first),
          m_size(static_cast<std::size_t>(segments.second - segments.first)) {}

    std::size_t size() const { return m_size; }
    std::uint32_t type(std::size_t depth) const { return m_runs.localType(m_first[depth].type, depth); }
    std::pair<const char*, std::size_t> name(std::size_t depth) const {
        return {m_reported.names() + m_first[depth].nameOffset, m_first[depth].nameSize};
    }

private:
    ContextRuns& m_runs;
    const ReportedPaths& m_reported;
    const ReportedPaths::Segment* m_first;
    std::size_t m_size;
};

void ContextRuns::add(const ObjectPath& path, Origin origin) {
    addSegments(PathSegments(*this, path), nullptr, origin);
}

void ContextRuns::addSibling(const ObjectPath& path, const std::string& lastName, Origin origin) {
    addSegments(PathSegments(*this, path), &lastName, origin);
}

void ContextRuns::addReported(std::size_t i, const ObjectPath& path, Origin origin) {
    if (m_reported == nullptr || i == ReportedPaths::kNoReport) {
        add(path, origin);
        return;
    }
    addSegments(ReportedSegments(*this, *m_reported, m_reported->segmentsOf(i, path)), nullptr, origin);
}

void ContextRuns::addReportedSibling(std::size_t i, const ObjectPath& path, const std::string& lastName,
                                     Origin origin) {
    if (m_reported == nullptr || i == ReportedPaths::kNoReport) {
        addSibling(path, lastName, origin);
        return;
    }
    addSegments(ReportedSegments(*this, *m_reported, m_reported->segmentsOf(i, path)), &lastName, origin);
}

// The id here of a type of the reported paths, interned on its first use in
// this execution.
std::uint32_t ContextRuns::localType(std::uint32_t reportedType, std::size_t depth) {
    if (m_localType.size() <= reportedType) {
        m_localType.resize(m_reported->typeCount(), kNoType);
    }
    if (m_localType[reportedType] == kNoType) {
        m_localType[reportedType] = internType(m_reported->typeName(reportedType), depth);
    }
    return m_localType[reportedType];
}

// Costs, per segment, one comparison of its type with the type last seen
// at that depth (a hash lookup only when they differ; for a reported path,
// one lookup by its id) and a copy of the name's bytes; no allocation once
// the buffers have grown.
template <class Segments>
void ContextRuns::addSegments(Segments segments, const std::string* lastName, Origin origin) {
    const std::size_t begin = m_pairs.size();
    for (std::size_t depth = 0; depth < segments.size(); ++depth) {
        const bool last = depth + 1 == segments.size();
        const std::pair<const char*, std::size_t> name =
            last && lastName != nullptr ? std::pair{lastName->data(), lastName->size()} : segments.name(depth);
        if (name.second == 0) {
            continue;
        }
        const std::uint32_t type = segments.type(depth);
        const Pair pair{type, narrow(name.second), narrow(m_names.size())};
        m_names.append(name.first, name.second);
        std::size_t& slot = m_slotOfType[type];
        if (slot >= begin && slot < m_pairs.size() && m_pairs[slot].type == type) {
            m_pairs[slot] = pair;
        } else {
            slot = m_pairs.size();
            m_pairs.push_back(pair);
        }
    }
    m_runs.push_back({begin, m_pairs.size() - begin, {}, false, origin});
}

std::uint32_t ContextRuns::internType(const std::string& type, std::size_t depth) {
    const bool memo = depth < m_typeAtDepth.size();
    if (memo && m_typeAtDepth[depth] < m_types.size() && m_types[m_typeAtDepth[depth]] == type) {
        return m_typeAtDepth[depth];
    }
    std::uint32_t id = narrow(m_types.size());
    if (m_types.size() <= kScannedTypes) {
        id = narrow(static_cast<std::size_t>(std::find(m_types.begin(), m_types.end(), type) - m_types.begin()));
    } else {
        const auto found = m_typeIds.find(type);
        id = found == m_typeIds.end() ? id : found->second;
    }
    if (id == m_types.size()) {
        m_types.push_back(type);
        m_slotOfType.push_back(0);
        indexTypes();
    }
    if (memo) {
        m_typeAtDepth[depth] = id;
    }
    return id;
}

// Keeps the hash map of the types complete once there are more than a scan's worth.
void ContextRuns::indexTypes() {
    if (m_types.size() <= kScannedTypes) {
        return;
    }
    for (std::size_t i = m_typeIds.size(); i < m_types.size(); ++i) {
        m_typeIds.emplace(m_types[i], narrow(i));
    }
}

// Replaces each interned type by its rank in string order, puts each run's
// pairs in that order, and encodes its key.
void ContextRuns::rankTypes(bool inParallel) {
    std::vector<std::uint32_t> order(m_types.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) { return m_types[a] < m_types[b]; });
    std::vector<std::uint32_t> rank(m_types.size());
    std::vector<std::string> ranked;
    ranked.reserve(m_types.size());
    for (std::size_t r = 0; r < order.size(); ++r) {
        rank[order[r]] = narrow(r);
        ranked.push_back(std::move(m_types[order[r]]));
    }
    m_types = std::move(ranked);
    m_typeIds.clear();
    indexTypes();
    m_slotOfType.assign(m_types.size(), 0);
    // Each run owns its pairs, so runs are ranked and encoded apart.
    const auto rankRuns = [this, &rank](std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r) {
            Run& run = m_runs[r];
            const auto pairs = m_pairs.begin() + static_cast<std::ptrdiff_t>(run.begin);
            for (auto pair = pairs; pair != pairs + static_cast<std::ptrdiff_t>(run.size); ++pair) {
                pair->type = rank[pair->type];
            }
            std::sort(pairs, pairs + static_cast<std::ptrdiff_t>(run.size),
                      [](const Pair& a, const Pair& b) { return a.type < b.type; });
            encodeKey(run);
        }
    };
    if (inParallel) {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, m_runs.size(), kRunsPerTask),
            [&rankRuns](const tbb::blocked_range<std::size_t>& range) { rankRuns(range.begin(), range.end()); });
    } else {
        rankRuns(0, m_runs.size());
    }
}

// A run's key is the first bytes of its encoding: keys that differ order
// their runs, and equal keys of runs whose encodings both fitted mean equal
// runs (the byte after a run's encoding is a pair's type, never the 0 that
// pads the other key).
void ContextRuns::encodeKey(Run& run) const {
    KeyWriter key(run.key);
    for (std::size_t i = 0; i < run.size && !key.overflowed(); ++i) {
        const Pair& pair = pairAt(run, i);
        key.putType(pair.type);
        key.putName(m_names.data() + pair.nameOffset, pair.nameSize);
    }
    run.exact = !key.overflowed();
}

// Sorting in parallel pays only for many runs.
void ContextRuns::sortRuns(bool inParallel) {
    const bool parallel = inParallel && m_runs.size() >= kParallelRuns;
    rankTypes(parallel);
    const auto less = [this](const Run& a, const Run& b) { return this->less(a, b); };
    if (parallel) {
        tbb::parallel_sort(m_runs.begin(), m_runs.end(), less);
    } else {
        std::sort(m_runs.begin(), m_runs.end(), less);
    }
    dropRepeats();
    m_sorted = true;
}

void ContextRuns::sort(bool inParallel) {
    if (!m_sorted) {
        sortRuns(inParallel);
    }
}

// Keeps the first of each run of equal contexts, with the kinds of all of
// them and the first shape: the origins sort along with their runs, so the
// first is the one added first among equal ones only by chance, and the
// shape kept is the least index among them.
void ContextRuns::dropRepeats() {
    if (m_runs.empty()) {
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 1; i < m_runs.size(); ++i) {
        Run& last = m_runs[kept];
        if (same(last, m_runs[i])) {
            last.origin.kinds |= m_runs[i].origin.kinds;
            last.origin.shape = std::min(last.origin.shape, m_runs[i].origin.shape);
        } else {
            m_runs[++kept] = m_runs[i];
        }
    }
    m_runs.resize(kept + 1);
}

const ContextRuns::Pair& ContextRuns::pairAt(const Run& run, std::size_t i) const { return m_pairs[run.begin + i]; }

// Pairs compare by type rank, then by name as unsigned bytes (memcmp), a
// name that begins another coming first.
int ContextRuns::compare(const Pair& left, const Pair& right) const {
    if (left.type != right.type) {
        return left.type < right.type ? -1 : 1;
    }
    const std::size_t common = std::min(left.nameSize, right.nameSize);
    const int bytes = std::memcmp(m_names.data() + left.nameOffset, m_names.data() + right.nameOffset, common);
    if (bytes != 0 || left.nameSize == right.nameSize) {
        return bytes;
    }
    return left.nameSize < right.nameSize ? -1 : 1;
}

// The keys decide whenever they differ, or both hold their whole runs.
bool ContextRuns::less(const Run& left, const Run& right) const {
    for (std::size_t i = 0; i < left.key.size(); ++i) {
        if (left.key[i] != right.key[i]) {
            return left.key[i] < right.key[i];
        }
    }
    return !(left.exact && right.exact) && pairsLess(left, right);
}

// The order of std::map<std::string, std::string>: pair by pair, the key
// (its rank) first, then the value as unsigned bytes; a run that equals
// the first pairs of a longer one comes first.
bool ContextRuns::pairsLess(const Run& left, const Run& right) const {
    const std::size_t common = std::min(left.size, right.size);
    for (std::size_t i = 0; i < common; ++i) {
        const int pairs = compare(pairAt(left, i), pairAt(right, i));
        if (pairs != 0) {
            return pairs < 0;
        }
    }
    return left.size < right.size;
}

bool ContextRuns::same(const Run& left, const Run& right) const { return !less(left, right) && !less(right, left); }

// Walks the context and the run side by side, both in key order: a key of
// both keeps its node and takes the new name, a key of the context alone
// goes, a key of the run alone comes. keys holds the ranks of the context's
// keys: a run with the same keys, as contexts in a row mostly have, only
// assigns its names.
void ContextRuns::assign(const Run& run, std::map<std::string, std::string>& context,
                         std::vector<std::uint32_t>& keys) const {
    bool sameKeys = keys.size() == run.size;
    for (std::size_t i = 0; sameKeys && i < run.size; ++i) {
        sameKeys = keys[i] == pairAt(run, i).type;
    }
    auto at = context.begin();
    for (std::size_t i = 0; i < run.size; ++i) {
        const Pair& pair = pairAt(run, i);
        const char* name = m_names.data() + pair.nameOffset;
        if (sameKeys) {
            (at++)->second.assign(name, pair.nameSize);
            continue;
        }
        const std::string& type = m_types[pair.type];
        while (at != context.end() && at->first < type) {
            at = context.erase(at);
        }
        if (at != context.end() && at->first == type) {
            at->second.assign(name, pair.nameSize);
        } else {
            at = context.emplace_hint(at, type, std::string(name, pair.nameSize));
        }
        ++at;
    }
    context.erase(at, context.end());
    if (!sameKeys) {
        keys.clear();
        for (std::size_t i = 0; i < run.size; ++i) {
            keys.push_back(pairAt(run, i).type);
        }
    }
}

void ContextRuns::deliver(const StateCallback& callback, const CallStates* states) {
    if (m_runs.empty()) {
        return;
    }
    sort(false);
    std::map<std::string, std::string> context;
    std::vector<std::uint32_t> keys;
    for (const Run& run : m_runs) {
        assign(run, context, keys);
        ++m_delivered;
        if (states == nullptr) {
            callback.m_function(context, callback.m_userData);
        } else {
            const ObjectPath path = pathUnder(context, (*states->shapes)[run.origin.shape]);
            const CallInfo info(static_cast<CallbackAgent::CallbackSpec>(run.origin.kinds), path, *states->state,
                                states->previous);
            const CurrentCallInfo current(info);
            callback.m_function(context, callback.m_userData);
        }
        // The callback may have destroyed the pool running this delivery:
        // the pass's marker on this thread tells, and nothing more is read.
        if (ActiveRun::stopped()) {
            return;
        }
    }
}

} // namespace vadrel::detail
