// The frame, object lifetimes and references as components see them.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/sched/routine.h"

namespace glom {
namespace {

// The world's frame, object lifetimes and references are tested by what components observe.
// Recorder's hooks append "Object.hook" strings through gCalls to the fixture's list, and tests
// compare that list with the expected order of calls. SetUp must point gCalls at the list before a
// component is added, and TearDown clears it again. Tests about empty references read the log
// instead, which SetUp drains first.
std::vector<std::string>* gCalls = nullptr;

void record(const Component& c, const char* what) {
    if (gCalls) gCalls->push_back(c.object().name() + "." + what);
}

// Overrides every hook the tests count. UseTarget follows `target` without checking it, which is
// how a test provokes the empty-reference error.
class Recorder : public Component {
public:
    void onCreate() override { record(*this, "create"); }
    void onStart() override { record(*this, "start"); }
    void onUpdate() override { record(*this, "update"); }
    void onLateUpdate() override { record(*this, "late"); }
    void onFixedUpdate() override { record(*this, "fixed"); }
    void onDestroy() override { record(*this, "destroy"); }
    void Ping() { record(*this, "ping"); }

    Ref<SceneObject> target;
    void UseTarget() { gCalls->push_back(target->name()); }
};
// These strings are how the op is found at run time: invoke(r, "UseTarget", ...) reaches the
// method by name.
const TypeRegistration<Recorder> recorderReg("TestRecorder", [](auto& t) {
    t.field("target", &Recorder::target);
    t.op("Ping", &Recorder::Ping);
    t.op("UseTarget", &Recorder::UseTarget);
});

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls = &calls;
        // Drops lines that earlier tests left in the shared log, so a test can expect an exact
        // number of new ones.
        log().takeNew();
    }
    // Runs before the fixture's members are destroyed, so a hook called while `world` is torn down
    // finds null and record() does nothing.
    void TearDown() override { gCalls = nullptr; }
    std::vector<std::string> calls;
    World world;
};

TEST_F(WorldTest, FrameRunsHooksInOrderAndStartsOnce) {
    auto& a = world.create("A");
    a.addComponent<Recorder>();
    world.frame(0.02f);
    world.frame(0.02f);
    // A frame of 0.02 is worth exactly one fixed step. Create comes with addComponent, start just
    // before the first step, and the second frame repeats the rest without another start.
    std::vector<std::string> expected = {"A.create", "A.start", "A.fixed", "A.update", "A.late", "A.fixed", "A.update", "A.late"};
    EXPECT_EQ(calls, expected);
}

// Spawns a recorder on a new object in its first step, as a level spawns a creature.
class Spawner : public Component {
public:
    void onFixedUpdate() override {
        record(*this, "fixed");
        // Without the flag each further step would add another Child.
        if (!spawned) world().create("Child").addComponent<Recorder>();
        spawned = true;
    }
    bool spawned = false;
};

TEST_F(WorldTest, EveryComponentStartsBeforeItsFirstStepWhateverTheFrameTime) {
    // A long first frame runs several steps; the spawn of the first step is set up before the
    // second one reaches it, and none of them skip the start.
    for (float dt : {1.0f / 60, 0.02f, 0.05f, 0.1f, 1.0f}) {
        // A fresh world for each frame time, so that every round has a first frame of its own.
        World w;
        calls.clear();
        w.create("A").addComponent<Spawner>();
        w.frame(dt);
        w.frame(dt);
        std::vector<std::string> seen;
        for (const std::string& c : calls) {
            std::string obj = c.substr(0, c.find('.'));
            std::string what = c.substr(c.find('.') + 1);
            if (what == "start") seen.push_back(obj);
            if (what == "fixed" || what == "update") {
                // A is a Spawner, which does not record its start, so only Child can be checked
                // against `seen`.
                bool started = obj == "A" || std::find(seen.begin(), seen.end(), obj) != seen.end();
                EXPECT_TRUE(started) << obj << " got " << what << " before its start at dt " << dt;
            }
        }
        // At 0.02 a step, a frame of 0.05 owes two steps: the first spawns Child and the second
        // must already reach it. Shorter frames have no second step to check.
        if (dt >= 0.05f) {
            EXPECT_NE(std::find(calls.begin(), calls.end(), "Child.fixed"), calls.end())
                << "the spawn missed the frame's later steps at dt " << dt;
        }
    }
}

// `rb` is named but left empty, so using it in onUpdate is the error under test. The type has no
// registration, and the log shows it as plain "Component".
class SelfReferencing : public Component {
public:
    void onUpdate() override { rb->setEnabled(false); }
    Ref<Component> rb{"rb"};
};

TEST_F(WorldTest, AnEmptyHandleIsReportedWithObjectComponentCallbackAndItsName) {
    world.create("Ball").addComponent<SelfReferencing>();
    world.frame(0.02f);
    std::vector<Log::Line> lines = log().takeNew();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Log::render(lines[0]), "error: Ball (Component): onUpdate: missing reference 'rb'");
}

TEST_F(WorldTest, DisabledComponentGetsNoCallsAndInactiveObjectsNeither) {
    auto& a = world.create("A");
    auto& r = a.addComponent<Recorder>();
    auto& b = world.create("B");
    b.addComponent<Recorder>();
    // Drops the two create calls, so that anything recorded from here on is a call that should not
    // have come.
    calls.clear();
    r.setEnabled(false);
    b.setActive(false);
    world.frame(0.02f);
    EXPECT_TRUE(calls.empty()) << calls.front();
}

