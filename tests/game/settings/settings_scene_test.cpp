// The shipped settings screen and the menu's way there, driven by taps at the buttons' places:
// the choices take effect and show, the way back goes through the fader, and the counter and the
// music player's panel sit where they hide no button, in landscape and in portrait.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/platform/window.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/interface.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"
#include "game/settings/fps_counter.h"
#include "game/settings/music_player.h"
#include "tests/frame_step.h"

namespace glom {
namespace {

// Each test loads shipped scenes into its own World, advances it frame by frame and reads back the
// quality level, the frame-rate target, the store and the widgets. Taps travel as pointer events
// at a button's laid-out place, so a button must be reachable and not merely present. The quality
// level belongs to the world, while the frame-rate target and the statics are shared by the
// process, so they are reset around every test. A scene has to go through load() first, since its
// first frame applies the stored settings and starts the music.
class SettingsSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Statics::instance().resetAll();
        log().takeNew();
        // Neither value is one an empty store leads to, so reading 0 and 30 later proves that the
        // scene applied its settings.
        setQualityLevel(world, -7);
        setTargetFrameRate(-1);
        // Chosen before any scene loads, because the music starts in a scene's first frame.
        world.service<AudioService>()->useSilentBackend();
        world.addSceneFolder(std::filesystem::path(GLOM_ASSETS_DIR) / "scenes");
    }
    void TearDown() override {
        Statics::instance().resetAll();
        setTargetFrameRate(-1);
    }

    // The one frame runs the start hooks; before it, neither the settings nor the list of enabled
    // tracks is in place.
    void load(const char* scene) {
        std::string err;
        ASSERT_TRUE(world.loadScene(scene, &err)) << err;
        world.frame(kFrame);
    }
    void run(double seconds) {
        // Adding 0.5 rounds to the nearest frame, so a product just under a whole number does not
        // lose one: 1.2 s gives 72 frames and 5.1 s gives 306.
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) world.frame(kFrame);
    }
    void tap(const std::string& path) {
        SceneObject* o = world.find(path);
        ASSERT_NE(o, nullptr) << path;
        Interface& ui = interfaceOf(world);
        UiRect r = screenRect(*o, ui.screenSize());
        // The rectangle's y grows upwards and the pointer's downwards, so a centre at 100 on a
        // 1080-high screen is pressed at 980.
        Vec2 at(r.center().x, ui.screenSize().y - r.center().y);
        ui.pointerDown(1, at);
        ui.pointerUp(1, at);
        world.frame(kFrame);
    }
    bool interactable(const std::string& path) { return world.find(path)->getComponent<Button>()->interactable(); }
    std::vector<SceneObject*> all() {
        std::vector<SceneObject*> out;
        std::function<void(SceneObject*)> walk = [&](SceneObject* o) {
            // Returning here leaves out the whole subtree, so controls in hidden panels are not
            // collected.
            if (!o->activeInHierarchy()) return;
            out.push_back(o);
            for (SceneObject* c : o->children()) walk(c);
        };
        for (SceneObject* r : world.roots()) walk(r);
        return out;
    }

    World world;
};

const std::string kRows = "Canvas/Rows/";

