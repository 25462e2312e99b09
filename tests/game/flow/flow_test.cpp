// Moving between scenes: the fader, the menu, the level list's lock, the level panels, pause and
// the game mode that outlives scene loads. Scenes come from tests/data/flow.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/sched/routine.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"
#include "game/flow/game_mode.h"
#include "game/flow/panels.h"
#include "game/flow/scene_fader.h"
#include "tests/frame_step.h"

namespace glom {
namespace {

// Stands in for a level's timers: a repeating call every second and a routine waiting on game
// time, both of which a pause must hold.
class FlowTestTicker : public Component {
public:
    // Passing kHookNone does not keep onStart from running: the tick counts the tests read come
    // from the timers set up there.
    FlowTestTicker() { setHooks(kHookNone); }
    int ticks = 0;
    bool waited = false;
    void onStart() override {
        // The target is given by name, so Tick has to stay registered as an op under the same
        // string below. First call at 1 s, then one a second: 3.1 s of game time gives 3 ticks.
        invokeRepeating("Tick", 1, 1);
        startRoutine(WaitThenMark());
    }
    void Tick() { ++ticks; }
    // Sets its flag once, after 2 s of game time. Until then it counts as a live routine, which
    // the fade-in test relies on when it expects one routine left.
    Routine WaitThenMark() {
        co_await WaitSeconds{2};
        waited = true;
    }
};
const TypeRegistration<FlowTestTicker> tickerReg("FlowTestTicker", [](auto& t) {
    t.field("ticks", &FlowTestTicker::ticks);
    t.op("Tick", &FlowTestTicker::Tick);
});

// Drives one World by hand, frame by frame, so every wait is a number of simulated frames and no
// test depends on the wall clock. Most tests load a scene, click or call something, run some
// frames and then look at the scene name, the store, the log or the overlay's alpha.
class FlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The statics, such as GameMode's flags, belong to the process and not to the World, so a
        // new World alone would still see what the previous test left in them.
        Statics::instance().resetAll();
        // Drops lines logged before this test, so that tests which search or count the log see
        // their own messages.
        log().takeNew();
        world.addSceneFolder(std::filesystem::path(GLOM_TEST_DATA) / "flow");
    }
    void TearDown() override { Statics::instance().resetAll(); }

    // The ASSERT leaves this helper and not the calling test, so a caller carries on after a
    // failed load. On success one frame has already passed on return, which is why alpha
    // expectations are off by one kFrame.
    void load(const char* scene) {
        std::string err;
        ASSERT_TRUE(world.loadScene(scene, &err)) << err;
        world.frame(kFrame);  // the scene's start hooks
    }
    void run(double seconds) {
        // Adding 0.5 rounds to the nearest whole frame at 60 a second when the cast cuts off the
        // fraction: 0.5 s gives 30 frames, and 1.7 s gives 102.
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) world.frame(kFrame);
    }
    // Frames until the active scene is no longer `scene` (at most `limit` frames).
    int framesUntilLeaving(const std::string& scene, int limit = 600) {
        for (int i = 1; i <= limit; ++i) {
            world.frame(kFrame);
            // Compares names, so a reload of the same scene goes unnoticed here; framesUntilReload
            // covers that case. The returned count includes the frame in which the scene changed.
            if (world.sceneName() != scene) return i;
        }
        // A timeout gives -1, which fails the callers' lower bounds. Callers that ignore the
        // result check the scene name afterwards instead.
        return -1;
    }
    // Frames until the scene is loaded again under the same name (its objects are new).
    int framesUntilReload(int limit = 600) {
        // The name stays the same across a reload, so the sign is this reference turning empty
        // when the old object is destroyed. The scene must contain a Ticker: without one the
        // reference starts empty and the first frame would count as a reload.
        Ref<SceneObject> old(world.find("Ticker"));
        for (int i = 1; i <= limit; ++i) {
            world.frame(kFrame);
            if (!old) return i;
        }
        return -1;
    }
    // The process id keeps test programs running side by side apart. Leftovers are deleted but the
    // folder itself is not created here, and the calling test removes it at its end.
    std::filesystem::path tempDir(const char* what) {
        auto dir = std::filesystem::temp_directory_path() / ("glom-flow-" + std::string(what) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        return dir;
    }
    Button& button(const char* path) {
        SceneObject* o = world.find(path);
        // Throwing with the path makes a mistyped path or a missing Button fail the test with a
        // readable message instead of a null dereference.
        if (!o || !o->getComponent<Button>()) throw std::runtime_error(std::string("no button at ") + path);
        return *o->getComponent<Button>();
    }
    // The result tells whether the button accepted the click, not whether its handler succeeded: a
    // locked button gives false, while a handler that ends in an error still gives true.
    bool clicked(const char* path) { return button(path).click(); }
    float overlayAlpha() { return world.find("Fader/Overlay")->getComponent<Image>()->color().a; }
    FlowTestTicker& ticker() { return *world.find("Ticker")->getComponent<FlowTestTicker>(); }

    World world;
};

