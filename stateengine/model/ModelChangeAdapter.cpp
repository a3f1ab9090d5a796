#include "model/ModelChangeAdapter.h"

namespace {

using ObjectsByType = std::unordered_map<std::string, std::unordered_set<ObjectPath>>;

const std::unordered_set<ObjectPath>& objectsOf(const ObjectsByType& index, const std::string& type,
                                                const std::unordered_set<ObjectPath>& none) {
    const auto found = index.find(type);
    return found == index.end() ? none : found->second;
}

} // namespace

ModelChangeAdapter::ModelChangeAdapter(const TreeDifference& difference) : m_empty(difference.reports().empty()) {
    for (const TreeDifference::Report& report : difference.reports()) {
        const std::string& type = report.path.lastType();
        m_reportedTypes.insert(type);
        switch (report.kind) {
        case TreeDifference::Kind::RightOnly:
            m_added[type].insert(report.path);
            break;
        case TreeDifference::Kind::LeftOnly:
            m_removed[type].insert(report.path);
            break;
        case TreeDifference::Kind::Difference:
            m_changed[type].insert(report.path);
            for (const std::string& name : report.changedParameters) {
                m_changedParameters.emplace_back(report.path, name);
                m_changedParametersByType[type][name].emplace_back(report.path, name);
            }
            break;
        }
    }
}

ModelChangeAdapter::~ModelChangeAdapter() = default;

bool ModelChangeAdapter::empty() const { return m_empty; }

const std::unordered_set<std::string>& ModelChangeAdapter::reportedTypes() const { return m_reportedTypes; }

bool ModelChangeAdapter::emptyFor(const std::set<std::string>& types) const {
    for (const std::string& type : types) {
        if (m_reportedTypes.count(type) != 0) {
            return false;
        }
    }
    return true;
}

const std::unordered_set<ObjectPath>& ModelChangeAdapter::firstKindObjects(const std::string& type) const {
    return objectsOf(m_added, type, m_noObjects);
}

const std::unordered_set<ObjectPath>& ModelChangeAdapter::changedObjects(const std::string& type) const {
    return objectsOf(m_changed, type, m_noObjects);
}

const std::unordered_set<ObjectPath>& ModelChangeAdapter::thirdKindObjects(const std::string& type) const {
    return objectsOf(m_removed, type, m_noObjects);
}

const std::vector<ParameterPath>& ModelChangeAdapter::changedParameters() const { return m_changedParameters; }

const std::vector<ParameterPath>& ModelChangeAdapter::changedParameters(const std::string& type,
                                                                        const std::string& name) const {
    const auto byType = m_changedParametersByType.find(type);
    if (byType == m_changedParametersByType.end()) {
        return m_noParameters;
    }
    const auto byName = byType->second.find(name);
    return byName == byType->second.end() ? m_noParameters : byName->second;
}
