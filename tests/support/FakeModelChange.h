#pragma once

#include "callback/Callback.h"

#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace testing_support {

/// An IModelChange whose answers a test sets directly; it records every
/// query it is asked, so a test can pin down which queries ran.
class FakeModelChange : public IModelChange {
public:
    std::map<std::string, std::unordered_set<ObjectPath>> added;
    std::map<std::string, std::unordered_set<ObjectPath>> changed;
    std::map<std::string, std::unordered_set<ObjectPath>> removed;
    std::vector<ParameterPath> parameters;
    /// The answer of emptyFor; when unset, derived from the three object maps.
    bool emptyForAnswer = false;
    bool emptyForFixed = false;
    mutable std::vector<std::string> asked;

    bool emptyFor(const std::set<std::string>& types) const override {
        asked.push_back("emptyFor");
        if (emptyForFixed) {
            return emptyForAnswer;
        }
        for (const std::string& type : types) {
            if (added.count(type) || changed.count(type) || removed.count(type)) {
                return false;
            }
        }
        return true;
    }
    const std::unordered_set<ObjectPath>& firstKindObjects(const std::string& type) const override {
        asked.push_back("firstKindObjects " + type);
        return lookup(added, type);
    }
    const std::unordered_set<ObjectPath>& changedObjects(const std::string& type) const override {
        asked.push_back("changedObjects " + type);
        return lookup(changed, type);
    }
    const std::unordered_set<ObjectPath>& thirdKindObjects(const std::string& type) const override {
        asked.push_back("thirdKindObjects " + type);
        return lookup(removed, type);
    }
    const std::vector<ParameterPath>& changedParameters() const override {
        asked.push_back("changedParameters");
        return parameters;
    }
    /// Answers the parameters whose owner's last type is type and whose name is name.
    const std::vector<ParameterPath>& changedParameters(const std::string& type,
                                                        const std::string& name) const override {
        asked.push_back("changedParameters " + type + " " + name);
        filtered.clear();
        for (const ParameterPath& parameter : parameters) {
            if (parameter.getObjectPath().lastType() == type && parameter.getName() == name) {
                filtered.push_back(parameter);
            }
        }
        return filtered;
    }

private:
    const std::unordered_set<ObjectPath>& lookup(const std::map<std::string, std::unordered_set<ObjectPath>>& index,
                                                 const std::string& type) const {
        const auto found = index.find(type);
        return found == index.end() ? none : found->second;
    }

    std::unordered_set<ObjectPath> none;
    mutable std::vector<ParameterPath> filtered;
};

/// A change whose lookup by owner type and name finds nothing, so only the
/// scan of the whole list (scanAllChangedParameters) can map a changed
/// parameter to its object.
class LookupBlindChange : public FakeModelChange {
public:
    using FakeModelChange::changedParameters;

    const std::vector<ParameterPath>& changedParameters(const std::string& type,
                                                        const std::string& name) const override {
        asked.push_back("changedParameters " + type + " " + name);
        return none;
    }

private:
    std::vector<ParameterPath> none;
};

} // namespace testing_support
