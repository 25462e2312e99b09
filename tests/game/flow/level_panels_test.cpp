// The shipped levels' fader and panels: each level fades in, the back key pauses it, and the
// level-complete panel's choices store the progress and lead where the level list expects.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/interface.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"

namespace glom {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct LevelCase {
    const char* scene;
    const char* next;  // where Continue goes
    int unlocks;       // the levelReached it stores
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.scene; }
const LevelCase kLevels[] = {{"MainLevel", "Level02", 2}, {"Level02", "Level03", 3}, {"Level03", "MainMenu", 4}};

class LevelPanelsTest : public ::testing::TestWithParam<LevelCase> {
protected:
    void SetUp() override {
        Statics::instance().resetAll();
        log().takeNew();
        world.addSceneFolder(std::filesystem::path(GLOM_ASSETS_DIR) / "scenes");
        std::string err;
        ASSERT_TRUE(world.loadScene(GetParam().scene, &err)) << err;
        world.frame(kFrame);
    }
    void TearDown() override { Statics::instance().resetAll(); }
    void run(double seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) world.frame(kFrame);
    }
    bool active(const char* path) {
        SceneObject* o = world.find(path);
        return o && o->activeInHierarchy();
    }
    bool click(const char* path) { return world.find(path)->getComponent<Button>()->click(); }
    void setMass(double mass) {
        Component* ball = world.find("Ball")->getComponent("StickyBall");
        LiveContext ctx(world);
        ball->type()->field("size")->set(ball, Json(mass), ctx);
    }
    // The ball shows the level-complete panel in the frame after it reaches the win mass.
    void win() {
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
    run(1.5);
    EXPECT_EQ(world.sceneName(), GetParam().scene);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelPanelsTest, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
}  // namespace glom
