#pragma once

#include "callback/Callback.h"
#include "support/CallRecorder.h"

#include <functional>
#include <list>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// Prints a call as `tag {Type: name, ...}` in failure messages.
inline void PrintTo(const Call& call, std::ostream* os) { *os << call.tag << ' ' << vadrel::contextText(call.context); }

/// Returns calls one a line, each indented and written as PrintTo writes it.
inline std::string describe(const std::vector<Call>& calls) {
    std::ostringstream out;
    for (const Call& call : calls) {
        out << "  ";
        PrintTo(call, &out);
        out << "\n";
    }
    return out.str();
}

/// Every kind of change an agent can answer to.
inline const CallbackAgent::CallbackSpec everyKind =
    CallbackAgent::FirstKind | CallbackAgent::Changed | CallbackAgent::ThirdKind;

/// Agents whose functions record (tag, context) into one shared list, so a
/// test checks the order of the calls across agents. Optionally a function
/// runs an action after recording (throw, change the pool).
class CallLog {
public:
    CallLog() = default;
    // The sinks point at the log's own list.
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    /// Returns a recording callback for tag; it stays valid as long as the log.
    StateCallback callback(const std::string& tag) {
        return recordingCallback(m_sinks.emplace_back(Sink{tag, &m_calls}));
    }

    /// Returns a callback that records for tag and then runs action.
    StateCallback actingCallback(const std::string& tag, std::function<void()> action) {
        ActingSink& sink = m_actingSinks.emplace_back(ActingSink{Sink{tag, &m_calls}, std::move(action)});
        return StateCallback{&recordAndAct, &sink};
    }

    /// Makes an agent that records for tag.
    std::shared_ptr<CallbackAgent> agent(const std::string& tag, const std::vector<std::string>& objectPaths,
                                         const std::vector<std::string>& parameterPaths = {},
                                         CallbackAgent::CallbackSpec spec = everyKind) {
        return std::make_shared<CallbackAgent>(callback(tag), objectPaths, parameterPaths, spec, false);
    }

    /// Makes an agent that records for tag and then runs action.
    std::shared_ptr<CallbackAgent> actingAgent(const std::string& tag, std::function<void()> action,
                                               const std::vector<std::string>& objectPaths,
                                               const std::vector<std::string>& parameterPaths = {},
                                               CallbackAgent::CallbackSpec spec = everyKind) {
        return std::make_shared<CallbackAgent>(actingCallback(tag, std::move(action)), objectPaths, parameterPaths,
                                               spec, false);
    }

    /// Returns the calls recorded so far and empties the list.
    std::vector<Call> take() { return std::exchange(m_calls, {}); }

private:
    struct ActingSink {
        Sink sink;
        std::function<void()> action;
    };

    static void recordAndAct(const std::map<std::string, std::string>& context, void* userData) {
        auto* acting = static_cast<ActingSink*>(userData);
        record(context, &acting->sink);
        if (acting->action) {
            acting->action();
        }
    }

    std::vector<Call> m_calls;
    // Lists: the callbacks keep pointers to their elements.
    std::list<Sink> m_sinks;
    std::list<ActingSink> m_actingSinks;
};

/// Returns an action that runs action on its first call and does nothing on later ones.
inline std::function<void()> once(std::function<void()> action) {
    auto done = std::make_shared<bool>(false);
    return [done, action = std::move(action)] {
        if (!*done) {
            *done = true;
            action();
        }
    };
}

/// Makes the next state from the newest one with edit and appends it.
inline void appendState(StateList& states, const std::function<void(ModelEditor&)>& edit) {
    ModelEditor editor(states.back());
    edit(editor);
    states.push_back(editor.commit());
}

} // namespace testing_support
