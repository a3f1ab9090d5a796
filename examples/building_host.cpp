// A host program over a small building model: storeys, zones, walls and
// windows with typed parameters. It registers one agent of every kind, edits
// the model in scripted steps (one new state per step), runs the pool after
// each step and prints every callback as it happens, then what the pass did.
// One agent is connected through makeCallbackAgent with a lambda (a scoped
// connection removes it with the host), the others are added from a callback
// function and user data. At the end it reads the model itself: the watches
// that cannot fire, and the sum of the wall areas.

#include "callback/Callback.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <iomanip>
#include <iostream>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// What every callback prints besides its own name: the running step.
struct Journal {
    std::string step = "setup";
    int callsInStep = 0;
};

// The user data of one agent: its name, its call count and the shared journal.
struct Watcher {
    std::string name;
    Journal* journal;
    int calls = 0;
};

// Prints one call of a watcher's agent.
void report(Watcher& watcher, const Context& context) {
    ++watcher.calls;
    ++watcher.journal->callsInStep;
    std::cout << "  " << std::left << std::setw(11) << ("[" + watcher.journal->step + "]") << std::setw(16)
              << watcher.name << ' ' << context << '\n';
}

// The kinds of change of a call, as words.
std::string kindsText(CallbackAgent::CallbackSpec kinds) {
    std::string text;
    for (const auto& [kind, word] : {std::pair{vadrel::Added, "added"}, std::pair{vadrel::Changed, "changed"},
                                     std::pair{vadrel::Removed, "removed"}}) {
        if ((kinds & kind) != 0) {
            text += text.empty() ? word : std::string("+") + word;
        }
    }
    return text.empty() ? "no kind" : text;
}

// Prints one call of an agent whose callable takes the call information:
// what brought it about and the object it names.
void reportWithInfo(Watcher& watcher, const Context& context, const vadrel::CallInfo& info) {
    report(watcher, context);
    std::cout << "  " << std::setw(28) << "" << kindsText(info.kinds()) << ' ' << info.path() << '\n';
}

// The callback function of the agents made with their constructor; the user
// data tells them apart.
void onChange(const Context& context, void* userData) { report(*static_cast<Watcher*>(userData), context); }

ParameterValue real(double value) { return RealParameter(value); }
ParameterValue expression(const std::string& text) { return RealParameter(Expression{text}); }
ParameterValue integer(std::int32_t value) { return IntegerParameter(value); }
ParameterValue logical(bool value) { return LogicalParameter(value); }
ParameterValue text(const std::string& value) { return StringParameter(value); }

ParameterValue corners(const std::vector<double>& coordinates) {
    RealListParameter list;
    for (const double coordinate : coordinates) {
        list.values.emplace_back(coordinate);
    }
    return list;
}

// Gives a wall every kind of scalar parameter and its corner coordinates.
void addWall(ModelEditor& editor, const std::string& path, ParameterValue area, std::int32_t windows,
             const std::string& material, const std::vector<double>& cornerList) {
    const ObjectPath wall(path);
    editor.setParameter(wall, "Area", std::move(area))
        .setParameter(wall, "WindowCount", integer(windows))
        .setParameter(wall, "IsExternal", logical(true))
        .setParameter(wall, "Material", text(material))
        .setParameter(wall, "Corners", corners(cornerList));
}

void addWindow(ModelEditor& editor, const std::string& path, double width, double height) {
    const ObjectPath window(path);
    editor.setParameter(window, "Width", real(width)).setParameter(window, "Height", real(height));
}

// The building the host starts from: two storeys, one zone each.
ModelTree initialBuilding() {
    ModelEditor editor{ModelTree()};
    editor.setParameter(ObjectPath("Storey:s1"), "Elevation", real(0.0));
    editor.setParameter(ObjectPath("Storey:s2"), "Elevation", real(3.2));
    editor.setParameter(ObjectPath("Storey:s1/Zone:z1"), "Name", text("Living room"));
    addWall(editor, "Storey:s1/Zone:z1/Wall:w1", real(12.5), 1, "brick", {0, 0, 5, 0});
    addWall(editor, "Storey:s1/Zone:z1/Wall:w2", expression("w1.Area * 0.5"), 0, "brick", {5, 0, 5, 2.5});
    addWindow(editor, "Storey:s1/Zone:z1/Wall:w1/Window:win1", 1.2, 1.4);
    editor.setParameter(ObjectPath("Storey:s2/Zone:z3"), "Name", text("Bedroom"));
    addWall(editor, "Storey:s2/Zone:z3/Wall:w5", real(9.0), 0, "timber", {0, 0, 4, 0});
    return editor.commit();
}

// The building host: its states, its pool and the agents' user data.
class BuildingHost {
public:
    BuildingHost() : m_states{initialBuilding()}, m_pool(m_states) {}