// --- the fader ---------------------------------------------------------------------------------

TEST_F(FlowTest, SceneStartsOpaqueAndFadesInAlongTheCurveWithAWhiteLabel) {
    load("FlowLevel");
    // The test curve is alpha = t: one frame into the fade-in, alpha is 1 - one frame.
    EXPECT_NEAR(overlayAlpha(), 1 - kFrame, 1e-5);
    Color label = world.find("Fader/Loading")->getComponent<Label>()->color();
    EXPECT_EQ(label, (Color{1, 1, 1, overlayAlpha()}));
    EXPECT_EQ(world.find("Fader/Overlay")->getComponent<Image>()->color().r, 0);
    // With the frame from load this makes 31 frames, so alpha is 1 - 31/60, about 0.483.
    run(0.5);
    EXPECT_NEAR(overlayAlpha(), 0.5 - kFrame, 1e-3);
    run(0.6);
    // The last step takes t to or just below 0, where the curve is clamped to its first value.
    EXPECT_NEAR(overlayAlpha(), 0, 1e-5);
    // After 67 frames, about 1.1 s, the fade-in is over, but the ticker's 2 s wait is not. A count
    // of 2 would mean that the fade routine never ended.
    EXPECT_EQ(world.scheduler().routineCount(), 1u) << "only the ticker's routine should be left";
}

TEST_F(FlowTest, FadeToLoadsTheSceneAfterAboutOneSecondOfGameTime) {
    load("FlowLevel");
    // Lets the fade-in finish, so that the fade-out alone sets the alpha measured below.
    run(1.2);
    auto& fader = *world.find("Fader")->getComponent<SceneFader>();
    LiveContext ctx(world);
    Json arg = "FlowLevel2";
    // Goes through the registered op with a JSON argument instead of a direct C++ call, so the
    // name and the argument conversion are tested too.
    fader.type()->invoke(fader, "FadeTo", &arg, &ctx);
    run(0.5);
    // The fade-out takes its first step in the call itself, so 30 frames later 31 steps are done
    // and alpha is 31/60.
    EXPECT_NEAR(overlayAlpha(), 0.5 + kFrame, 1e-3);
    // Adds the 30 frames already run, so the bounds below apply to the whole fade: about 60
    // frames, with a little room for rounding.
    int frames = 30 + framesUntilLeaving("FlowLevel");
    EXPECT_GE(frames, 58);
    EXPECT_LE(frames, 63);
    EXPECT_EQ(world.sceneName(), "FlowLevel2");
}

TEST_F(FlowTest, FadeOutStartedDuringFadeInWinsEachFrameAndStillLoads) {
    load("FlowLevel");
    // Leaves the fade-in at 13 frames, far from done. By the next check it would have reached 1 -
    // 31/60, about 0.48, while the fade-out stands at 19/60, about 0.32, so the two can be told
    // apart.
    run(0.2);
    world.find("Fader")->getComponent<SceneFader>()->fadeOut("FlowLevel2");
    // Both routines write the colours every frame; the later one writes last.
    run(0.3);
    EXPECT_NEAR(overlayAlpha(), 0.3 + kFrame, 1e-3);
    // 18 of about 60 frames are gone, so some 42 should remain. Fewer than 30 would mean that the
    // running fade-in had shortened the fade-out.
    EXPECT_GE(framesUntilLeaving("FlowLevel"), 30);
    EXPECT_EQ(world.sceneName(), "FlowLevel2");
}

