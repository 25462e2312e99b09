// The shipped levels' fader and panels: each level fades in, the back key pauses it, and the
// level-complete panel's choices store the progress and lead where the level list expects.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/render/particles.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/interface.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"
#include "game/flow/run_summary.h"
#include "tests/frame_step.h"

namespace glom {
namespace {

// Loads each shipped level into a real World, one parameterised run per LevelCase, and drives it
// frame by frame through the fade-in, the pause panel and the level-complete panel. The fixture
// leaves the scene one frame old and still behind its overlay, so the tests run past the fade
// before they press anything. A win is forced by writing the ball's size, not by rolling, and the
// progress a button stores is read back from the world's store.
struct LevelCase {
    const char* scene;
    const char* next;  // where Continue goes
    int unlocks;       // the levelReached it stores
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.scene; }
// The stored value is one past the level just won: the first level stores 2. The last one stores 4
// although its Continue leads back to the menu.
const LevelCase kLevels[] = {{"MainLevel", "Level02", 2}, {"Level02", "Level03", 3}, {"Level03", "MainMenu", 4}};

class LevelPanelsTest : public ::testing::TestWithParam<LevelCase> {
protected:
    void SetUp() override {
        // Process-wide state outlives a World, so it is cleared before the load and again in
        // TearDown; otherwise one test would start with what the last one left.
        Statics::instance().resetAll();
        log().takeNew();
        world.addSceneFolder(std::filesystem::path(GLOM_ASSETS_DIR) / "scenes");
        std::string err;
        ASSERT_TRUE(world.loadScene(GetParam().scene, &err)) << err;
        world.frame(kFrame);
    }
    void TearDown() override { Statics::instance().resetAll(); }
    void run(double seconds) {
        // Adding 0.5 rounds to the nearest frame instead of cutting off, so 1.1 seconds give 66
        // frames whichever way the product falls in floating point.
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) world.frame(kFrame);
    }
    // A path that finds nothing counts as not shown, so a negative check also holds for an object
    // that does not exist.
    bool active(const char* path) {
        SceneObject* o = world.find(path);
        return o && o->activeInHierarchy();
    }
    // Goes straight to the Button component without a place on the screen. The path must lead to
    // an object with a Button, as both results are dereferenced.
    bool click(const char* path) { return world.find(path)->getComponent<Button>()->click(); }
    // Writes the field by name through the ball's type information, so this test needs no
    // StickyBall header. The ball reacts only when a later frame runs.
    void setMass(double mass) {
        Component* ball = world.find("Ball")->getComponent("StickyBall");
        LiveContext ctx(world);
        ball->type()->field("size")->set(ball, Json(mass), ctx);
    }
    // The ball shows the level-complete panel in the frame after it reaches the win mass.
    void win() {
        // Has to lie above the win mass of every level in kLevels; the summary test also expects
        // this number in its text.
        setMass(1000);
        world.frame(kFrame);
    }

    World world;
};

TEST_P(LevelPanelsTest, LevelStartsBehindTheOverlayAndFadesIn) {
    EXPECT_GT(world.find("Fader/Overlay")->getComponent<Image>()->color().a, 0.9f);
    run(1.1);
    EXPECT_EQ(world.find("Fader/Overlay")->getComponent<Image>()->color().a, 0);
}

TEST_P(LevelPanelsTest, BackKeyPausesAndResumes) {
    run(1.1);
    // No frame runs between the two presses, so the panel and the time scale must change within
    // the key press itself. The second press also has to work while the time scale is 0.
    ASSERT_TRUE(interfaceOf(world).pressHotkey("back"));
    EXPECT_TRUE(active("Canvas/PausePanel"));
    EXPECT_EQ(world.time().timeScale, 0);
    ASSERT_TRUE(interfaceOf(world).pressHotkey("back"));
    EXPECT_FALSE(active("Canvas/PausePanel"));
    EXPECT_EQ(world.time().timeScale, 1);
}

TEST_P(LevelPanelsTest, ContinueStoresProgressAndGoesToTheNextScene) {
    run(1.1);
    win();
    ASSERT_TRUE(active("Canvas/LevelComplete"));
    EXPECT_TRUE(click("Canvas/LevelComplete/Box/Continue"));
    // Read before another frame runs: the progress is stored at the click, not when the next scene
    // arrives.
    EXPECT_EQ(world.store().getInt(keys::LevelReached), GetParam().unlocks);
    run(1.2);
    EXPECT_EQ(world.sceneName(), GetParam().next);
}

TEST_P(LevelPanelsTest, KeepPlayingUnlocksTheNextLevelAndHidesThePanel) {
    run(1.1);
    win();
    ASSERT_TRUE(active("Canvas/LevelComplete"));
    setMass(1);  // below the raised win mass, so the panel stays down
    EXPECT_TRUE(click("Canvas/LevelComplete/Box/KeepPlaying"));
    world.frame(kFrame);
    EXPECT_FALSE(active("Canvas/LevelComplete"));
    EXPECT_TRUE(active("Canvas/GameUI"));
    EXPECT_EQ(world.store().getInt(keys::LevelReached), GetParam().unlocks)
        << "keeping on playing after a win should unlock the next level too";
    // Longer than the 1.2 seconds in which Continue reaches its scene, so a scene change started
    // by mistake would show here.
    run(1.5);
    EXPECT_EQ(world.sceneName(), GetParam().scene);
}

TEST_P(LevelPanelsTest, TheCompletePanelSumsUpTheRunAndTheBurstPlaysOnce) {
    // These 120 frames, one from SetUp and one from win make about 2.03 seconds, which the summary
    // shows as 0:02.
    run(2);
    win();
    ASSERT_TRUE(active("Canvas/LevelComplete"));
    const std::string line = world.find("Canvas/LevelComplete/Box/Summary")->getComponent<Label>()->text();
    // The object count stays 0 because the mass was written into the field and nothing was picked
    // up.
    EXPECT_EQ(line, "Time 0:02   Mass 1000.00   Objects 0");
    auto* burst = world.find("Ball/CompleteParticle")->getComponent<ParticleSystem>();
    ASSERT_TRUE(burst->isPlaying());
    run(4);  // the level asks for the burst every frame; it has died out and stays gone
    EXPECT_FALSE(burst->isPlaying());
    EXPECT_EQ(world.find("Canvas/LevelComplete/Box/Summary")->getComponent<Label>()->text(), line)
        << "frozen when the panel opened";
}

TEST(RunSummaryText, MinutesSecondsMassAndObjects) {
    // The cases cover the edges of the format: 59.6 seconds round up and carry into 1:00 rather
    // than 0:60, 605 is 10 minutes and a padded 05, and a negative time shows as 0:00.
    struct Case {
        double seconds;
        float mass;
        int objects;
        const char* text;
    } cases[] = {{0, 0.5f, 0, "Time 0:00   Mass 0.50   Objects 0"},
                 {59.6, 1.234f, 7, "Time 1:00   Mass 1.23   Objects 7"},
                 {605, 12.5f, 2041, "Time 10:05   Mass 12.50   Objects 2041"},
                 {-3, 0.5f, 1, "Time 0:00   Mass 0.50   Objects 1"}};
    for (const Case& c : cases) EXPECT_EQ(RunSummary::describe(c.seconds, c.mass, c.objects), c.text);
}

// The scene name becomes the suffix of each test's name. GoogleTest needs these suffixes to be
// unique and without spaces, which holds for scene names like Level02.
INSTANTIATE_TEST_SUITE_P(Levels, LevelPanelsTest, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
}  // namespace glom
