// The quality and frame-cap choices, the buttons that show them and the frame counter that
// outlives scene loads. Scenes come from tests/data/settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/platform/window.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"
#include "game/settings/fps_counter.h"
#include "game/settings/settings.h"
#include "game/settings/settings_buttons.h"
#include "tests/frame_step.h"

namespace glom {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Statics::instance().resetAll();
        log().takeNew();
        // The world's quality and the process-wide target start from values no start-up would choose.
        setQualityLevel(world, -7);
        setTargetFrameRate(-1);
        world.addSceneFolder(std::filesystem::path(GLOM_TEST_DATA) / "settings");
    }
    void TearDown() override {
        Statics::instance().resetAll();
        setTargetFrameRate(-1);
    }

    void load(const char* scene, float dt = kFrame) {
        std::string err;
        ASSERT_TRUE(world.loadScene(scene, &err)) << err;
        world.frame(dt);  // the start hooks
    }
    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) world.frame(dt);
    }
    Button& button(const char* name) { return *world.find(std::string("Canvas/") + name)->getComponent<Button>(); }
    // Which of a row of three buttons is greyed: "LMH" style string of 'x' (greyed) and '.' (live).
    std::string row(const char* a, const char* b, const char* c) {
        std::string s;
        for (const char* n : {a, b, c}) s += button(n).interactable() ? '.' : 'x';
        return s;
    }
    std::string qualityRow() { return row("Low", "Medium", "High"); }
    std::string capRow() { return row("30", "60", "Max"); }
    std::string counterText() { return world.find("FPSCounter/Text")->getComponent<Label>()->text(); }
    SettingsButtons& buttons() { return *world.find("Settings")->getComponent<SettingsButtons>(); }
    Store& store() { return world.store(); }

    World world;
};

// --- start-up --------------------------------------------------------------------------------

TEST_F(SettingsTest, FirstRunWithAnEmptyStoreChoosesLowQuality30FpsAndShowsTheCounter) {
    load("SettingsScreen");
    EXPECT_EQ(qualityLevel(world), 0);
    EXPECT_EQ(targetFrameRate(), 30);
    EXPECT_EQ(Settings::FPSCap, 0);
    ASSERT_TRUE(store().has(keys::Graphics));
    ASSERT_TRUE(store().has(keys::FPSCap));
    EXPECT_EQ(store().getInt(keys::Graphics, -1), 0);
    EXPECT_EQ(store().getInt(keys::FPSCap, -1), 0);
    EXPECT_FALSE(store().dirty()) << "both writes are saved at once";
    EXPECT_FALSE(store().has(keys::FPSCounterToggle)) << "the toggle is only read";
    EXPECT_EQ(FPSCounter::fpsToggle, 1);
    EXPECT_EQ(counterText(), "59 FPS");
    EXPECT_EQ(qualityRow(), "x..");
    EXPECT_EQ(capRow(), "x..");
}

TEST_F(SettingsTest, StoredChoicesAreAppliedAndShownWhenTheSceneStarts) {
    struct Case {
        int graphics, cap;
        int level, fps;
        const char* qualityRow;
        const char* capRow;
    };
    const Case cases[] = {
        {0, 0, 0, 30, "x..", "x.."},
        {1, 1, 1, 60, ".x.", ".x."},
        {2, 2, 2, 300, "..x", "..x"},
        {1, 2, 1, 300, ".x.", "..x"},
        // Out of range: the quality setter still gets the stored value, no button shows a choice
        // and no frame-rate target is set.
        {5, 5, 5, -1, "...", "..."},
        {-1, -3, -1, -1, "...", "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Graphics " + std::to_string(c.graphics) + ", FPSCap " + std::to_string(c.cap));
        setQualityLevel(world, -7);
        setTargetFrameRate(-1);
        store().setInt(keys::Graphics, c.graphics);
        store().setInt(keys::FPSCap, c.cap);
        store().save();
        load("SettingsScreen");
        EXPECT_EQ(qualityLevel(world), c.level);
        EXPECT_EQ(targetFrameRate(), c.fps);
        EXPECT_EQ(Settings::FPSCap, c.cap);
        EXPECT_EQ(world.find("Settings")->getComponent<Settings>()->qualitylevel, c.graphics);
        EXPECT_EQ(qualityRow(), c.qualityRow);
        EXPECT_EQ(capRow(), c.capRow);
        EXPECT_EQ(store().getInt(keys::Graphics, -99), c.graphics) << "the stored value is kept as it was";
        EXPECT_EQ(store().getInt(keys::FPSCap, -99), c.cap);
    }
}