TEST_F(FlowTest, UnknownSceneFailsAtTheEndOfTheFadeAndKeepsTheCurrentOne) {
    load("FlowLevel");
    world.find("Fader")->getComponent<SceneFader>()->fadeOut("NoSuchLevel");
    run(1.5);
    EXPECT_EQ(world.sceneName(), "FlowLevel");
    bool reported = false;
    for (const auto& l : log().takeNew())
        reported |= l.level == Log::Level::Error && l.text.find("no scene named 'NoSuchLevel'") != std::string::npos;
    EXPECT_TRUE(reported);
    // The old scene's objects must survive too, not just its name: a failed load may not tear the
    // scene down first.
    EXPECT_NE(world.find("Ticker"), nullptr);
}

// --- the main menu and the level list ----------------------------------------------------------

TEST_F(FlowTest, LevelLockFollowsStoredLevelReached) {
    // Button 2 is disabled by the scene itself; the lock never enables a button.
    struct Case {
        std::optional<int> stored;
        // Index 0 is button 1. Button n stays usable while n is at most the stored level, unless
        // the scene disabled it: a stored 3 passes buttons 1 to 3, and button 2 stays off.
        std::vector<bool> interactable;
    };
    const Case cases[] = {
        {std::nullopt, {true, false, false, false, false}},
        {1, {true, false, false, false, false}},
        {2, {true, false, false, false, false}},
        {3, {true, false, true, false, false}},
        {4, {true, false, true, true, false}},
        {5, {true, false, true, true, true}},
        {9, {true, false, true, true, true}},
        {0, {false, false, false, false, false}},
        {-3, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
        // The cases share one world and store, so the key must go before each case, or the absent
        // case would depend on its place in the table.
        world.store().deleteAll();
        if (c.stored) world.store().setInt(keys::LevelReached, *c.stored);
        load("FlowMenu");
        std::vector<bool> got;
        for (int i = 1; i <= 5; ++i) got.push_back(button(("LevelList/Level" + std::to_string(i)).c_str()).interactable());
        EXPECT_EQ(got, c.interactable);
    }
}

TEST_F(FlowTest, LevelButtonSelectsItsLevelThroughTheFaderAndLockedOnesDoNothing) {
    world.store().setInt(keys::LevelReached, 3);
    load("FlowMenu");
    EXPECT_FALSE(clicked("LevelList/Level4"));
    // Two seconds is longer than a fade, so a load wrongly started by the locked button would have
    // shown by now.
    run(2);
    EXPECT_EQ(world.sceneName(), "FlowMenu");
    EXPECT_TRUE(clicked("LevelList/Level3"));
    EXPECT_EQ(world.sceneName(), "FlowMenu") << "the scene changes only at the end of the fade";
    int frames = framesUntilLeaving("FlowMenu");
    EXPECT_GE(frames, 58);
    EXPECT_LE(frames, 63);
    EXPECT_EQ(world.sceneName(), "FlowLevel3");
}

TEST_F(FlowTest, PlayStartsItsLevelAndQuitLogsThenQuits) {
    load("FlowMenu");
    EXPECT_TRUE(clicked("Menu/Quit"));
    // Quitting just raises a request on the world. Frames still run afterwards, which lets the
    // same test go on to click Play.
    EXPECT_TRUE(world.quitRequested());
    auto lines = log().takeNew();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "Exciting...");
    EXPECT_EQ(lines.back().level, Log::Level::Info);

    EXPECT_TRUE(clicked("Menu/Play"));
    framesUntilLeaving("FlowMenu");
    EXPECT_EQ(world.sceneName(), "FlowLevel");
}

TEST_F(FlowTest, MissingFaderEndsTheCallWithAnErrorNamingTheField) {
    load("FlowMenu");
    world.find("Menu")->getComponent<MainMenu>()->sceneFader.reset();
    log().takeNew();
    // The click itself is accepted; the error comes from the handler when it needs the missing
    // fader. Exactly one log line after two seconds also shows that nothing repeats the failure
    // each frame.
    EXPECT_TRUE(clicked("Menu/Play"));
    run(2);
    EXPECT_EQ(world.sceneName(), "FlowMenu");
    auto lines = log().takeNew();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Log::Level::Error);
    EXPECT_NE(lines[0].text.find("Menu (MainMenu)"), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find("sceneFader"), std::string::npos) << lines[0].text;
}

// --- the level panels --------------------------------------------------------------------------

