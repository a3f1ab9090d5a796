#include "callback/CallbackPool.h"

#include "callback/detail/AgentAccess.h"

#include "model/ForEachObject.h"
#include "model/PathProblems.h"
#include "model/detail/QuoteInput.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using vadrel::detail::AgentAccess;
using vadrel::detail::quoteInput;
using Lines = std::vector<std::string>;
using Watches = AgentAccess::Watches;

// What a state offers to watches: the shapes of its objects by their last
// type, and the parameter names per object type.
struct Offered {
    std::map<std::string, std::set<std::string>> shapesOfType;
    std::set<std::pair<std::string, std::string>> parameters;
};

// The types of path joined by "/", as a TypePath streams.
std::string shapeText(const ObjectPath& path) {
    std::string text;
    for (std::size_t i = 0; i < path.size(); ++i) {
        text += i == 0 ? "" : "/";
        text += path.type(i);
    }
    return text;
}

Offered offeredBy(const ModelTree& state) {
    Offered offered;
    vadrel::forEachObject(state, [&offered](const ModelEntry& entry) {
        const std::string& type = entry.path().lastType();
        offered.shapesOfType[type].insert(shapeText(entry.path()));
        for (const auto& parameter : entry.parameters()) {
            offered.parameters.emplace(type, parameter.first);
        }
    });
    return offered;
}

// "a", "a" and "b", "a", "b" and "c": each text quoted.
std::string quotedList(const std::vector<std::string>& texts) {
    std::string list;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        list += i == 0 ? "" : (i + 1 == texts.size() ? " and " : ", ");
        list += quoteInput(texts[i]);
    }
    return list;
}

std::size_t editDistance(const std::string& from, const std::string& to) {
    std::vector<std::size_t> row(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[to.size()];
}

// A name that was probably meant as "_all_": within two edits of it, letter
// case and surrounding blanks aside, and with no letter but a and l ("_al_",
// "_ALL_", "all", "__all__"; not "Hall").
bool looksLikeAll(const std::string& name) {
    if (name == "_all_") {
        return false;
    }
    const std::size_t first = name.find_first_not_of(" \t");
    const std::size_t last = name.find_last_not_of(" \t");
    std::string folded = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'a' && c != 'l') {
            return false;
        }
    }
    return editDistance(folded, "_all_") <= 2;
}

// The object names of path that a pass ignores: all of them, but a last
// "_all_" (which has a meaning) or one that looks like it (named apart).
std::vector<std::string> ignoredNames(const ObjectPath& path) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const bool last = i + 1 == path.size();
        if (!path.name(i).empty() && !(last && (path.name(i) == "_all_" || looksLikeAll(path.name(i))))) {
            names.push_back(path.name(i));
        }
    }
    return names;
}

std::string ignoring(const std::vector<std::string>& names) {
    return (names.size() == 1 ? " ignores the name " : " ignores the names ") + quotedList(names);
}

// Lists at most three shapes, then how many more there are.
std::string shapeList(const std::set<std::string>& shapes) {
    std::vector<std::string> shown;
    for (const std::string& shape : shapes) {
        if (shown.size() == 3) {
            break;
        }
        shown.push_back(shape);
    }
    const std::string rest = shapes.size() > 3 ? " and " + std::to_string(shapes.size() - 3) + " more" : "";
    return quotedList(shown) + rest;
}

void addTextProblems(const std::string& watch, const std::string& text, Lines& lines) {
    for (const std::string& problem : vadrel::pathProblems(text)) {
        lines.push_back(watch + ": " + problem);
    }
}

// In a pass only the last type of an object watch counts; a targeted run
// reaches it by its whole shape. A watch of one type alone is the plain way
// to say "every Wall", so only a longer shape is held against the state.
void checkObjectWatch(const std::string& watch, const ObjectPath& path, const Offered& offered, Lines& lines) {
    const std::string type = quoteInput(path.lastType());
    const std::vector<std::string> names = ignoredNames(path);
    if (!names.empty()) {
        lines.push_back(watch + ignoring(names) + ": it watches every " + type + ", of any name, wherever it lies");
    }
    if (looksLikeAll(path.lastName())) {
        lines.push_back(watch + " ends in the name " + quoteInput(path.lastName()) + ", which is not \"_all_\": it " +
                        "watches every " + type + " without adding its siblings");
    }
    const auto shapes = offered.shapesOfType.find(path.lastType());
    if (shapes == offered.shapesOfType.end()) {
        lines.push_back(watch + " matches no object: no object has the type " + type);
    } else if (path.size() > 1 && shapes->second.count(shapeText(path)) == 0) {
        lines.push_back(watch + " has a shape that no object of the state has (" + type + " lies at " +
                        shapeList(shapes->second) + "): a pass calls it for every " + type +
                        ", a targeted run only for paths of the shape " + quoteInput(shapeText(path)));
    }
}

