// The island level as the ball meets it: the collider is the drawn surface, its objects stand
// on it, it follows Level02 in the level flow, and it can be won through the joysticks alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/physics/physics.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"
#include "engine/ui/widgets.h"
#include "game/autopilot/autopilot.h"
#include "game/ball/sticky_ball.h"
#include "game/flow/panels.h"

namespace glom {
namespace {

class Level03 : public ::testing::Test {
protected:
    void SetUp() override {
        Statics::instance().resetAll();
        log().setEcho(false);
        world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    }
    void TearDown() override {
        Statics::instance().resetAll();
        log().setEcho(true);
    }
    void load(const char* scene) {
        std::string err;
        ASSERT_TRUE(world.loadScene(scene, &err)) << err;
    }
    World world;
};

TEST_F(Level03, TheBallRollsOnTheSurfaceThatIsDrawn) {
    load("Level03");
    world.frame(1.0f / 60);
    Terrain* t = activeTerrain(world);
    ASSERT_NE(t, nullptr);
    const TerrainData& d = t->data();
    EXPECT_EQ(d.heightmapResolution(), 257);
    EXPECT_EQ(d.alphamapLayers(), 4);
    EXPECT_EQ(d.detailPrototypes().size(), 2u);
    EXPECT_GT(d.treeInstances().size(), 100u);
    Physics& ph = physics(world);
    float highest = 0;
    for (float x = -100; x <= 100; x += 12.5f)
        for (float z = -100; z <= 100; z += 11.5f) {
            RaycastHit hit;
            // From 60 up a piece of the ray ends exactly on the beach at height 0.
            ASSERT_TRUE(ph.raycast(Vec3(x, 60, z), Vec3(0, -1, 0), &hit, 100, nullptr)) << x << ", " << z;
            float surface = t->sampleHeight(Vec3(x, 0, z));
            highest = std::max(highest, surface);
            // The ray may meet an object standing there first, never a point below the ground.
            EXPECT_GE(hit.point.y, surface - 0.05f) << x << ", " << z;
            if (hit.collider->object().getComponent<Terrain>()) {
                EXPECT_NEAR(hit.point.y, surface, 0.05f) << x << ", " << z;
            }
        }
    EXPECT_GT(highest, 2.0f);  // an island, not a flat floor

    // Every absorbable object stands on the surface: not floating, not buried.
    int objects = 0;
    for (int k = 1; k <= 5; ++k)
        for (SceneObject* o : world.find("Level/Category" + std::to_string(k))->children()) {
            Vec3 p = o->transform().position();
            float ground = t->sampleHeight(p);
            ASSERT_GT(p.y, ground - 1.0f) << o->path();
            ASSERT_LT(p.y, ground + 4.0f) << o->path();
            ++objects;
        }
    EXPECT_GT(objects, 1000);
    Vec3 ball = world.find("Ball")->transform().position();
    EXPECT_NEAR(ball.y, t->sampleHeight(ball) + 0.5f, 0.6f);
}

TEST_F(Level03, FollowsLevel02WithTheSameLock) {
    load("Level02");
    auto* done = world.find("LevelFlow")->getComponent<CompleteLevel>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->nextLevel, "Level03");
    EXPECT_EQ(done->levelToUnlock, 3);
    load("Level03");
    done = world.find("LevelFlow")->getComponent<CompleteLevel>();
    EXPECT_EQ(done->levelToUnlock, 4);
    load("MainMenu");
    auto* selector = world.find("Menu")->getComponent<LevelSelector>();
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->levelButtons.size(), 3u);
    EXPECT_EQ(selector->levelButtons[2]->object().path(), "Canvas/LevelPanel/Level3");
}

TEST_F(Level03, TheAutopilotWinsItWithinFifteenMinutes) {
    load("Level03");
    Autopilot& pilot = Autopilot::of(world);
    pilot.setEnabled(true);
    std::vector<std::string> lines;
    pilot.setReport([&](const std::string& l) { lines.push_back(l); }, 60);
    auto* ball = world.findWithTag("StickyBall")->getComponent<StickyBall>();
    ASSERT_NE(ball, nullptr);
    const int maxFrames = 15 * 60 * 60;
    int f = 0;
    for (; f < maxFrames && !pilot.won() && !pilot.lost(); ++f) world.frame(1.0f / 60);
    std::string progress;
    for (auto& l : lines) progress += l + "\n";
    EXPECT_TRUE(pilot.won()) << "mass " << ball->size << " of " << ball->winMass << "\n" << progress;
    EXPECT_GE(ball->size, ball->winMass);
    // It stayed on the island: never below the beach.
    EXPECT_GT(ball->transform().position().y, -1.0f);
}

}  // namespace
}  // namespace glom
