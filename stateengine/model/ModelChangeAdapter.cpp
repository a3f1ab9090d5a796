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

using Records = std::vector<const TreeDifference::Record*>;

const void* entryAhead(const Records& records, std::size_t i) {
    return i + kEntriesAhead < records.size() ? &records[i + kEntriesAhead]->reported() : nullptr;
}

const void* segmentsAhead(const Records& records, std::size_t i) {
    return i + kSegmentsAhead < records.size() ? records[i + kSegmentsAhead]->reported().path().segments().data()
                                               : nullptr;
}

} // namespace

ModelChangeAdapter::ModelChangeAdapter(const TreeDifference& difference) : m_record(difference.record()) {}

ModelChangeAdapter::ModelChangeAdapter(const ModelChangeAdapter& other)
    : IModelChange(other), m_record(other.m_record) {}

ModelChangeAdapter::ModelChangeAdapter(ModelChangeAdapter&& other) noexcept
    : IModelChange(std::move(other)), m_record(std::exchange(other.m_record, TreeDifference::emptyRecord())) {
    other.dropAnswers();
}

ModelChangeAdapter::~ModelChangeAdapter() = default;

// The answers built so far point into the record, which is gone: the next
// query builds them anew, over no record.
void ModelChangeAdapter::dropAnswers() noexcept {
    m_types.clear();
    m_indexed.reset();
    m_changedParameters.clear();
    m_changedParametersBuilt.reset();
}

// The records of each type, by the type ids the record gave them: no entry
// is read. Built once; a failure leaves it to the next query to build again.
ModelChangeAdapter::TypeAnswers* ModelChangeAdapter::answersOf(const std::string& type) const {
    const std::uint32_t id = m_record->typeId(type);
    if (id == ChangeRecord::kNone) {
        return nullptr;
    }
    m_indexed(m_indexMutex, [this] {
        std::vector<TypeAnswers> types(m_record->types().size());
        for (const Record& record : m_record->records()) {
            types[record.type].records.push_back(&record);
        }
        m_types = std::move(types);
    });
    return &m_types[id];
}

bool ModelChangeAdapter::emptyFor(const std::set<std::string>& queried) const {
    return std::none_of(queried.begin(), queried.end(),
                        [this](const std::string& type) { return m_record->typeId(type) != ChangeRecord::kNone; });
}

// Copies, on the first query of this type and kind, the path of every such
// report into the set: one path copy and one hash per object.
const std::unordered_set<ObjectPath>& ModelChangeAdapter::objectsOf(const std::string& type, Kind kind) const {
    TypeAnswers* answers = answersOf(type);
    if (answers == nullptr) {
        return m_noObjects;
    }
    const std::size_t k = kindIndex(kind);
    answers->built[k](m_answersMutex, [answers, k, kind] {
        std::unordered_set<ObjectPath> objects;
        const Records& records = answers->records;
        objects.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            __builtin_prefetch(entryAhead(records, i));
            __builtin_prefetch(segmentsAhead(records, i));
            if (records[i]->kind == kind) {
                ObjectPath path = records[i]->reported().path();
                objects.insert(std::move(path));
            }
        }
        answers->objects[k] = std::move(objects);
    });
    return answers->objects[k];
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
        for (const Record& record : m_record->records()) {
            for (std::size_t k = 0; k < record.changedCount; ++k) {
                parameters.emplace_back(record.right->path(), m_record->changedName(record, k));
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
    TypeAnswers* answers = answersOf(type);
    if (answers == nullptr) {
        return m_noParameters;
    }
    const std::lock_guard<std::mutex> lock(m_answersMutex);
    const auto built = answers->parametersByName.find(name);
    if (built != answers->parametersByName.end()) {
        return built->second;
    }
    std::vector<ParameterPath> parameters;
    const std::uint32_t id = m_record->changedNameId(name);
    if (id != ChangeRecord::kNone) {
        parameters = parametersNamed(*answers, id);
    }
    return answers->parametersByName.emplace(name, std::move(parameters)).first->second;
}

std::vector<ParameterPath> ModelChangeAdapter::parametersNamed(const TypeAnswers& answers, std::uint32_t nameId) const {
    Records named;
    for (const Record* record : answers.records) {
        if (record->kind == Kind::Difference && m_record->changes(*record, nameId)) {
            named.push_back(record);
        }
    }
    std::vector<ParameterPath> parameters;
    parameters.reserve(named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        __builtin_prefetch(entryAhead(named, i));
        __builtin_prefetch(segmentsAhead(named, i));
        parameters.emplace_back(named[i]->right->path(), m_record->changedNames()[nameId]);
    }
    return parameters;
}
