// Every public type with a move leaves its source as the empty value: it
// reads as a default-made one (or as its documented empty answers) while the
// target lives and after the target and all it took are gone, even when the
// source had built answers or caches before the move, and it takes a new
// value and works on.

#include "callback/Callback.h"

#include "support/EditedBuilding.h"
#include "support/Shorthands.h"
#include "support/StateContents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using vadrel::CallbackConnection;
using vadrel::makeCallbackAgent;

using testing_support::contentsOf;
using testing_support::ObjectContents;
using testing_support::path;
using testing_support::real;
using testing_support::StateContents;
using Texts = std::vector<std::string>;

// Longer than any short-string buffer, so that a move hands over a heap buffer.
const std::string kLongName = "a-zone-named-past-the-short-string-buffer";

// How one type is checked. make gives a value that holds something;
// expectMade tells that a value reads as made, expectEmpty that it reads as
// the empty value. A type without assignment uses a moved-from value through
// reuse instead of taking a new value.
template <class Value>
struct MoveCase {
    std::function<Value()> make;
    std::function<void(const Value&)> expectMade;
    std::function<void(const Value&)> expectEmpty;
    std::function<void(Value&)> reuse = {};
};

template <class Value>
void reuseMovedFrom(const MoveCase<Value>& moves, Value& movedFrom) {
    if constexpr (std::is_move_assignable_v<Value>) {
        movedFrom = moves.make();
        moves.expectMade(movedFrom);
    } else {
        moves.reuse(movedFrom);
    }
}

// moveAway moves the source into a target and calls its second argument with
// the target, which lives only as long as that call.
template <class Value, class MoveAway>
void checkOneMove(const MoveCase<Value>& moves, MoveAway moveAway) {
    Value source = moves.make();
    moves.expectMade(source); // builds whatever the value builds on first use
    moveAway(source, [&](const Value& target) {
        moves.expectEmpty(source);
        moves.expectMade(target);
    });
    moves.expectEmpty(source);
    reuseMovedFrom(moves, source);
}

template <class Value>
void checkMoves(const MoveCase<Value>& moves) {
    {
        SCOPED_TRACE("move construction");
        checkOneMove(moves, [](Value& source, const auto& check) {
            const Value target(std::move(source));
            check(target);
        });
    }
    if constexpr (std::is_move_assignable_v<Value>) {
        SCOPED_TRACE("move assignment");
        checkOneMove(moves, [&moves](Value& source, const auto& check) {
            Value target = moves.make();
            target = std::move(source);
            check(target);
        });
    }
}

// One row of the table: the type's name and the check of its moves.
struct Row {
    std::string type;
    std::function<void()> check;
};

template <class Value>
Row row(std::string type, MoveCase<Value> moves) {
    return {std::move(type), [moves = std::move(moves)] { checkMoves(moves); }};
}

// Runs check on four threads at once.
void onFourThreads(const std::function<void()>& check) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(check);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

Row objectPathRow() {
    return row<ObjectPath>("ObjectPath", {[] { return path("/Storey:s1/Zone:" + kLongName); },
                                          [](const ObjectPath& made) {
                                              EXPECT_EQ(made.size(), 2u);
                                              EXPECT_EQ(made.text(), "/Storey:s1/Zone:" + kLongName);
                                              EXPECT_EQ(made.hash(), 0x6c8548f09e973cccULL);
                                          },
                                          [](const ObjectPath& empty) {
                                              EXPECT_EQ(empty, ObjectPath());
                                              EXPECT_EQ(empty.size(), 0u);
                                              EXPECT_EQ(empty.lastName(), "");
                                              EXPECT_EQ(empty.text(), "");
                                              EXPECT_EQ(empty.hash(), 0xcbf29ce484222325ULL);
                                              EXPECT_EQ(std::hash<ObjectPath>()(empty), 0xcbf29ce484222325ULL);
                                          }});
}

// A parameter path has no default: the empty one is an empty name below the root.
Row parameterPathRow() {
    return row<ParameterPath>("ParameterPath", {[] { return ParameterPath("/Zone:" + kLongName + "/" + kLongName); },
                                                [](const ParameterPath& made) {
                                                    EXPECT_EQ(made.size(), 2u);
                                                    EXPECT_EQ(made.getName(), kLongName);
                                                    EXPECT_EQ(made.text(), "/Zone:" + kLongName + "/" + kLongName);
                                                },
                                                [](const ParameterPath& empty) {
                                                    EXPECT_EQ(empty.size(), 1u);
                                                    EXPECT_EQ(empty.getName(), "");
                                                    EXPECT_EQ(empty.getObjectPath(), ObjectPath());
                                                    EXPECT_EQ(empty.text(), "/");
                                                    EXPECT_EQ(empty, ParameterPath(ObjectPath(), ""));
                                                }});
}

