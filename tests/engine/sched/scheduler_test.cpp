// Repeating invocations and routines, as the game's timers rely on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/sched/routine.h"

namespace glom {
namespace {

class Timed : public Component {
public:
    // No hooks are asked for, so the component acts only through the invocations and routines a
    // test starts.
    Timed() { setHooks(kHookNone); }
    std::vector<double> ticks;
    std::vector<std::string> steps;
    void Tick() { ticks.push_back(world().time().time); }
    Routine ThreeSteps() {
        steps.push_back("first");
        co_await WaitSeconds{1.0};
        steps.push_back("after 1 s");
        co_await NextFrame{};
        steps.push_back("next frame");
    }
    Routine Failing() {
        co_await NextFrame{};
        throw std::runtime_error("boom");
    }
};
// Binds the text "Tick" to the method; invokeRepeating below finds its target by this name.
const TypeRegistration<Timed> timedReg("TestTimed", [](auto& t) { t.op("Tick", &Timed::Tick); });

// Game time advances by frames × dt × timeScale, so 26 frames at the default step make 2.6 s.
void run(World& w, int frames, float dt = 0.1f) {
    for (int i = 0; i < frames; ++i) w.frame(dt);
}

TEST(Scheduler, RepeatingInvocationWaitsItsDelayThenItsPeriodAndEndsWithItsObject) {
    World w;
    auto& o = w.create("Spawner");
    auto& t = o.addComponent<Timed>();
    t.invokeRepeating("Tick", 0.5f, 1.0f);
    run(w, 26);  // 2.6 s
    // Due at 0.5, 1.5 and 2.5 s; the fourth tick would come at 3.5 s, after the 2.6 s run here.
    ASSERT_EQ(t.ticks.size(), 3u);
    EXPECT_NEAR(t.ticks[0], 0.5, 1e-6);
    EXPECT_NEAR(t.ticks[1], 1.5, 1e-6);
    EXPECT_NEAR(t.ticks[2], 2.5, 1e-6);
    // Taken before the destroy, so the test can ask whether the object is gone without touching o
    // again.
    Ref<SceneObject> ro(&o);
    w.destroy(o);
    run(w, 30);
    EXPECT_FALSE(ro.get());
    EXPECT_EQ(w.scheduler().invocationCount(), 0u);
}

TEST(Scheduler, RoutineRunsItsFirstStepAtOnceAndWaitsGameTime) {
    World w;
    auto& t = w.create("Ball").addComponent<Timed>();
    t.startRoutine(t.ThreeSteps());
    EXPECT_EQ(t.steps, std::vector<std::string>{"first"});

    w.time().timeScale = 0;  // paused: no game time passes, so the wait never ends
    run(w, 50);
    EXPECT_EQ(t.steps.size(), 1u);

    w.time().timeScale = 1;
    run(w, 10);  // 1.0 s
    // The tenth frame ends the 1 s wait, and the routine then stops at NextFrame, so the third
    // step must not run in the same frame.
    EXPECT_EQ(t.steps.size(), 2u);
    run(w, 1);
    EXPECT_EQ(t.steps.back(), "next frame");
    EXPECT_EQ(w.scheduler().routineCount(), 0u);
}

TEST(Scheduler, RoutinesAndInvocationsStopWhilePausedAndOverlap) {
    World w;
    auto& t = w.create("Ball").addComponent<Timed>();
    t.invokeRepeating("Tick", 0.1f, 0.1f);
    t.startRoutine(t.ThreeSteps());
    t.startRoutine(t.ThreeSteps());  // routines may overlap
    EXPECT_EQ(t.steps.size(), 2u);
    w.time().timeScale = 0;
    run(w, 20);
    EXPECT_TRUE(t.ticks.empty());
    w.time().timeScale = 1;
    run(w, 12);
    // Two routines of three steps each: both resume after about 1 s and finish a frame later,
    // within the 1.2 s run.
    EXPECT_EQ(t.steps.size(), 6u);
}

TEST(Scheduler, RoutineEndsWithItsOwnerAndAFailureIsLogged) {
    World w;
    auto& o = w.create("Owner");
    auto& t = o.addComponent<Timed>();
    t.startRoutine(t.ThreeSteps());
    w.destroy(o);
    // 2 s is longer than the routine's 1 s wait, so a routine that outlived its owner would resume
    // here and write to a destroyed component.
    run(w, 20);
    EXPECT_EQ(w.scheduler().routineCount(), 0u);

    auto& t2 = w.create("Other").addComponent<Timed>();
    // Takes the lines logged so far, so the next takeNew() returns only what the failing routine
    // caused.
    log().takeNew();
    t2.startRoutine(t2.Failing());
    run(w, 2);
    auto lines = log().takeNew();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().text.find("Other"), std::string::npos) << lines.back().text;
    EXPECT_NE(lines.back().text.find("boom"), std::string::npos) << lines.back().text;
    EXPECT_EQ(lines.back().level, Log::Level::Error);
    EXPECT_EQ(w.scheduler().routineCount(), 0u);
}

}  // namespace
}  // namespace glom
