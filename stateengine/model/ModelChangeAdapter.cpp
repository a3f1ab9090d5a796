#include "model/ModelChangeAdapter.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

std::size_t kindIndex(TreeDifference::Kind kind) { return static_cast<std::size_t>(kind); }

// The reported entries lie scattered over the compared trees, and reading
// each one's path waits on two cache misses (the entry, then its segments).
// While the records are read in order, the loops ask ahead for the entry a
// few records on and for the segments of one that the earlier request
// brought in. (The prefetches stay in the loops: a function that only
// prefetches looks free of effects to the optimizer, which drops its calls.)
constexpr std::size_t kEntriesAhead = 16;
constexpr std::size_t kSegmentsAhead = 8;

// The records, or pointers to some of them.
template <class Record>
const Record& recordOf(const Record& record) {
    return record;
}

template <class Record>
const Record& recordOf(const Record* record) {
    return *record;
}

template <class Records>
const void* entryAhead(const Records& records, std::size_t i) {
    return i + kEntriesAhead < records.size() ? &recordOf(records[i + kEntriesAhead]).reported() : nullptr;
}

template <class Records>
const void* segmentsAhead(const Records& records, std::size_t i) {
    return i + kSegmentsAhead < records.size()
               ? recordOf(records[i + kSegmentsAhead]).reported().path().segments().data()
               : nullptr;
}

} // namespace

ModelChangeAdapter::ModelChangeAdapter(const TreeDifference& difference)
    : m_records(difference.m_records), m_changedNames(difference.m_changedNames),
      m_changedNameIds(difference.m_changedNameIds), m_heldTrees(difference.m_heldTrees),
      m_heldEntries(difference.m_heldEntries) {}

ModelChangeAdapter::ModelChangeAdapter(const ModelChangeAdapter& other)
    : IModelChange(other), m_records(other.m_records), m_changedNames(other.m_changedNames),
      m_changedNameIds(other.m_changedNameIds), m_heldTrees(other.m_heldTrees), m_heldEntries(other.m_heldEntries) {}

ModelChangeAdapter::ModelChangeAdapter(ModelChangeAdapter&& other) noexcept
    : IModelChange(std::move(other)), m_records(std::exchange(other.m_records, {})),
      m_changedNames(std::exchange(other.m_changedNames, {})),
      m_changedNameIds(std::exchange(other.m_changedNameIds, {})), m_heldTrees(std::exchange(other.m_heldTrees, {})),
      m_heldEntries(std::exchange(other.m_heldEntries, {})) {
    other.dropAnswers();
}

ModelChangeAdapter::~ModelChangeAdapter() = default;

// The answers built so far point into the records, which are gone: the next
// query builds them anew, over no record.
void ModelChangeAdapter::dropAnswers() noexcept {
    m_types.clear();
    m_indexed.reset();
    m_changedParameters.clear();
    m_changedParametersBuilt.reset();
}

bool ModelChangeAdapter::empty() const { return m_records.empty(); }

// Groups the records by type, hashing a type name only where it differs
// from the previous record's (siblings of one type come one after another).
// Built once; a failure leaves it to the next query to build again.
const std::unordered_map<std::string, ModelChangeAdapter::TypeAnswers>& ModelChangeAdapter::types() const {
    m_indexed(m_indexMutex, [this] {
        m_types.clear();
        const std::string* lastType = nullptr;
        TypeAnswers* answers = nullptr;
        for (std::size_t i = 0; i < m_records.size(); ++i) {
            __builtin_prefetch(entryAhead(m_records, i));
            __builtin_prefetch(segmentsAhead(m_records, i));
            const Record& record = m_records[i];
            const std::string& type = record.reported().path().lastType();
            if (lastType == nullptr || *lastType != type) {
                const auto placed = m_types.try_emplace(type);
                lastType = &placed.first->first;
                answers = &placed.first->second;
            }
            answers->records.push_back(&record);
            ++answers->counts[kindIndex(record.kind)];
        }
    });
    return m_types;
}

const ModelChangeAdapter::TypeAnswers* ModelChangeAdapter::answersOf(const std::string& type) const {
    const auto& index = types();
    const auto found = index.find(type);
    return found == index.end() ? nullptr : &found->second;
}

std::uint32_t ModelChangeAdapter::nameId(const std::string& name) const {
    const auto id = std::find(m_changedNames.begin(), m_changedNames.end(), name);
    return id == m_changedNames.end() ? kNoName : static_cast<std::uint32_t>(id - m_changedNames.begin());
}