TEST_F(SettingsTest, AStoredFPSCapOf5LeavesAnEarlierTargetAndTheButtonsAsTheyWere) {
    setTargetFrameRate(60);
    store().setInt(keys::FPSCap, 5);
    store().save();
    std::string err;
    ASSERT_TRUE(world.loadScene("SettingsScreen", &err)) << err;
    // A state the scene never sets itself: only this shows that the cap row is left alone.
    button("30").setInteractable(false);
    button("60").setInteractable(false);
    world.frame(kFrame);
    EXPECT_EQ(targetFrameRate(), 60);
    EXPECT_EQ(capRow(), "xx.");
    frames(3);
    EXPECT_EQ(capRow(), "xx.") << "the per-frame re-application leaves an unknown choice alone too";
}

TEST_F(SettingsTest, StoredHighQualityIsAppliedOnceAndNotStoredAgain) {
    // A cap that runs no operation, and a level written but not yet saved: a start-up that stored
    // the level again would also save it.
    store().setInt(keys::FPSCap, 7);
    store().save();
    store().setInt(keys::Graphics, 2);
    load("SettingsScreen");
    EXPECT_EQ(qualityLevel(world), 2);
    EXPECT_TRUE(store().dirty()) << "the level was stored again and saved";
    // Medium, by contrast, is stored by its operation, which saves.
    store().setInt(keys::Graphics, 1);
    load("SettingsScreen");
    EXPECT_EQ(qualityLevel(world), 1);
    EXPECT_FALSE(store().dirty());
}

// --- the buttons -------------------------------------------------------------------------------