TEST_F(FlowTest, ContinueStoresItsLevelWithoutSavingAndFadesToTheNextLevel) {
    auto dir = tempDir("progress");
    world.setStore(Store::open(dir / Store::kFileName));
    // Starts above the 2 that Continue stores, so the test can tell a plain overwrite from one
    // that keeps the higher level.
    world.store().setInt(keys::LevelReached, 5);
    world.store().save();
    load("FlowLevel");
    world.find("Canvas/Complete")->setActive(true);  // the ball shows it on a win
    EXPECT_TRUE(clicked("Canvas/Complete/Continue"));
    // Stored as it is (lowering the reached level), but left for a later save.
    EXPECT_EQ(world.store().getInt(keys::LevelReached), 2);
    EXPECT_TRUE(world.store().dirty());
    // Opening the file a second time shows what is on disk, while world.store() shows the unsaved
    // value in memory.
    EXPECT_EQ(Store::open(dir / Store::kFileName)->getInt(keys::LevelReached), 5);

    int frames = framesUntilLeaving("FlowLevel");
    EXPECT_GE(frames, 58);
    EXPECT_LE(frames, 63);
    EXPECT_EQ(world.sceneName(), "FlowLevel2");
    // Takes the file-backed store out of the world before its folder is deleted.
    world.setStore(Store::inMemory());
    std::filesystem::remove_all(dir);
}

TEST_F(FlowTest, ResumeStoresItsLevelAndStays) {
    load("FlowLevel2");
    world.find("Canvas/Complete")->setActive(true);
    EXPECT_TRUE(clicked("Canvas/Complete/Resume"));
    EXPECT_EQ(world.store().getInt(keys::LevelReached), 3);
    run(2);
    EXPECT_EQ(world.sceneName(), "FlowLevel2");
}