std::string printed(const TypePath& typePath) {
    std::ostringstream out;
    out << typePath;
    return out.str();
}

Row typePathRow() {
    return row<TypePath>("TypePath", {[] { return TypePath(path("/Storey:s1/Zone:" + kLongName)); },
                                      [](const TypePath& made) {
                                          EXPECT_EQ(made.size(), 2u);
                                          EXPECT_EQ(made.lastType(), "Zone");
                                          EXPECT_EQ(printed(made), "Storey/Zone");
                                      },
                                      [](const TypePath& empty) {
                                          EXPECT_EQ(empty, TypePath());
                                          EXPECT_EQ(empty.size(), 0u);
                                          EXPECT_EQ(empty.lastType(), "");
                                          EXPECT_EQ(printed(empty), "");
                                      }});
}

using NameMap = otree::PersistentHashMap<std::string, std::string>;

Texts entriesOf(const NameMap& map) {
    std::set<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.insert(key + "=" + value);
    }
    return Texts(keys.begin(), keys.end());
}

Row persistentHashMapRow() {
    return row<NameMap>(
        "PersistentHashMap",
        {[] {
             NameMap map;
             map[kLongName + "1"] = "one";
             map[kLongName + "2"] = "two";
             map[""] = kLongName;
             return map;
         },
         [](const NameMap& made) {
             EXPECT_EQ(made.size(), 3u);
             EXPECT_EQ(entriesOf(made), (Texts{"=" + kLongName, kLongName + "1=one", kLongName + "2=two"}));
         },
         [](const NameMap& empty) {
             EXPECT_TRUE(empty.empty());
             EXPECT_EQ(empty.size(), 0u);
             EXPECT_EQ(entriesOf(empty), Texts{});
             EXPECT_EQ(empty.count(kLongName + "1"), 0u);
             EXPECT_EQ(empty.findValue(""), nullptr);
         }});
}

// A storey with a zone of a long name (an area) and a wall below it.
ModelTree building() {
    ModelEditor editor{ModelTree()};
    editor.setParameter(path("/Storey:s1/Zone:" + kLongName), "Area", real(12.5))
        .addObject(path("/Storey:s1/Zone:" + kLongName + "/Wall:w1"));
    return editor.commit();
}

void expectBuilding(const ModelTree& tree) {
    const std::string zone = "/Storey:s1/Zone:" + kLongName;
    const StateContents expected{{"/Storey:s1", ObjectContents{"/Storey:s1", {}}},
                                 {zone, ObjectContents{zone, {{"Area", real(12.5)}}}},
                                 {zone + "/Wall:w1", ObjectContents{zone + "/Wall:w1", {}}}};
    EXPECT_EQ(contentsOf(tree), expected);
}

void expectNoObject(const ModelTree& tree) {
    EXPECT_EQ(tree.childrenHandle(), nullptr);
    EXPECT_TRUE(tree.children().empty());
    EXPECT_EQ(contentsOf(tree), StateContents{});
    EXPECT_EQ(findEntry(tree, path("/Storey:s1")), nullptr);
}

Row modelTreeRow() { return row<ModelTree>("ModelTree", {building, expectBuilding, expectNoObject}); }

Row modelEntryRow() {
    return row<ModelEntry>(
        "ModelEntry",
        {[] {
             return ModelEntry(path("/Zone:" + kLongName), {{kLongName, real(12.5)}, {"Depth", real(1.0)}});
         },
         [](const ModelEntry& made) {
             EXPECT_EQ(made.path().text(), "/Zone:" + kLongName);
             EXPECT_EQ(made.parameters().size(), 2u);
         },
         [](const ModelEntry& empty) {
             EXPECT_EQ(empty.path(), ObjectPath());
             EXPECT_TRUE(empty.parameters().empty());
             EXPECT_EQ(empty, ModelEntry());
         }});
}

// A checkpoint has no default: the empty one is that of an empty tree.
Row checkpointRow() {
    return row<Checkpoint>("Checkpoint", {[] { return Checkpoint(building()); },
                                          [](const Checkpoint& made) { expectBuilding(*made.tree()); },
                                          [](const Checkpoint& empty) { expectNoObject(*empty.tree()); }});
}

