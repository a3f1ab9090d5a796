#include "model/ModelChangeAdapter.h"

#include "stateengine/model/detail/ChangedParameters.h"

#include <utility>

namespace {

std::size_t kindIndex(TreeDifference::Kind kind) { return static_cast<std::size_t>(kind); }

} // namespace

ModelChangeAdapter::ModelChangeAdapter(const TreeDifference& difference) : m_records(difference.m_records) {}

ModelChangeAdapter::~ModelChangeAdapter() = default;

bool ModelChangeAdapter::empty() const { return m_records.empty(); }

// Groups the records by type, hashing a type name only where it differs
// from the previous record's (siblings of one type come one after another).
// Built aside and kept only when complete, so that a failure leaves no part.
const std::unordered_map<std::string, ModelChangeAdapter::TypeAnswers>& ModelChangeAdapter::types() const {
    if (m_indexed) {
        return m_types;
    }
    std::unordered_map<std::string, TypeAnswers> index;
    std::unordered_set<std::string> reported;
    const std::string* lastType = nullptr;
    TypeAnswers* answers = nullptr;
    for (const Record& record : m_records) {
        const std::string& type = record.reported().path().lastType();
        if (lastType == nullptr || *lastType != type) {
            const auto placed = index.try_emplace(type);
            lastType = &placed.first->first;
            answers = &placed.first->second;
            if (placed.second) {
                reported.insert(type);
            }
        }
        answers->records.push_back(&record);
        ++answers->counts[kindIndex(record.kind)];
    }
    m_types = std::move(index);
    m_reportedTypes = std::move(reported);
    m_indexed = true;
    return m_types;
}

const std::unordered_set<std::string>& ModelChangeAdapter::reportedTypes() const {
    types();
    return m_reportedTypes;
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
    if (answers.built[k]) {
        return answers.objects[k];
    }
    std::unordered_set<ObjectPath> objects;
    objects.reserve(answers.counts[k]);
    for (const Record* record : answers.records) {
        if (record->kind == kind) {
            objects.insert(record->reported().path());
        }
    }
    answers.objects[k] = std::move(objects);
    answers.built[k] = true;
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
    if (m_changedParametersBuilt) {
        return m_changedParameters;
    }
    std::vector<ParameterPath> parameters;
    for (const Record& record : m_records) {
        if (record.kind != Kind::Difference) {
            continue;
        }
        stateengine::detail::forEachChangedParameter(*record.left, *record.right, [&](const std::string& name) {
            parameters.emplace_back(record.right->path(), name);
        });
    }
    m_changedParameters = std::move(parameters);
    m_changedParametersBuilt = true;
    return m_changedParameters;
}

// Built on the first query of this type and name: two parameter lookups per
// changed object of the type, one parameter path per changed parameter.
const std::vector<ParameterPath>& ModelChangeAdapter::changedParameters(const std::string& type,
                                                                        const std::string& name) const {
    types();
    const auto found = m_types.find(type);
    if (found == m_types.end()) {
        return m_noParameters;
    }
    TypeAnswers& answers = found->second;
    const auto built = answers.parametersByName.find(name);
    if (built != answers.parametersByName.end()) {
        return built->second;
    }
    std::vector<ParameterPath> parameters;
    for (const Record* record : answers.records) {
        if (record->kind == Kind::Difference &&
            stateengine::detail::parameterChanged(*record->left, *record->right, name)) {
            parameters.emplace_back(record->right->path(), name);
        }
    }
    return answers.parametersByName.emplace(name, std::move(parameters)).first->second;
}
