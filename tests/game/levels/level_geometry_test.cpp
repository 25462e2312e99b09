// The shipped levels' ground as the ball meets it: every plateau can be rolled up to from all
// four sides along a slope that rises evenly to its top.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

class LevelGround : public ::testing::TestWithParam<const char*> {};

TEST_P(LevelGround, PlateausHaveEvenRampsOnEverySide) {
    World world;
    world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    std::string err;
    ASSERT_TRUE(world.loadScene(GetParam(), &err)) << err;
    world.frame(1.0f / 60);  // colliders in place
    Physics& ph = physics(world);
    int plateaus = 0;
    for (SceneObject* group : world.find("Level")->children()) {
        if (group->name().rfind("Plateau", 0) != 0) continue;
        ++plateaus;
        SceneObject* top = group->child("Top");
        ASSERT_NE(top, nullptr) << group->path();
        Vec3 c = top->transform().position(), size = top->transform().lossyScale();
        const float height = size.y, run = height * 4;
        const Vec3 dirs[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
        for (Vec3 d : dirs) {
            float edge = d.x != 0 ? size.x / 2 : size.z / 2;
            for (float t : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
                Vec3 at = Vec3(c.x, 50, c.z) + d * (edge + t * run);
                RaycastHit hit;
                ASSERT_TRUE(ph.raycast(at, Vec3(0, -1, 0), &hit)) << group->path();
                EXPECT_NEAR(hit.point.y, height * (1 - t), 0.25f)
                    << group->path() << " towards (" << d.x << ", " << d.z << ") at " << t << " of the ramp";
            }
            // On the top, just inside the edge: the plateau's height.
            RaycastHit hit;
            ASSERT_TRUE(ph.raycast(Vec3(c.x, 50, c.z) + d * (edge - 0.5f), Vec3(0, -1, 0), &hit));
            EXPECT_NEAR(hit.point.y, height, 0.05f) << group->path();
        }
    }
    EXPECT_GE(plateaus, 2);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelGround, ::testing::Values("MainLevel", "Level02"));

}  // namespace
}  // namespace glom