    // Registers an agent made with its constructor from a callback function
    // and user data; it prints its calls. New agents are pending, and only
    // those that are meant to deliver expression contexts stay so.
    std::shared_ptr<CallbackAgent> watch(const std::string& name, const std::string& what,
                                         const std::vector<std::string>& objects,
                                         const std::vector<std::string>& parameters, CallbackAgent::CallbackSpec spec,
                                         bool scanAllChangedParameters = false, bool pending = false) {
        Watcher& watcher = newWatcher(name, what);
        auto agent = std::make_shared<CallbackAgent>(StateCallback{&onChange, &watcher}, objects, parameters, spec,
                                                     scanAllChangedParameters);
        if (!pending) {
            agent->unsetPending();
        }
        m_pool.addCallback(name, agent);
        return agent;
    }

    // The same in one line with makeCallbackAgent: the agent's function is a
    // lambda that captures its watcher, and the agent owns it; it is also told
    // what brought each call about. The host keeps the connection scoped: the
    // agent leaves the pool with the host's watcher.
    void watchWithLambda(const std::string& name, const std::string& what, const std::vector<std::string>& objects,
                         const std::vector<std::string>& parameters, CallbackAgent::CallbackSpec spec) {
        Watcher& watcher = newWatcher(name, what);
        auto agent = vadrel::makeCallbackAgent(
            [&watcher](const Context& context, const vadrel::CallInfo& info) {
                reportWithInfo(watcher, context, info);
            },
            objects, parameters, spec);
        agent->unsetPending(); // not pending: it has no expression parameters to report on every pass
        m_connections.emplace_back(m_pool.connect(name, std::move(agent)));
    }

    // Makes the next state with edit, appends it and runs the pool over the change.
    void step(int number, const std::string& what, const std::function<void(ModelEditor&)>& edit) {
        std::cout << "\nstep " << number << ": " << what << '\n';
        ModelEditor editor(m_states.back());
        edit(editor);
        m_states.push_back(editor.commit());
        run("step " + std::to_string(number), [this] { m_pool.invokeCallbacks(); });
        const vadrel::PassStatistics& pass = m_pool.lastPass();
        std::cout << "  pass: " << pass.reportedObjects << " objects reported, " << pass.agentsRun << " agents run, "
                  << pass.calls << " calls\n";
    }

    // The newest state, for reading.
    const ModelTree& state() const { return m_states.back(); }

    // Runs the agents that watch the shapes of the given paths, without comparing states.
    void targeted(const std::vector<std::string>& objects, const std::vector<std::string>& parameters) {
        std::cout << "\ntargeted: run the agents that watch paths shaped like";
        for (const std::string& path : objects) {
            std::cout << ' ' << path;
        }
        for (const std::string& path : parameters) {
            std::cout << ' ' << path;
        }
        std::cout << '\n';
        run("targeted", [&] { m_pool.invokeCallbacksFor(objects, parameters); });
    }

    CallbackPool& pool() { return m_pool; }
    const CallbackPool& pool() const { return m_pool; }

    // Throws unless every agent was called at least once.
    void checkEveryAgentFired() const {
        for (const Watcher& watcher : m_watchers) {
            if (watcher.calls == 0) {
                throw std::runtime_error("agent \"" + watcher.name + "\" was never called");
            }
        }
    }

private:
    Watcher& newWatcher(const std::string& name, const std::string& what) {
        std::cout << "  " << std::left << std::setw(16) << name << ' ' << what << '\n';
        return m_watchers.emplace_back(Watcher{name, &m_journal});
    }

    void run(const std::string& label, const std::function<void()>& invocation) {
        m_journal.step = label;
        m_journal.callsInStep = 0;
        invocation();
        if (m_journal.callsInStep == 0) {
            std::cout << "  (no agent called)\n";
        }
    }

    StateList m_states;
    CallbackPool m_pool;
    Journal m_journal;
    std::list<Watcher> m_watchers;                               // a list: the agents keep pointers to its elements
    std::vector<vadrel::ScopedCallbackConnection> m_connections; // destroyed first: they disconnect their agents
};

// Reads the newest state as a host does without the pool: the watches that
// can never fire over it, and the sum of every wall's plain Area.
void readState(const BuildingHost& host) {
    std::cout << "\nwatch warnings over the newest state:\n";
    for (const std::string& line : host.pool().watchWarnings(host.state())) {
        std::cout << "  " << line << '\n';
    }
    double area = 0.0;
    int expressions = 0;
    vadrel::forEachObject(host.state(), "Storey/Zone/Wall", [&](const ModelEntry& wall) {
        const auto found = wall.parameters().find("Area");
        if (found == wall.parameters().end()) {
            return;
        }
        if (const std::optional<double> value = vadrel::valueAs<double>(found->second)) {
            area += *value;
        } else {
            ++expressions;
            std::cout << "  " << wall.path() << " Area is " << found->second << '\n';
        }
    });
    std::cout << "sum of the plain wall areas: " << area << " (" << expressions << " not a plain value)\n";
}