TEST_F(SettingsSceneTest, TheMenuLeadsToTheSettingsScreenWhereTapsApplyAndGreyEachChoice) {
    load("MainMenu");
    EXPECT_EQ(qualityLevel(world), 0) << "the menu applies the stored settings when the game starts";
    EXPECT_EQ(targetFrameRate(), 30);
    // The menu's own fade-in has to end before its button takes a tap; the equal wait after the
    // tap covers the fade-out and the scene change.
    run(1.2);
    tap("Canvas/MainPanel/Settings");
    run(1.2);
    ASSERT_EQ(world.sceneName(), "Settings");
    run(1.2);  // the fade-in is over: the overlay lets taps through

    EXPECT_FALSE(interactable(kRows + "Quality/Low"));
    EXPECT_TRUE(interactable(kRows + "Quality/High"));
    EXPECT_FALSE(interactable(kRows + "FrameRate/FPS30"));
    struct Case {
        const char* button;
        int level, fps;
        const char* greyed;
    };
    // The cases build on each other without a reset, and each changes one row only: High keeps the
    // target at 30, Max keeps level 2, and Medium then keeps the 300 that Max set.
    const Case cases[] = {
        {"Quality/High", 2, 30, "Quality/High"},
        {"FrameRate/Max", 2, 300, "FrameRate/Max"},
        {"Quality/Medium", 1, 300, "Quality/Medium"},
        {"FrameRate/FPS60", 1, 60, "FrameRate/FPS60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        tap(kRows + c.button);
        EXPECT_EQ(qualityLevel(world), c.level);
        EXPECT_EQ(targetFrameRate(), c.fps);
        EXPECT_FALSE(interactable(kRows + c.greyed));
    }
    // The store holds the position in the row, not the rate: 1 is Medium for the quality and 60
    // FPS for the cap. The default of -1 would reveal a key that was never written.
    EXPECT_EQ(world.store().getInt(keys::Graphics, -1), 1);
    EXPECT_EQ(world.store().getInt(keys::FPSCap, -1), 1);
    // High was greyed by the first case, so this shows that a later choice in the row frees the
    // earlier one.
    EXPECT_TRUE(interactable(kRows + "Quality/High"));

    auto counterText = [&] { return world.find("FPSCounter/Text")->getComponent<Label>()->text(); };
    // The figure is truncated, so a frame time just above 1/60 s reads 59 and not 60.
    EXPECT_EQ(counterText(), "59 FPS");
    // The press only changes the toggle; the counter clears its text in its own update, so frames
    // have to pass before the check.
    tap(kRows + "Counter/Toggle");
    world.frame(kFrame);
    EXPECT_EQ(counterText(), "");
    EXPECT_EQ(world.store().getInt(keys::FPSCounterToggle, -1), 0);

    // Back through the fader; the choices stay applied, and the counter that came from the menu
    // is still the only one.
    tap("Canvas/Back");
    run(1.2);
    ASSERT_EQ(world.sceneName(), "MainMenu");
    world.frame(kFrame);
    EXPECT_EQ(qualityLevel(world), 1);
    EXPECT_EQ(targetFrameRate(), 60);
    EXPECT_EQ(world.findComponents<FPSCounter>().size(), 1u);
    EXPECT_EQ(counterText(), "") << "still hidden";
}

TEST_F(SettingsSceneTest, TheMenuAndTheSettingsScreenPlayTheWholePlaylistAtRandomWithItsName) {
    for (const char* scene : {"MainMenu", "Settings"}) {
        SCOPED_TRACE(scene);
        load(scene);
        auto* player = world.find("Music")->getComponent<MusicPlayer>();
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(player->playRandomClips);
        EXPECT_TRUE(player->messageOnPlaying);
        ASSERT_EQ(player->enabledTracks.size(), 5u);
        auto* source = world.find("Music")->getComponent<AudioSource>();
        ASSERT_NE(source->clip(), nullptr);
        EXPECT_TRUE(source->clip()->streamed());
        EXPECT_TRUE(source->isPlaying());
        Label& name = *player->trackText;
        // The order is random, so the label is compared with whichever clip is playing and not
        // with a fixed title.
        EXPECT_EQ(name.text(), source->clip()->name());
        EXPECT_TRUE(name.isVisible());
        // The panel's five seconds began in load()'s frame, so 5.1 s is just past them. The source
        // still playing afterwards shows that only the panel has ended, not the track.
        run(5.1);
        EXPECT_FALSE(name.isVisible()) << "the panel hides after five seconds";
        EXPECT_TRUE(source->isPlaying());
    }
}

TEST_F(SettingsSceneTest, EveryLevelPlaysItsPlaylistInOrderOnAPlayerOfItsOwn) {
    struct Case {
        const char* scene;
        std::vector<std::string> tracks;
    };
    const Case cases[] = {
        {"MainLevel", {"Morning Park", "Paper Waltz", "Night Drive"}},
        {"Level02", {"Sunset Sands", "Rainy Window", "Morning Park"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        // Written before the load because the settings are read when the scene starts.
        world.store().setInt(keys::Graphics, 1);
        load(c.scene);
        EXPECT_EQ(qualityLevel(world), 1) << "a level applies the stored settings too";
        auto* player = world.find("Music")->getComponent<MusicPlayer>();
        ASSERT_NE(player, nullptr);
        EXPECT_FALSE(player->playRandomClips);
        EXPECT_TRUE(player->messageOnPlaying);
        std::vector<std::string> names;
        for (const MusicTracks& t : player->enabledTracks) names.push_back(t.track->name());
        // Comparing whole lists catches a wrong order, a missing track and an extra one alike.
        EXPECT_EQ(names, c.tracks);
        auto* source = world.find("Music")->getComponent<AudioSource>();
        ASSERT_NE(source->clip(), nullptr);
        EXPECT_EQ(source->clip()->name(), c.tracks[0]);
        EXPECT_EQ(player->trackText->text(), c.tracks[0]);
        // The ball keeps its source for the pick-up sounds, without music of its own.
        auto* ballSource = world.find("Ball")->getComponent<AudioSource>();
        ASSERT_NE(ballSource, nullptr);
        EXPECT_EQ(ballSource->clip(), nullptr);
        EXPECT_FALSE(ballSource->isPlaying());
        // On the second pass the counter from the first level is still alive, so the count also
        // covers a load from level to level.
        EXPECT_EQ(world.findComponents<FPSCounter>().size(), 1u);
    }
}

TEST_F(SettingsSceneTest, TheCounterAndTheNamePanelCoverNoControlAtAnyScreenShape) {
    const Vec2 shapes[] = {{1920, 1080}, {2340, 1080}, {1440, 1080}, {720, 1280}, {1080, 2340}, {1080, 1440}};
    for (const char* scene : {"MainMenu", "Settings", "MainLevel", "Level02"}) {
        load(scene);
        for (Vec2 shape : shapes) {
            SCOPED_TRACE(std::string(scene) + " at " + std::to_string(int(shape.x)) + "x" + std::to_string(int(shape.y)));
            // No frame runs between the new size and the measuring, so the rectangles have to
            // follow from the screen size alone.
            interfaceOf(world).setScreenSize(shape);
            std::vector<UiRect> mine;
            // The order matters below: mine[0] is the counter and mine[1] the name panel.
            for (const char* path : {"FPSCounter/Text", "Canvas/NowPlaying"}) {
                UiRect r = screenRect(*world.find(path), shape);
                EXPECT_TRUE(r.min.x >= 0 && r.min.y >= 0 && r.max.x <= shape.x && r.max.y <= shape.y)
                    << path << " leaves the screen";
                mine.push_back(r);
            }
            EXPECT_FALSE(mine[0].overlaps(mine[1])) << "the counter and the name panel overlap";
            for (SceneObject* o : all()) {
                if (!o->getComponent<Button>() && !o->getComponent<Joystick>()) continue;
                const std::string p = o->path();
                // rfind(prefix, 0) == 0 tests whether the path starts with the prefix. The two
                // measured objects would overlap themselves, and the fader is no control to keep
                // free.
                if (p.rfind("FPSCounter", 0) == 0 || p.rfind("Canvas/NowPlaying", 0) == 0 || p.rfind("Fader", 0) == 0) continue;
                const UiRect r = screenRect(*o, shape);
                for (const UiRect& m : mine) EXPECT_FALSE(r.overlaps(m)) << p;
            }
        }
        // Otherwise the next scene would load in the last portrait shape, 1080x1440.
        interfaceOf(world).setScreenSize({1920, 1080});
    }
}

}  // namespace
}  // namespace glom