// The edited building and one removed object handed by hand, whose entry
// the difference copies.
TreeDifference editedBuildingAndRoof() {
    TreeDifference difference = testing_support::editedBuilding();
    difference.onLeftOnly(ModelEntry(path("/Roof:" + kLongName), {}));
    return difference;
}

const char* kindName(TreeDifference::Kind kind) {
    switch (kind) {
    case TreeDifference::Kind::LeftOnly:
        return "removed ";
    case TreeDifference::Kind::RightOnly:
        return "added ";
    case TreeDifference::Kind::Difference:
        return "changed ";
    }
    return "";
}

// "kind path changed names..." per report, sorted: the comparison's order is not the point here.
Texts reportTexts(const TreeDifference& difference) {
    std::set<std::string> texts;
    for (const TreeDifference::Report& report : difference.reports()) {
        std::string text = kindName(report.kind) + report.path.text();
        for (const std::string& name : report.changedParameters) {
            text += " " + name;
        }
        texts.insert(text);
    }
    return Texts(texts.begin(), texts.end());
}

Row treeDifferenceRow() {
    return row<TreeDifference>(
        "TreeDifference", {editedBuildingAndRoof,
                           [](const TreeDifference& made) {
                               EXPECT_EQ(reportTexts(made), (Texts{"added /Zone:z2", "changed /Zone:z1 Area",
                                                                   "removed /Roof:" + kLongName, "removed /Zone:z3"}));
                           },
                           [](const TreeDifference& empty) {
                               EXPECT_EQ(reportTexts(empty), Texts{});
                               EXPECT_TRUE(ModelChangeAdapter(empty).empty());
                           },
                           [](TreeDifference& movedFrom) {
                               movedFrom.onRightOnly(ModelEntry(path("/Zone:" + kLongName), {}));
                               EXPECT_EQ(reportTexts(movedFrom), Texts{"added /Zone:" + kLongName});
                               EXPECT_EQ(ModelChangeAdapter(movedFrom).size(), 1u);
                           }});
}

Texts texts(const std::unordered_set<ObjectPath>& objects) {
    std::set<std::string> sorted;
    for (const ObjectPath& object : objects) {
        sorted.insert(object.text());
    }
    return Texts(sorted.begin(), sorted.end());
}

Texts texts(const std::vector<ParameterPath>& parameters) {
    Texts result;
    for (const ParameterPath& parameter : parameters) {
        result.push_back(parameter.text());
    }
    return result;
}

void expectEditedBuilding(const ModelChangeAdapter& change) {
    EXPECT_FALSE(change.empty());
    EXPECT_EQ(change.size(), 4u);
    EXPECT_FALSE(change.emptyFor({"Roof"}));
    EXPECT_EQ(texts(change.firstKindObjects("Zone")), Texts{"/Zone:z2"});
    EXPECT_EQ(texts(change.changedObjects("Zone")), Texts{"/Zone:z1"});
    EXPECT_EQ(texts(change.thirdKindObjects("Zone")), Texts{"/Zone:z3"});
    EXPECT_EQ(texts(change.thirdKindObjects("Roof")), Texts{"/Roof:" + kLongName});
    EXPECT_EQ(texts(change.changedParameters()), Texts{"/Zone:z1/Area"});
    EXPECT_EQ(texts(change.changedParameters("Zone", "Area")), Texts{"/Zone:z1/Area"});
}

// Every query, and every walk of the records, answers nothing.
void expectNoChange(const ModelChangeAdapter& change) {
    EXPECT_TRUE(change.empty());
    EXPECT_EQ(change.size(), 0u);
    EXPECT_TRUE(change.emptyFor({"Zone", "Roof"}));
    EXPECT_EQ(texts(change.firstKindObjects("Zone")), Texts{});
    EXPECT_EQ(texts(change.changedObjects("Zone")), Texts{});
    EXPECT_EQ(texts(change.thirdKindObjects("Zone")), Texts{});
    EXPECT_EQ(texts(change.thirdKindObjects("Roof")), Texts{});
    EXPECT_EQ(texts(change.changedParameters()), Texts{});
    EXPECT_EQ(texts(change.changedParameters("Zone", "Area")), Texts{});
    EXPECT_TRUE(change.record().empty());
    EXPECT_EQ(change.record().typeId("Zone"), TreeDifference::ChangeRecord::kNone);
}