void runScript() {
    BuildingHost host;

    std::cout << "agents:\n";
    host.watch("added-zones", "zones added to any storey (FirstKind on Storey/Zone)", {"Storey/Zone"}, {},
               CallbackAgent::FirstKind);
    host.watch("changed-walls", "walls whose parameters change (Changed on Storey/Zone/Wall)", {"Storey/Zone/Wall"}, {},
               CallbackAgent::Changed);
    host.watch("removed-windows", "windows removed (ThirdKind on Storey/Zone/Wall/Window)", {"Storey/Zone/Wall/Window"},
               {}, CallbackAgent::ThirdKind);
    host.watch("all-walls", "when one wall changes, every wall of its zone (Changed on Storey/Zone/Wall:_all_)",
               {"Storey/Zone/Wall:_all_"}, {}, CallbackAgent::Changed);
    host.watch("all-windows",
               "when a window is added or removed, every window of its wall (FirstKind|ThirdKind on "
               "Storey/Zone/Wall/Window:_all_)",
               {"Storey/Zone/Wall/Window:_all_"}, {}, CallbackAgent::FirstKind | CallbackAgent::ThirdKind);
    host.watchWithLambda("wall-area", "walls whose Area changes (parameter Storey/Zone/Wall/Area)", {},
                         {"Storey/Zone/Wall/Area"}, CallbackAgent::Changed);
    host.watchWithLambda("window-panel",
                         "windows added or removed, told which (Added|Removed on Storey/Zone/Wall/Window)",
                         {"Storey/Zone/Wall/Window"}, {}, vadrel::Added | vadrel::Removed);
    host.watch(
        "wall-material",
        "walls whose Material changes (parameter Storey/Zone/Wall/Material, also scanning all changed parameters)", {},
        {"Storey/Zone/Wall/Material"}, CallbackAgent::Changed, true);
    const auto dependants = host.watch("expr-dependants",
                                       "no watches; while pending, on every pass: the owners of its expression "
                                       "parameters (w2's Area)",
                                       {}, {}, CallbackAgent::CallbackSpec{}, false, true);
    dependants->replaceAffectedExprParams({ParameterPath("Storey:s1/Zone:z1/Wall:w2/Area")});

    host.step(1, "add zone z2 with walls w3 and w4 to storey s1", [](ModelEditor& editor) {
        addWall(editor, "Storey:s1/Zone:z2/Wall:w3", real(8.0), 0, "concrete", {0, 3, 4, 3});
        addWall(editor, "Storey:s1/Zone:z2/Wall:w4", real(6.0), 0, "concrete", {4, 3, 4, 5});
    });
    host.step(2, "change the area of wall w1 (w2's Area is an expression over it)", [](ModelEditor& editor) {
        editor.setParameter(ObjectPath("Storey:s1/Zone:z1/Wall:w1"), "Area", real(14.0));
    });

    std::cout << "\nhost: w2's expression is evaluated; expr-dependants is no longer pending\n";
    dependants->unsetPending();

    host.step(3, "add window win2 to wall w1 and count it", [](ModelEditor& editor) {
        addWindow(editor, "Storey:s1/Zone:z1/Wall:w1/Window:win2", 0.9, 1.4);
        editor.setParameter(ObjectPath("Storey:s1/Zone:z1/Wall:w1"), "WindowCount", integer(2));
    });
    host.step(4, "change the material of wall w5 on storey s2", [](ModelEditor& editor) {
        editor.setParameter(ObjectPath("Storey:s2/Zone:z3/Wall:w5"), "Material", text("brick"));
    });
    host.step(5, "remove window win1 from wall w1 and count it", [](ModelEditor& editor) {
        editor.removeObject(ObjectPath("Storey:s1/Zone:z1/Wall:w1/Window:win1"));
        editor.setParameter(ObjectPath("Storey:s1/Zone:z1/Wall:w1"), "WindowCount", integer(1));
    });
    host.step(6, "no edit: the new state equals the last one", [](ModelEditor&) {});

    host.targeted({"Storey:s1/Zone:z2/Wall:w3"}, {"Storey:s2/Zone:z3/Wall:w5/Material"});

    std::cout << "\ndiagnostic text of changed-walls:\n" << *host.pool().getCallback("changed-walls");
    readState(host);
    host.checkEveryAgentFired();
}

} // namespace

int main() {
    try {
        runScript();
    } catch (const std::exception& error) {
        std::cerr << "building_host failed: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
