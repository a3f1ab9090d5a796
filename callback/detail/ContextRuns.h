#pragma once

#include "../../model/ModelTree.h"
#include "../../model/ObjectPath.h"
#include "../StateCallback.h"
#include "../TypePath.h"
#include "ReportedPaths.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace vadrel::detail {

/// The leading bytes of a context's encoding, as words that compare in its order.
using ContextRunKey = std::array<std::uint64_t, 4>;

/// The contexts of one execution, gathered flat: each context is a run of
/// (type, name) pairs in one shared array, its names copied end to end into
/// one buffer, its types interned. Nothing refers to the paths it was made
/// from, so they may change or die before the delivery. Sorting orders the
/// runs as std::set<Context> orders its maps (lexicographically over the
/// (key, value) pairs) and drops repeats; delivery assigns each run into
/// one reused Context.
class ContextRuns {
public:
    /// What brought a context about, for the host's call information: the
    /// kinds of change (CallbackSpec bits; none for an expression context)
    /// and the index of the watch shape the context is named under.
    struct Origin {
        std::uint32_t kinds;
        std::uint32_t shape;
    };

    /// Adds the context of path: each type name on it mapped to its object
    /// name; segments without an object name are skipped, and a deeper
    /// segment overrides a higher one of the same type.
    void add(const ObjectPath& path, Origin origin = {});

    /// Adds the context of path with the object name of its last segment
    /// replaced by lastName; path has at least one segment.
    void addSibling(const ObjectPath& path, const std::string& lastName, Origin origin = {});

    /// Adds the context of report i of a pass, whose path is path: as add
    /// does, reading the segments from the pass's reported paths once
    /// readReportedFrom gave them, else from path.
    void addReported(std::size_t i, const ObjectPath& path, Origin origin = {});

    /// Adds the context of report i of a pass with the object name of its
    /// last segment replaced by lastName, as addSibling does.
    void addReportedSibling(std::size_t i, const ObjectPath& path, const std::string& lastName, Origin origin = {});

    /// Makes addReported and addReportedSibling read the paths of reports
    /// from reported (nullptr: from the paths themselves).
    void readReportedFrom(ReportedPaths* reported) noexcept { m_reported = reported; }

    /// What a delivery tells the host besides the context: the states and
    /// the watch shapes that the origins' shape indexes name.
    struct CallStates {
        const ModelTree* state;
        const ModelTree* previous;
        const std::vector<TypePath>* shapes;
    };

    /// Sorts the contexts and drops repeats ahead of deliver; with inParallel,
    /// many of them are sorted by the tasks of the calling thread's arena.
    /// Requires: nothing is added after it until clear.
    void sort(bool inParallel);

    /// Calls callback once per distinct context, in ascending context order.
    /// With states, each call also has its vadrel::CallInfo (the kinds of all
    /// the origins of its context, the path its context names under the
    /// shape of the first of them). A throwing call ends the delivery.
    void deliver(const StateCallback& callback, const CallStates* states = nullptr);

    /// Returns the number of calls that the deliveries so far have made (a
    /// throwing call included); clear keeps it.
    std::size_t delivered() const noexcept { return m_delivered; }

    /// Drops every context. Keeps the room the buffers have grown to, unless
    /// that is more than is worth keeping for the next execution: 2^18
    /// contexts, 2^20 pairs, 16 MiB of names.
    void clear() noexcept;

private:
    struct Pair {
        std::uint32_t type; // the interned type, its rank in type order once sorted
        std::uint32_t nameSize;
        std::uint32_t nameOffset; // where the name's bytes start in m_names
    };
    // A context: pairs [begin, begin + size). Once sorted, its key holds the
    // first bytes of an encoding of its pairs that compares as they do, so
    // that keys that differ order runs as their pairs would; exact tells
    // that the key holds the whole encoding, so that equal keys of two exact
    // runs also mean equal runs.
    struct Run {
        std::size_t begin;
        std::size_t size;
        ContextRunKey key;
        bool exact;
        Origin origin;
    };

    class PathSegments;
    class ReportedSegments;

    template <class Segments>
    void addSegments(Segments segments, const std::string* lastName, Origin origin);
    void dropRepeats();
    std::uint32_t internType(const std::string& type, std::size_t depth);
    std::uint32_t localType(std::uint32_t reportedType, std::size_t depth);
    void indexTypes();
    void rankTypes(bool inParallel);
    void encodeKey(Run& run) const;
    void sortRuns(bool inParallel);
    const Pair& pairAt(const Run& run, std::size_t i) const;
    bool less(const Run& left, const Run& right) const;
    bool pairsLess(const Run& left, const Run& right) const;
    bool same(const Run& left, const Run& right) const;
    int compare(const Pair& left, const Pair& right) const;
    void assign(const Run& run, std::map<std::string, std::string>& context, std::vector<std::uint32_t>& keys) const;

    std::string m_names;
    std::vector<std::string> m_types;
    std::unordered_map<std::string, std::uint32_t> m_typeIds; // filled once there are many types
    std::array<std::uint32_t, 8> m_typeAtDepth{};
    std::vector<std::size_t> m_slotOfType; // per type, where the run being added holds it

    ReportedPaths* m_reported = nullptr;
    std::vector<std::uint32_t> m_localType; // per type of m_reported, its id here, or kNoType

    std::vector<Pair> m_pairs;
    std::vector<Run> m_runs;
    bool m_sorted = false;
    std::size_t m_delivered = 0;
};

} // namespace vadrel::detail