// A parameter watch fires for its name on any object of its owner type.
void checkParameterWatch(const std::string& watch, const ParameterPath& path, const Offered& offered, Lines& lines) {
    const ObjectPath& owner = path.getObjectPath();
    const std::string name = quoteInput(path.getName());
    const std::vector<std::string> names = ignoredNames(owner);
    if (!names.empty()) {
        lines.push_back(watch + ignoring(names) + ": it watches " + name + " on every " + quoteInput(owner.lastType()) +
                        ", of any name, wherever it lies");
    }
    if (offered.parameters.count({owner.lastType(), path.getName()}) != 0) {
        return;
    }
    if (owner.size() == 0) {
        lines.push_back(watch + " matches no parameter: it names a parameter directly below the root, which holds " +
                        "none (a parameter path names its object's type first, as in \"Wall/Area\")");
    } else {
        lines.push_back(watch + " matches no parameter: no object of the type " + quoteInput(owner.lastType()) +
                        " holds " + name);
    }
}

void checkAgent(const std::string& who, const Watches& watches, const Offered& offered, Lines& lines) {
    if ((watches.spec & (CallbackAgent::FirstKind | CallbackAgent::Changed | CallbackAgent::ThirdKind)) == 0) {
        lines.push_back(who + "its spec selects none of FirstKind, Changed and ThirdKind, so no pass calls it");
    }
    if (watches.objects.empty() && watches.parameters.empty()) {
        lines.push_back(who + "it watches no object path and no parameter path, so no change makes it relevant "
                              "(only its expression parameters call it, while it is pending)");
    }
    for (std::size_t i = 0; i < watches.objects.size(); ++i) {
        const std::string watch = who + "object watch " + quoteInput(watches.objectTexts[i]);
        addTextProblems(watch, watches.objectTexts[i], lines);
        checkObjectWatch(watch, watches.objects[i], offered, lines);
    }
    for (std::size_t i = 0; i < watches.parameters.size(); ++i) {
        const std::string watch = who + "parameter watch " + quoteInput(watches.parameterTexts[i]);
        addTextProblems(watch, watches.parameterTexts[i], lines);
        checkParameterWatch(watch, watches.parameters[i], offered, lines);
    }
}

std::string watchList(const Watches& watches) {
    std::vector<std::string> texts = watches.objectTexts;
    texts.insert(texts.end(), watches.parameterTexts.begin(), watches.parameterTexts.end());
    return texts.empty() ? "nothing" : quotedList(texts);
}

} // namespace

// A watch that nothing of the state offers cannot fire until the model grows
// it; one written with names, or a shape the state lacks, fires otherwise
// than it reads.
std::vector<std::string> CallbackPool::watchWarnings(const ModelTree& state) const {
    const Offered offered = offeredBy(state);
    Lines lines;
    for (const auto& [name, agent] : m_callbacks) {
        const std::string who = "agent " + quoteInput(name) + ": ";
        if (name.empty()) {
            lines.push_back(who + "it is registered under the empty name, which a name left unset gives too");
        }
        checkAgent(who, AgentAccess::watches(*agent), offered, lines);
    }
    std::size_t place = 0;
    m_order.forEachAgent([this, &place, &lines](const CallbackAgent& agent) {
        ++place;
        if (m_namesOfAgent.count(&agent) == 0) {
            lines.push_back("the agent at place " + std::to_string(place) +
                            " of the invocation order, which no name leads to any more (its name was reused), "
                            "still runs in every pass; it watches " +
                            watchList(AgentAccess::watches(agent)));
        }
    });
    return lines;
}