TEST_F(SettingsTest, EachButtonAppliesStoresAndShowsItsChoice) {
    load("SettingsScreen");
    struct Case {
        const char* button;
        int level, fps, graphics, cap;
        const char* qualityRow;
        const char* capRow;
    };
    // Applied one after the other: each press keeps what the earlier ones chose in the other row.
    const Case cases[] = {
        {"High", 2, 30, 2, 0, "..x", "x.."}, {"Max", 2, 300, 2, 2, "..x", "..x"}, {"Medium", 1, 300, 1, 2, ".x.", "..x"},
        {"60", 1, 60, 1, 1, ".x.", ".x."},   {"Low", 0, 60, 0, 1, "x..", ".x."},  {"30", 0, 30, 0, 0, "x..", "x.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_TRUE(button(c.button).click());
        EXPECT_EQ(qualityLevel(world), c.level);
        EXPECT_EQ(targetFrameRate(), c.fps);
        EXPECT_EQ(store().getInt(keys::Graphics, -1), c.graphics);
        EXPECT_EQ(store().getInt(keys::FPSCap, -1), c.cap);
        EXPECT_EQ(Settings::FPSCap, c.cap);
        EXPECT_FALSE(store().dirty()) << "saved at once";
        EXPECT_EQ(qualityRow(), c.qualityRow);
        EXPECT_EQ(capRow(), c.capRow);
        frames(1);
        EXPECT_EQ(qualityRow(), c.qualityRow) << "the next frame shows the same";
        EXPECT_FALSE(button(c.button).click()) << "the chosen option is greyed";
    }
}

TEST_F(SettingsTest, EveryFrameTheRowsFollowTheShownChoiceNotTheButtonsState) {
    load("SettingsScreen");
    buttons().qualLevel = 2;
    buttons().FPSCap = 1;
    button("Low").setInteractable(false);
    frames(1);
    EXPECT_EQ(qualityRow(), "..x");
    EXPECT_EQ(capRow(), ".x.");
    // The component's copy is its own: the game-wide choice stays where the start-up put it.
    EXPECT_EQ(Settings::FPSCap, 0);
}

// --- the counter -------------------------------------------------------------------------------

TEST_F(SettingsTest, ALastFrameOf16Point7MsShows59Fps) {
    load("SettingsScreen", 0.0167f);
    EXPECT_EQ(counterText(), "59 FPS");
    struct Case {
        float dt;
        const char* text;
    };
    // Truncated, not rounded: a frame time just above 1/30 s (as 1/30 is in a float) reads 29.
    const Case cases[] = {{0.0167f, "59 FPS"}, {1.0f / 30, "29 FPS"}, {0.015625f, "64 FPS"},
                          {0.5f, "2 FPS"},     {2.0f, "0 FPS"},       {1.0f / 1024 / 1024, "1048576 FPS"}};
    for (const Case& c : cases) EXPECT_EQ(FPSCounter::figureText(c.dt), c.text) << c.dt;
    // A frame that took no time has no rate to show.
    EXPECT_EQ(FPSCounter::figureText(0), "");
    EXPECT_EQ(FPSCounter::figureText(1e-12f), "2147483647 FPS");
}

TEST_F(SettingsTest, TheFigureChangesAtMostOnceASecondAndShowsTheLastFrameOnly) {
    load("SettingsScreen", 0.02f);  // unscaled time 0.02 > _timer 0: refreshed, due after 1.02
    EXPECT_EQ(counterText(), "50 FPS");
    auto& counter = *world.find("FPSCounter")->getComponent<FPSCounter>();
    EXPECT_NEAR(counter._timer, 1.02f, 1e-5);
    // Frames of other lengths within the second do not show.
    frames(20, 0.04f);  // t = 0.82
    EXPECT_EQ(counterText(), "50 FPS");
    frames(5, 0.04f);  // t = 1.02: not yet greater than the due time
    EXPECT_EQ(counterText(), "50 FPS");
    world.frame(0.1f);  // t = 1.12: refreshed with this frame's own rate, not an average
    EXPECT_EQ(counterText(), "10 FPS");
    EXPECT_NEAR(counter._timer, 2.12f, 1e-4);
    int changes = 0;
    std::string last = counterText();
    for (int i = 0; i < 300; ++i) {
        world.frame(i % 2 ? 0.01f : 0.02f);
        if (counterText() != last) ++changes;
        last = counterText();
    }
    // 300 frames of 15 ms on average are 4.5 s: four refreshes (at most one a second).
    EXPECT_EQ(changes, 4);
}

TEST_F(SettingsTest, TheToggleHidesTheCounterFromTheNextFrameAndShowsItAtTheNextRefresh) {
    load("SettingsScreen");
    frames(1);  // the buttons have read the stored toggle once
    EXPECT_EQ(buttons().fpsButton, 1);
    EXPECT_EQ(counterText(), "59 FPS");

    EXPECT_TRUE(button("Counter").click());
    EXPECT_EQ(FPSCounter::fpsToggle, 0);
    EXPECT_EQ(store().getInt(keys::FPSCounterToggle, -1), 0);
    EXPECT_FALSE(store().dirty());
    EXPECT_EQ(counterText(), "59 FPS") << "the counter reacts in its own update";
    EXPECT_EQ(buttons().fpsButton, 1) << "the press acts on last frame's read";
    frames(1);
    EXPECT_EQ(counterText(), "");
    EXPECT_EQ(buttons().fpsButton, 0);
    frames(120);
    EXPECT_EQ(counterText(), "") << "hidden every frame";

    // Shown again: not at once, but when the refresh is due.
    auto& counter = *world.find("FPSCounter")->getComponent<FPSCounter>();
    counter._timer = static_cast<float>(world.time().unscaledTime + 0.5);
    EXPECT_TRUE(button("Counter").click());
    EXPECT_EQ(store().getInt(keys::FPSCounterToggle, -1), 1);
    frames(1);
    EXPECT_EQ(counterText(), "");
    frames(29);
    EXPECT_EQ(counterText(), "");
    frames(2);
    EXPECT_EQ(counterText(), "59 FPS");
}

TEST_F(SettingsTest, TwoPressesInOneFrameBothActOnTheSameReadValue) {
    load("SettingsScreen");
    frames(1);
    EXPECT_TRUE(button("Counter").click());
    EXPECT_TRUE(button("Counter").click());
    EXPECT_EQ(store().getInt(keys::FPSCounterToggle, -1), 0) << "not toggled back within the frame";
    // A stored value that is neither 0 nor 1 is left alone by a press.
    store().setInt(keys::FPSCounterToggle, 3);
    frames(1);
    EXPECT_EQ(counterText(), "59 FPS") << "neither shown anew nor cleared";
    EXPECT_TRUE(button("Counter").click());
    EXPECT_EQ(store().getInt(keys::FPSCounterToggle, -1), 3);
}

TEST_F(SettingsTest, TheCounterRefreshesWhileTheGameIsPaused) {
    load("SettingsScreen");
    world.time().timeScale = 0;
    world.frame(1.0f / 20);
    const double due = world.find("FPSCounter")->getComponent<FPSCounter>()->_timer;
    for (int i = 0; i < 30 && world.time().unscaledTime <= due; ++i) world.frame(1.0f / 20);
    EXPECT_EQ(counterText(), "20 FPS");
    EXPECT_EQ(world.time().time, kFrame) << "game time stood still";
}

TEST_F(SettingsTest, OneCounterOutlivesSceneLoadsAndLaterCopiesRemoveThemselves) {
    load("SettingsScreen");
    Ref<FPSCounter> first(world.find("FPSCounter")->getComponent<FPSCounter>());
    EXPECT_TRUE(FPSCounter::spawned);
    load("SettingsOther");
    load("SettingsScreen");
    load("SettingsOther");
    frames(70);
    ASSERT_TRUE(first);
    auto counters = world.findComponents<FPSCounter>();
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters[0], first.get());
    EXPECT_EQ(first->_hudRefreshRate, 1) << "the copy's settings never applied";
    int named = 0;
    for (SceneObject* r : world.roots()) named += r->name() == "FPSCounter";
    EXPECT_EQ(named, 1);
    EXPECT_EQ(counterText(), "59 FPS");
    EXPECT_NE(world.find("Floor"), nullptr) << "the rest of the second scene loaded";
}

}  // namespace
}  // namespace glom