// Answers whether the record is a difference whose changed names hold nameId.
bool ModelChangeAdapter::changedNamesOf(const Record& record, std::uint32_t nameId) const {
    const auto first = m_changedNameIds.begin() + static_cast<std::ptrdiff_t>(record.firstChanged);
    const auto last = first + static_cast<std::ptrdiff_t>(record.changedCount);
    return std::find(first, last, nameId) != last;
}

bool ModelChangeAdapter::emptyFor(const std::set<std::string>& queried) const {
    const auto& index = types();
    for (const std::string& type : queried) {
        if (index.count(type) != 0) {
            return false;
        }
    }
    return true;
}

// Copies, on the first query of this type and kind, the path of every such
// report into the set: one path copy and one hash per object.
const std::unordered_set<ObjectPath>& ModelChangeAdapter::objectsOf(const std::string& type, Kind kind) const {
    types();
    const auto found = m_types.find(type);
    if (found == m_types.end()) {
        return m_noObjects;
    }
    TypeAnswers& answers = found->second;
    const std::size_t k = kindIndex(kind);
    answers.built[k](m_answersMutex, [&answers, k, kind] {
        std::unordered_set<ObjectPath> objects;
        objects.reserve(answers.counts[k]);
        const std::vector<const Record*>& records = answers.records;
        for (std::size_t i = 0; i < records.size(); ++i) {
            __builtin_prefetch(entryAhead(records, i));
            __builtin_prefetch(segmentsAhead(records, i));
            if (records[i]->kind == kind) {
                ObjectPath path = records[i]->reported().path();
                objects.insert(std::move(path));
            }
        }
        answers.objects[k] = std::move(objects);
    });
    return answers.objects[k];
}

const std::unordered_set<ObjectPath>& ModelChangeAdapter::firstKindObjects(const std::string& type) const {
    return objectsOf(type, Kind::RightOnly);
}

const std::unordered_set<ObjectPath>& ModelChangeAdapter::changedObjects(const std::string& type) const {
    return objectsOf(type, Kind::Difference);
}

const std::unordered_set<ObjectPath>& ModelChangeAdapter::thirdKindObjects(const std::string& type) const {
    return objectsOf(type, Kind::LeftOnly);
}

const std::vector<ParameterPath>& ModelChangeAdapter::changedParameters() const {
    m_changedParametersBuilt(m_answersMutex, [this] {
        std::vector<ParameterPath> parameters;
        parameters.reserve(m_changedNameIds.size());
        for (const Record& record : m_records) {
            for (std::size_t k = 0; k < record.changedCount; ++k) {
                parameters.emplace_back(record.right->path(),
                                        m_changedNames[m_changedNameIds[record.firstChanged + k]]);
            }
        }
        m_changedParameters = std::move(parameters);
    });
    return m_changedParameters;
}

// Built on the first query of this type and name, from the names each
// difference recorded: no parameter map is read again. The answers by name
// grow with the names asked for, under one lock.
const std::vector<ParameterPath>& ModelChangeAdapter::changedParameters(const std::string& type,
                                                                        const std::string& name) const {
    types();
    const auto found = m_types.find(type);
    if (found == m_types.end()) {
        return m_noParameters;
    }
    TypeAnswers& answers = found->second;
    const std::lock_guard<std::mutex> lock(m_answersMutex);
    const auto built = answers.parametersByName.find(name);
    if (built != answers.parametersByName.end()) {
        return built->second;
    }
    std::vector<ParameterPath> parameters;
    const std::uint32_t id = nameId(name);
    if (id != kNoName) {
        parameters = parametersNamed(answers, id);
    }
    return answers.parametersByName.emplace(name, std::move(parameters)).first->second;
}

std::vector<ParameterPath> ModelChangeAdapter::parametersNamed(const TypeAnswers& answers, std::uint32_t nameId) const {
    const std::vector<const Record*>& records = answers.records;
    std::vector<const Record*> named;
    for (const Record* record : records) {
        if (changedNamesOf(*record, nameId)) {
            named.push_back(record);
        }
    }
    std::vector<ParameterPath> parameters;
    parameters.reserve(named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        __builtin_prefetch(entryAhead(named, i));
        __builtin_prefetch(segmentsAhead(named, i));
        parameters.emplace_back(named[i]->right->path(), m_changedNames[nameId]);
    }
    return parameters;
}