TEST_F(WorldTest, FixedStepsAreBoundedAndStopWhenPaused) {
    auto& a = world.create("A");
    a.addComponent<Recorder>();
    // Also clears the list, so each count covers just the frames since the previous one.
    auto countFixed = [&] {
        int n = 0;
        for (auto& c : calls) n += c == "A.fixed";
        calls.clear();
        return n;
    };
    world.frame(1.0f);  // 50 steps owed, at most 10 taken
    EXPECT_EQ(countFixed(), Time::kMaxStepsPerFrame);
    // 0.1 / 0.02 is 5. Had the 40 steps left over from the long frame been kept, this frame would
    // run into the limit of 10 again.
    world.frame(0.1f);  // the backlog was dropped: 5 steps
    EXPECT_EQ(countFixed(), 5);

    // A scale of 0 stops game time and with it the fixed steps, while the unscaled delta still
    // reports the real length of the frame.
    world.time().timeScale = 0;
    double before = world.time().time;
    world.frame(0.5f);
    EXPECT_EQ(countFixed(), 0);
    EXPECT_EQ(world.time().time, before);
    EXPECT_FLOAT_EQ(world.time().unscaledDeltaTime, 0.5f);
}

TEST_F(WorldTest, DestroyAtEndOfFrameAfterDelayAndAtOnce) {
    auto& a = world.create("A");
    auto& b = world.create("B");
    auto& c = world.create("C");
    for (auto* o : {&a, &b, &c}) o->addComponent<Recorder>();
    Ref<SceneObject> ra(&a), rb(&b), rc(&c);
    world.frame(0.02f);
    calls.clear();

    world.destroy(a);
    EXPECT_TRUE(ra.get());  // still there until the frame ends
    world.destroy(b, 0.5f);
    world.destroyImmediate(c);
    EXPECT_FALSE(rc.get());
    // Only C has received its onDestroy; A waits for the end of the frame and B for its delay.
    EXPECT_EQ(calls, std::vector<std::string>{"C.destroy"});
    world.frame(0.02f);
    EXPECT_FALSE(ra.get());
    EXPECT_TRUE(rb.get());
    // Together with the frame above this makes 31 * 0.02 = 0.62 seconds, past B's delay of 0.5.
    for (int i = 0; i < 30; ++i) world.frame(0.02f);
    EXPECT_FALSE(rb.get());
    EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(WorldTest, EmptyReferenceEndsTheCallbackWithANamedError) {
    auto& a = world.create("A");
    auto& r = a.addComponent<Recorder>();
    auto& gone = world.create("Gone");
    r.target = Ref<SceneObject>(&gone);
    // Destroying the object empties r.target, so UseTarget meets a missing reference and not a
    // dangling pointer.
    world.destroyImmediate(gone);
    LiveContext ctx(world);
    // guard() ends the failing callback and turns its error into a log line, so the test carries
    // on after it.
    world.guard(r, "UseTarget", [&] { r.type()->invoke(r, "UseTarget", nullptr, &ctx); });
    auto lines = log().takeNew();
    ASSERT_FALSE(lines.empty());
    const std::string& line = lines.back().text;
    EXPECT_NE(line.find("A"), std::string::npos) << line;
    EXPECT_NE(line.find("TestRecorder"), std::string::npos) << line;
    EXPECT_NE(line.find("target"), std::string::npos) << line;
    world.frame(0.02f);  // the game goes on
}

TEST_F(WorldTest, InstantiateRemapsReferencesIntoTheCopy) {
    auto& original = world.create("Original");
    auto& child = world.create("Child", &original);
    // One reference points inside the copied tree and the child's points outside it; instantiate
    // has to treat the two differently.
    original.addComponent<Recorder>().target = Ref<SceneObject>(&child);
    auto& outside = world.create("Outside");
    child.addComponent<Recorder>().target = Ref<SceneObject>(&outside);

    auto& copy = world.instantiate(original, Vec3(1, 2, 3), Quat(1, 0, 0, 0));
    EXPECT_EQ(copy.transform().position(), Vec3(1, 2, 3));
    auto* copyChild = copy.child("Child");
    ASSERT_NE(copyChild, nullptr);
    EXPECT_EQ(copy.getComponent<Recorder>()->target.get(), copyChild);       // inside: the copy's own
    EXPECT_EQ(copyChild->getComponent<Recorder>()->target.get(), &outside);  // outside: shared
}

TEST_F(WorldTest, TagLookupSeesOnlyActiveObjects) {
    auto& a = world.create("A");
    auto& b = world.create("B");
    auto& c = world.create("C", &b);
    for (auto* o : {&a, &b, &c}) o->setTag("Sticky1");
    // C is a child of B and is hidden with it, although its own active flag was not touched, so A
    // alone is found.
    b.setActive(false);
    auto found = world.findAllWithTag("Sticky1");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], &a);
    b.setActive(true);
    c.setTag("Ground");
    // Three objects had the tag; with B active again and C retagged, A and B remain.
    EXPECT_EQ(world.findAllWithTag("Sticky1").size(), 2u);
    EXPECT_EQ(world.findWithTag("Ground"), &c);
}

}  // namespace
}  // namespace glom
