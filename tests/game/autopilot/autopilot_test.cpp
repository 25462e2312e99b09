// Both levels can be won by playing them through the joysticks alone, in normal mode, within
// ten minutes of game time.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"
#include "game/autopilot/autopilot.h"
#include "game/ball/sticky_ball.h"

namespace glom {
namespace {

void winsInNormalMode(const char* level) {
    Statics::instance().resetAll();
    log().setEcho(false);
    World world;
    world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    std::string err;
    ASSERT_TRUE(world.loadScene(level, &err)) << err;
    Autopilot& pilot = Autopilot::of(world);
    pilot.setEnabled(true);
    std::vector<std::string> lines;
    pilot.setReport([&](const std::string& l) { lines.push_back(l); }, 30);

    auto* ball = world.findWithTag("StickyBall")->getComponent<StickyBall>();
    ASSERT_NE(ball, nullptr);
    Joystick* move = ball->Movejoystick.get();
    ASSERT_NE(move, nullptr);
    float maxAbs = 0;
    const int maxFrames = 600 * 60;
    for (int f = 0; f < maxFrames && !pilot.won() && !pilot.lost(); ++f) {
        world.frame(1.0f / 60);
        maxAbs = std::max(maxAbs, std::abs(move->vertical()));
    }
    log().setEcho(true);
    std::string progress;
    for (auto& l : lines) progress += l + "\n";
    EXPECT_TRUE(pilot.won()) << "mass " << ball->size << " of " << ball->winMass << "\n" << progress;
    EXPECT_FALSE(pilot.lost());
    EXPECT_GT(maxAbs, 0.5f);  // it really pushed the stick
    EXPECT_TRUE(world.find("Canvas/LevelComplete")->activeInHierarchy());
    EXPECT_GE(ball->size, ball->winMass);
}

TEST(Autopilot, WinsTheFirstLevelInNormalMode) { winsInNormalMode("MainLevel"); }

// The second level too, with its creatures fleeing a ball that may chase them.
TEST(Autopilot, WinsTheSecondLevelInNormalMode) { winsInNormalMode("Level02"); }

// Objects moved by code to the far ends of float range, or to NaN, once made the grid index
// overflow (12 GB, NaN casts). The grid stays bounded and the pilot keeps playing.
TEST(Autopilot, FarAndNaNPositionsKeepTheGridBounded) {
    Statics::instance().resetAll();
    log().setEcho(false);
    World world;
    world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    std::string err;
    ASSERT_TRUE(world.loadScene("MainLevel", &err)) << err;
    auto* ball = world.findWithTag("StickyBall")->getComponent<StickyBall>();
    ASSERT_NE(ball, nullptr);
    SceneObject* group = ball->category1.get();
    ASSERT_NE(group, nullptr);
    ASSERT_GE(group->children().size(), 3u);
    const float nan = std::numeric_limits<float>::quiet_NaN(), big = std::numeric_limits<float>::max();
    group->children()[0]->transform().setPosition(Vec3(big, 0, -big));
    group->children()[1]->transform().setPosition(Vec3(-big, 0, big));
    group->children()[2]->transform().setPosition(Vec3(nan, 0, nan));
    Autopilot& pilot = Autopilot::of(world);
    pilot.setEnabled(true);
    log().takeNew();
    float maxAbs = 0;
    for (int f = 0; f < 600; ++f) {
        world.frame(1.0f / 60);
        maxAbs = std::max(maxAbs, std::abs(ball->Movejoystick->vertical()) + std::abs(ball->Movejoystick->horizontal()));
    }
    log().setEcho(true);
    EXPECT_GT(maxAbs, 0.5f) << "still steering toward the objects that are in reach";
}

}  // namespace
}  // namespace glom