// The adapter has no assignment: a moved-from one is asked from several
// threads at once, the first queries after the move among them, and moved again.
Row modelChangeAdapterRow() {
    return row<ModelChangeAdapter>(
        "ModelChangeAdapter",
        {[] { return ModelChangeAdapter(editedBuildingAndRoof()); }, expectEditedBuilding,
         [](const ModelChangeAdapter& empty) { onFourThreads([&empty] { expectNoChange(empty); }); },
         [](ModelChangeAdapter& movedFrom) {
             const ModelChangeAdapter again(std::move(movedFrom));
             expectNoChange(again);
             expectNoChange(movedFrom);
         }});
}

// Each connection made registers a new name in the fixture's pool.
struct PoolFixture {
    CallbackConnection connect() {
        auto agent =
            std::make_shared<CallbackAgent>(StateCallback{&TestCallback, nullptr}, std::vector<std::string>{"Zone"},
                                            std::vector<std::string>{}, CallbackAgent::FirstKind, false);
        return pool.connect("agent " + std::to_string(++connections), std::move(agent));
    }

    StateList states{ModelTree()};
    CallbackPool pool{states};
    int connections = 0;
};

// A plain connection leaves its registration when it goes; a moved-from one
// is not connected.
Row callbackConnectionRow() {
    return {"CallbackConnection", [] {
                PoolFixture fixture;
                checkMoves(MoveCase<CallbackConnection>{
                    [&fixture] { return fixture.connect(); },
                    [](const CallbackConnection& made) { EXPECT_TRUE(made.connected()); },
                    [](const CallbackConnection& empty) { EXPECT_FALSE(empty.connected()); }});
            }};
}

// The check of a moved-from scoped connection while its target lives tells a
// move that gave the registration away from one that copied it.
Row scopedCallbackConnectionRow() {
    return {"ScopedCallbackConnection", [] {
                PoolFixture fixture;
                checkMoves(MoveCase<vadrel::ScopedCallbackConnection>{
                    [&fixture] { return vadrel::ScopedCallbackConnection(fixture.connect()); },
                    [](const vadrel::ScopedCallbackConnection& made) { EXPECT_TRUE(made.connected()); },
                    [](const vadrel::ScopedCallbackConnection& empty) { EXPECT_FALSE(empty.connected()); }});
                EXPECT_EQ(fixture.pool.callbackNames(), Texts{})
                    << "each registration went with the scoped connection holding it";
            }};
}

Row modelAspectRow() {
    return row<ModelAspect>("ModelAspect", {[] {
                                                ModelAspect aspect = ModelAspect::all();
                                                aspect.insert(kLongName);
                                                return aspect;
                                            },
                                            [](const ModelAspect& made) {
                                                EXPECT_TRUE(made.allTypes());
                                                EXPECT_EQ(made.types(), std::set<std::string>{kLongName});
                                            },
                                            [](const ModelAspect& empty) {
                                                EXPECT_FALSE(empty.allTypes());
                                                EXPECT_EQ(empty.types(), std::set<std::string>{});
                                            }});
}

// The handle collects into a list of the row's own: applying it to a zone
// entry adds the zone's name, a handle without a visitor adds nothing.
Row applyableRow() {
    return {"Applyable", [] {
                std::vector<std::string> names;
                const ModelEntry zone(path("/Zone:" + kLongName), {});
                const auto namesAdded = [&names, &zone](const Applyable<ModelEntry>& handle) {
                    names.clear();
                    EXPECT_FALSE(handle.apply(zone));
                    return names;
                };
                const auto make = [&names] { return makeCollectNamesOfType({"Zone", &names}); };
                const auto expectMade = [&namesAdded](const Applyable<ModelEntry>& made) {
                    EXPECT_EQ(made.tag(), 3);
                    EXPECT_EQ(namesAdded(made), Texts{kLongName});
                };
                const auto expectEmpty = [&namesAdded](const Applyable<ModelEntry>& empty) {
                    EXPECT_EQ(empty.tag(), 0);
                    EXPECT_EQ(namesAdded(empty), Texts{});
                };
                checkMoves(MoveCase<Applyable<ModelEntry>>{make, expectMade, expectEmpty});
            }};
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table{objectPathRow(),
                                        parameterPathRow(),
                                        typePathRow(),
                                        persistentHashMapRow(),
                                        modelTreeRow(),
                                        modelEntryRow(),
                                        checkpointRow(),
                                        treeDifferenceRow(),
                                        modelChangeAdapterRow(),
                                        callbackConnectionRow(),
                                        scopedCallbackConnectionRow(),
                                        modelAspectRow(),
                                        applyableRow()};
    return table;
}

TEST(MovedFromValuesTest, AMovedFromValueReadsAsTheEmptyValueAndTakesANewOne) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.type);
        row.check();
    }
}

} // namespace
