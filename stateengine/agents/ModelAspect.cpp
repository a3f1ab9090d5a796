#include "model/ModelAspect.h"

#include <utility>

ModelAspect::ModelAspect() : m_allTypes(false) {}

ModelAspect::ModelAspect(const std::string& type) : m_types{type}, m_allTypes(false) {}

ModelAspect::ModelAspect(const ModelAspect& other) = default;

ModelAspect::ModelAspect(ModelAspect&& other) noexcept
    : m_types(std::move(other.m_types)), m_allTypes(std::exchange(other.m_allTypes, false)) {}

ModelAspect& ModelAspect::operator=(const ModelAspect& other) = default;

ModelAspect& ModelAspect::operator=(ModelAspect&& other) noexcept {
    if (this != &other) {
        m_types = std::move(other.m_types);
        m_allTypes = std::exchange(other.m_allTypes, false);
    }
    return *this;
}

ModelAspect ModelAspect::all() {
    ModelAspect aspect;
    aspect.m_allTypes = true;
    return aspect;
}

void ModelAspect::insert(const std::string& type) { m_types.insert(type); }

const std::set<std::string>& ModelAspect::types() const { return m_types; }

bool ModelAspect::allTypes() const { return m_allTypes; }
