// What a callable that takes the call information is told about each call:
// the kinds of change that brought its context, the path the context names
// under the watch, the newest state and the one the pass compared with.

#include "callback/Callback.h"

#include "support/RecordingAgents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::appendState;
using vadrel::CallInfo;

// One call as the callable saw it.
struct Told {
    std::string context;
    CallbackAgent::CallbackSpec kinds;
    std::string path;
    bool inState;    // the path's object is in state()
    bool inPrevious; // there is a previous() and the path's object is in it

    bool operator==(const Told& other) const {
        return context == other.context && kinds == other.kinds && path == other.path && inState == other.inState &&
               inPrevious == other.inPrevious;
    }
};

void PrintTo(const Told& told, std::ostream* os) {
    *os << told.context << " kinds " << told.kinds << " path " << told.path << " in state " << told.inState
        << " in previous " << told.inPrevious;
}

using Tolds = std::vector<Told>;

constexpr CallbackAgent::CallbackSpec kNone{};
const auto kEvery = vadrel::Added | vadrel::Changed | vadrel::Removed;

// A storey whose zone holds walls w1 (with an area) and w2; the edit
// changes w1's area, removes w2 and adds w3.
class CallInfoTest : public ::testing::Test {
protected:
    CallInfoTest() {
        appendState(states, [](ModelEditor& editor) {
            editor.setParameter(ObjectPath("/Storey:s1/Zone:z1/Wall:w1"), "Area", RealParameter(10.0))
                .addObject(ObjectPath("/Storey:s1/Zone:z1/Wall:w2"));
        });
    }

    // Registers an agent whose callable records what it is told.
    void watch(const std::vector<std::string>& objectPaths, const std::vector<std::string>& parameterPaths,
               CallbackAgent::CallbackSpec spec, std::shared_ptr<CallbackAgent>* made = nullptr) {
        auto agent = vadrel::makeCallbackAgent(
            [this](const Context& context, const CallInfo& info) {
                told.push_back({vadrel::contextText(context), info.kinds(), info.path().text(),
                                findEntry(info.state(), info.path()) != nullptr,
                                info.previous() != nullptr && findEntry(*info.previous(), info.path()) != nullptr});
            },
            objectPaths, parameterPaths, spec);
        agent->unsetPending();
        if (made != nullptr) {
            *made = agent;
        }
        pool.addCallback("agent", agent);
    }

    void edit() {
        appendState(states, [](ModelEditor& editor) {
            editor.setParameter(ObjectPath("/Storey:s1/Zone:z1/Wall:w1"), "Area", RealParameter(11.0))
                .removeObject(ObjectPath("/Storey:s1/Zone:z1/Wall:w2"))
                .addObject(ObjectPath("/Storey:s1/Zone:z1/Wall:w3"));
        });
    }

    StateList states{ModelTree()};
    CallbackPool pool{states};
    Tolds told;
};

const std::string w1 = "{Storey: s1, Wall: w1, Zone: z1}";
const std::string w2 = "{Storey: s1, Wall: w2, Zone: z1}";
const std::string w3 = "{Storey: s1, Wall: w3, Zone: z1}";

TEST_F(CallInfoTest, EachKindOfChangeIsTold) {
    watch({"Storey/Zone/Wall"}, {}, kEvery);
    pool.invokeCallbacks();
    told.clear();
    edit();
    pool.invokeCallbacks();
    EXPECT_EQ(told, (Tolds{{w1, vadrel::Changed, "/Storey:s1/Zone:z1/Wall:w1", true, true},
                           {w2, vadrel::Removed, "/Storey:s1/Zone:z1/Wall:w2", false, true},
                           {w3, vadrel::Added, "/Storey:s1/Zone:z1/Wall:w3", true, false}}));
}

// The siblings of an "_all_" watch come with the kinds of the reported
// objects that brought them; a wall met both as changed and as a sibling of
// the added one is told both.
TEST_F(CallInfoTest, SiblingsOfAnAllWatchCarryTheKindsThatBroughtThem) {
    watch({"Storey/Zone/Wall:_all_"}, {}, vadrel::Added | vadrel::Changed);
    pool.invokeCallbacks();
    told.clear();
    edit();
    pool.invokeCallbacks();
    EXPECT_EQ(told, (Tolds{{w1, vadrel::Added | vadrel::Changed, "/Storey:s1/Zone:z1/Wall:w1", true, true},
                           {w3, vadrel::Added | vadrel::Changed, "/Storey:s1/Zone:z1/Wall:w3", true, false}}));
}

// A watch names its contexts by its own shape: "Zone/Wall" leaves the storey out.
TEST_F(CallInfoTest, ThePathIsTheContextUnderTheWatchShape) {
    watch({"Zone/Wall"}, {}, vadrel::Changed);
    pool.invokeCallbacks();
    told.clear();
    edit();
    pool.invokeCallbacks();
    EXPECT_EQ(told, (Tolds{{w1, vadrel::Changed, "/Zone:z1/Wall:w1", false, false}}));
}

TEST_F(CallInfoTest, AParameterWatchNamesTheOwnerOfTheChangedParameter) {
    watch({}, {"Storey/Zone/Wall/Area"}, vadrel::Changed);
    pool.invokeCallbacks();
    told.clear();
    edit();
    pool.invokeCallbacks();
    EXPECT_EQ(told, (Tolds{{w1, vadrel::Changed, "/Storey:s1/Zone:z1/Wall:w1", true, true}}));
}

TEST_F(CallInfoTest, AnExpressionContextHasNoKind) {
    std::shared_ptr<CallbackAgent> agent;
    watch({"Roof"}, {}, kEvery, &agent);
    agent->replaceAffectedExprParams({ParameterPath("/Storey:s1/Zone:z1/Wall:w2/Height")});
    agent->setPending();
    pool.invokeCallbacks();
    EXPECT_EQ(told, (Tolds{{w2, kNone, "/Storey:s1/Zone:z1/Wall:w2", true, false}}));
}

TEST_F(CallInfoTest, ATargetedRunTellsThePathGivenAndTheNewestState) {
    watch({"Storey/Zone/Wall"}, {"Storey/Zone/Wall/Area"}, kEvery);
    pool.invokeCallbacksFor({"/Storey:s1/Zone:z1/Wall:w1"}, {"/Storey:s1/Zone:z1/Wall:w2/Area"});
    EXPECT_EQ(told, (Tolds{{w1, kNone, "/Storey:s1/Zone:z1/Wall:w1", true, false},
                           {w2, kNone, "/Storey:s1/Zone:z1/Wall:w2", true, false}}));
}

// A context that two objects bring, one changed and one added, is one call
// with both kinds.
TEST_F(CallInfoTest, OneContextOfSeveralObjectsHasAllTheirKinds) {
    watch({"Wall"}, {}, kEvery);
    pool.invokeCallbacks();
    told.clear();
    appendState(states, [](ModelEditor& editor) {
        editor.setParameter(ObjectPath("/Storey:s1/Zone:z1/Wall:w1"), "Area", RealParameter(12.0))
            .addObject(ObjectPath("/Zone:z1/Storey:s1/Wall:w1"));
    });
    pool.invokeCallbacks();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].context, w1);
    EXPECT_EQ(told[0].kinds, vadrel::Added | vadrel::Changed);
}

} // namespace
