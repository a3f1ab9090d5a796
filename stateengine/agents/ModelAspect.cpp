/*
 * Holds a set of type names beside a separate all-types flag; all() sets the flag but leaves the
 * set empty, so readers need both.
 */
#include "model/ModelAspect.h"

ModelAspect::ModelAspect() : m_allTypes(false) {}

ModelAspect::ModelAspect(const std::string& type) : m_types{type}, m_allTypes(false) {}

ModelAspect ModelAspect::all() {
    ModelAspect aspect;
    aspect.m_allTypes = true;
    return aspect;
}

void ModelAspect::insert(const std::string& type) { m_types.insert(type); }

const std::set<std::string>& ModelAspect::types() const { return m_types; }

bool ModelAspect::allTypes() const { return m_allTypes; }
