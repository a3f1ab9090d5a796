#include "callback/CallbackPool.h"

#include "model/ForEachObject.h"
#include "model/detail/QuoteInput.h"

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// What a state offers to watches: the types of its objects, and the
// parameter names per object type.
struct Offered {
    std::set<std::string> types;
    std::set<std::pair<std::string, std::string>> parameters;
};

Offered offeredBy(const ModelTree& state) {
    Offered offered;
    vadrel::forEachObject(state, [&offered](const ModelEntry& entry) {
        const std::string& type = entry.path().lastType();
        offered.types.insert(type);
        for (const auto& parameter : entry.parameters()) {
            offered.parameters.emplace(type, parameter.first);
        }
    });
    return offered;
}

std::string quoted(const TypePath& typePath) {
    std::ostringstream text;
    text << typePath;
    return vadrel::detail::quoteInput(text.str());
}

} // namespace

// In a pass only the last type of an object watch counts, and a parameter
// watch fires for its name on any object of its owner type: a watch that
// nothing of the state offers cannot fire until the model grows it.
std::vector<std::string> CallbackPool::watchWarnings(const ModelTree& state) const {
    const Offered offered = offeredBy(state);
    std::vector<std::string> lines;
    for (const auto& [name, agent] : m_callbacks) {
        const std::string who = "agent " + vadrel::detail::quoteInput(name) + ": ";
        if ((agent->m_spec & (CallbackAgent::FirstKind | CallbackAgent::Changed | CallbackAgent::ThirdKind)) == 0) {
            lines.push_back(who + "its spec selects none of FirstKind, Changed and ThirdKind, so no pass calls it");
        }
        for (const auto& watched : agent->m_watchedObjectTypes) {
            const std::string& type = watched.typePath.lastType();
            if (offered.types.count(type) == 0) {
                lines.push_back(who + "object watch " + quoted(watched.typePath) +
                                " matches no object: no object has the type " + vadrel::detail::quoteInput(type));
            }
        }
        for (const TypePath& parameter : agent->m_parameterTypePaths) {
            // The owner type, as the agent's aspect holds it: empty below the root.
            const std::string owner = parameter.parent().lastType();
            if (offered.parameters.count({owner, parameter.lastType()}) == 0) {
                lines.push_back(who + "parameter watch " + quoted(parameter) +
                                " matches no parameter: no object of the type " + vadrel::detail::quoteInput(owner) +
                                " holds " + vadrel::detail::quoteInput(parameter.lastType()));
            }
        }
    }
    return lines;
}