TEST_F(FlowTest, PanelMenuButtonsGoToTheirMenuScene) {
    // How each panel comes up: the ball shows the first two, the pause button the third.
    struct Case {
        const char* button;
        std::function<void(World&)> show;
    };
    const Case cases[] = {
        {"Canvas/Complete/Menu", [](World& w) { w.find("Canvas/Complete")->setActive(true); }},
        {"Canvas/GameOver/Menu", [](World& w) { w.find("Manager")->getComponent<GameManager>()->EndGame(); }},
        {"Canvas/Pause/Panel/Menu", [](World& w) { w.find("Canvas/PauseButton")->getComponent<Button>()->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        load("FlowLevel");
        c.show(world);
        EXPECT_TRUE(clicked(c.button));
        framesUntilLeaving("FlowLevel");
        EXPECT_EQ(world.sceneName(), "FlowMenu");
        // The default of -1 stands for an absent key, since none of these buttons stores that
        // value.
        EXPECT_EQ(world.store().getInt(keys::LevelReached, -1), -1) << "only Continue and Resume store progress";
        // Matters for the third case, where opening the pause panel set the scale to 0: without
        // the reset the fade would wait and the menu would not load.
        EXPECT_EQ(world.time().timeScale, 1);
    }
}

TEST_F(FlowTest, GameOverRetryReloadsTheActiveSceneFromScratch) {
    load("FlowLevel2");
    run(3.1);
    EXPECT_EQ(ticker().ticks, 3);
    world.find("Manager")->getComponent<GameManager>()->EndGame();
    EXPECT_TRUE(world.find("Canvas/GameOver")->activeSelf());
    EXPECT_TRUE(clicked("Canvas/GameOver/Retry"));
    int frames = framesUntilReload();
    EXPECT_GE(frames, 58);
    EXPECT_LE(frames, 63);
    // The reload is noticed as soon as the old objects are gone; this frame runs the new scene's
    // start hooks before its state is read.
    world.frame(kFrame);
    EXPECT_EQ(world.sceneName(), "FlowLevel2");
    EXPECT_FALSE(world.find("Canvas/GameOver")->activeSelf()) << "the level should have restarted";
    EXPECT_EQ(ticker().ticks, 0);
}

// --- pause -------------------------------------------------------------------------------------

TEST_F(FlowTest, PauseStopsTimersRoutinesAndFadesUntilResumed) {
    load("FlowLevel");
    run(0.5);
    EXPECT_TRUE(clicked("Canvas/PauseButton"));
    EXPECT_TRUE(world.find("Canvas/Pause/Panel")->activeSelf());
    EXPECT_EQ(world.time().timeScale, 0);
    float heldAlpha = overlayAlpha();
    // These 600 frames would bring ten ticks, the end of the wait and a finished fade if game time
    // were moving.
    run(10);
    EXPECT_EQ(ticker().ticks, 0);
    EXPECT_FALSE(ticker().waited);
    EXPECT_EQ(overlayAlpha(), heldAlpha) << "the fade-in must stall while paused";

    EXPECT_TRUE(clicked("Canvas/Pause/Panel/Resume"));
    EXPECT_FALSE(world.find("Canvas/Pause/Panel")->activeSelf());
    EXPECT_EQ(world.time().timeScale, 1);
    // Game time goes on from the 31 frames before the pause: 31 + 126 = 157 frames, about 2.6 s,
    // hence two ticks and a finished 2 s wait.
    run(2.1);
    EXPECT_EQ(ticker().ticks, 2);
    EXPECT_TRUE(ticker().waited);
}

TEST_F(FlowTest, PauseRetryRunsTimeAgainThenReloadsAfterTheFade) {
    load("FlowLevel");
    run(1.7);
    EXPECT_TRUE(clicked("Canvas/PauseButton"));
    EXPECT_TRUE(clicked("Canvas/Pause/Panel/Retry"));
    EXPECT_FALSE(world.find("Canvas/Pause/Panel")->activeSelf());
    EXPECT_EQ(world.time().timeScale, 1);
    run(0.5);
    EXPECT_NEAR(overlayAlpha(), 0.5 + kFrame, 1e-3);
    // 103 frames had passed at the pause, about 1.7 s and one tick. The 30 since then reach about
    // 2.2 s, so the second tick falls within the fade.
    EXPECT_EQ(ticker().ticks, 2) << "time runs again during the fade";
    EXPECT_GT(framesUntilReload(), 0);
    world.frame(kFrame);
    EXPECT_EQ(world.sceneName(), "FlowLevel");
    EXPECT_EQ(ticker().ticks, 0);
    EXPECT_NEAR(overlayAlpha(), 1 - kFrame, 1e-5) << "the reloaded level fades in again";
}

TEST_F(FlowTest, PauseRetryWithThePanelHiddenStopsTimeAndTheFadeWaits) {
    load("FlowLevel");
    run(1.2);
    // Retry flips the pause state rather than clearing it. Called directly with the panel hidden,
    // it therefore pauses the game, and the fade it starts cannot advance.
    world.find("Canvas/Pause")->getComponent<PauseMenu>()->Retry();
    EXPECT_TRUE(world.find("Canvas/Pause/Panel")->activeSelf());
    EXPECT_EQ(world.time().timeScale, 0);
    run(5);
    EXPECT_EQ(world.sceneName(), "FlowLevel");
    EXPECT_EQ(ticker().ticks, 1);
    // Unpausing lets the waiting fade finish.
    EXPECT_TRUE(clicked("Canvas/Pause/Panel/Resume"));
    // Nearly the whole fade of about 60 frames is still to come, so a limit of 70 is enough and
    // also catches a fade that does not pick up promptly.
    EXPECT_GT(framesUntilReload(70), 0);
}

// --- game mode -----------------------------------------------------------------------------------

TEST_F(FlowTest, FreshInstallIsNormalModeWithTheNormalButtonGreyed) {
    GameMode::isSurvivalMode = true;  // whatever the flag was, the first start follows the store
    load("FlowMenu");
    EXPECT_FALSE(GameMode::isSurvivalMode);
    EXPECT_EQ(GameMode::Mode, 1);
    EXPECT_TRUE(GameMode::spawned);
    EXPECT_FALSE(button("Menu/Normal").interactable());
    EXPECT_TRUE(button("Menu/Survival").interactable());
}

TEST_F(FlowTest, ChoosingAModeStoresAndSavesItAndGreysItsButtonNextFrame) {
    auto dir = tempDir("mode");
    world.setStore(Store::open(dir / Store::kFileName));
    load("FlowMenu");

    EXPECT_TRUE(clicked("Menu/Survival"));
    EXPECT_TRUE(GameMode::isSurvivalMode);
    // In the store 1 means normal and 2 means survival. Reading through a second Store proves that
    // the value reached the file.
    EXPECT_EQ(Store::open(dir / Store::kFileName)->getInt(keys::GameMode), 2) << "saved at once";
    EXPECT_TRUE(button("Menu/Survival").interactable()) << "the handler looks only once a frame";
    world.frame(kFrame);
    EXPECT_FALSE(button("Menu/Survival").interactable());
    EXPECT_TRUE(button("Menu/Normal").interactable());

    EXPECT_TRUE(clicked("Menu/Normal"));
    EXPECT_FALSE(GameMode::isSurvivalMode);
    EXPECT_EQ(Store::open(dir / Store::kFileName)->getInt(keys::GameMode), 1);
    world.frame(kFrame);
    EXPECT_FALSE(button("Menu/Normal").interactable());
    EXPECT_TRUE(button("Menu/Survival").interactable());
    world.setStore(Store::inMemory());
    std::filesystem::remove_all(dir);
}

TEST_F(FlowTest, StoredModeSetsTheFlagAtFirstStartAndOddValuesChangeNothing) {
    struct Case {
        int stored;
        bool flagBefore;
        bool flagAfter;
        bool normalInteractable;
        bool survivalInteractable;
    };
    const Case cases[] = {
        {1, true, false, false, true},
        {2, false, true, true, false},
        {3, true, true, true, true},
        {0, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // GameMode's object survives scene loads, so a shared world would carry the first case's
        // instance into the later ones. Each case gets its own world.
        World w;
        w.addSceneFolder(std::filesystem::path(GLOM_TEST_DATA) / "flow");
        Statics::instance().resetAll();
        // Must follow resetAll, which would otherwise wipe the value this case starts from.
        GameMode::isSurvivalMode = c.flagBefore;
        w.store().setInt(keys::GameMode, c.stored);
        ASSERT_TRUE(w.loadScene("FlowMenu"));
        w.frame(kFrame);
        EXPECT_EQ(GameMode::isSurvivalMode, c.flagAfter);
        // Mode keeps the raw number even when it names no mode. With 3 stored the flag stays as it
        // was and neither button is greyed.
        EXPECT_EQ(GameMode::Mode, c.stored);
        EXPECT_EQ(w.find("Menu/Normal")->getComponent<Button>()->interactable(), c.normalInteractable);
        EXPECT_EQ(w.find("Menu/Survival")->getComponent<Button>()->interactable(), c.survivalInteractable);
    }
}

TEST_F(FlowTest, GameModeOutlivesSceneLoadsAsOneInstanceThatReadsTheStoreOnce) {
    load("FlowMenu");
    SceneObject* first = world.find("GameMode");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->persistent());
    EXPECT_TRUE(clicked("Menu/Survival"));

    load("FlowLevel");
    EXPECT_EQ(world.find("GameMode"), first);
    EXPECT_TRUE(GameMode::isSurvivalMode);

    // Back in the menu the scene brings a second GameMode: it removes itself at once, and the
    // survivor does not read the store again (a value written behind its back stays unread).
    world.store().setInt(keys::GameMode, 1);
    load("FlowMenu");
    std::size_t instances = 0;
    // Counts the roots because a lookup by name returns a single object and would hide a second
    // instance.
    for (SceneObject* r : world.roots())
        if (r->getComponent<GameMode>()) ++instances;
    EXPECT_EQ(instances, 1u);
    EXPECT_EQ(world.find("GameMode"), first);
    EXPECT_TRUE(GameMode::isSurvivalMode);
    EXPECT_EQ(GameMode::Mode, 1) << "Mode was read once, at the first start, from the fresh store";

    // The menu's mode buttons still work on this second visit, though the scene's own GameMode
    // copy is gone.
    world.store().setInt(keys::GameMode, 2);
    world.frame(kFrame);
    EXPECT_TRUE(clicked("Menu/Normal"));
    EXPECT_FALSE(GameMode::isSurvivalMode);
}

// --- objects kept across loads -------------------------------------------------------------------

TEST_F(FlowTest, DontDestoryKeepsItsObjectAndEveryLoadAddsACopy) {
    // Adds one for each root with this name, since several objects called Kept can exist at the
    // same time.
    auto keptCount = [&] {
        std::size_t n = 0;
        for (SceneObject* r : world.roots()) n += r->name() == "Kept";
        return n;
    };
    load("FlowMenu");
    EXPECT_EQ(keptCount(), 1u);
    load("FlowLevel");
    EXPECT_EQ(keptCount(), 1u);
    load("FlowMenu");
    // The survivor of the first visit and the copy from this load exist side by side; unlike
    // GameMode, the newcomer does not remove itself.
    EXPECT_EQ(keptCount(), 2u);
    // Keeping the object moves it out from under Keeper to the top level, so its old path finds
    // nothing, even for the fresh copy.
    EXPECT_EQ(world.find("Keeper/Kept"), nullptr);
}

}  // namespace
}  // namespace glom
