// A creature of the shipped level meets the real ball: too small a ball bounces off it, a ball at
// the category-3 mass takes it along, stops it thinking and turning, and its destruction later
// lowers the live-creature count.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/physics/physics.h"
#include "engine/scene/world.h"
#include "game/ball/sticky_ball.h"
#include "game/creatures/ai_spawning.h"
#include "game/creatures/run_away.h"

namespace glom {
namespace {

class AbsorbedCreature : public ::testing::Test {
protected:
    void SetUp() override {
        Statics::instance().resetAll();
        log().setEcho(false);
        world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
        std::string err;
        ASSERT_TRUE(world.loadScene("MainLevel", &err)) << err;
        world.frame(1.0f / 60);
        ballObject = world.findWithTag("StickyBall");
        ASSERT_NE(ballObject, nullptr);
        ball = ballObject->getComponent<StickyBall>();
        critter = world.find("Creatures/People/Critter 1");
        ASSERT_NE(critter, nullptr);
        ball->objectLifetime = 1;
    }
    void TearDown() override {
        Statics::instance().resetAll();
        log().setEcho(true);
    }
    // Rolls the ball at the creature, placed 3 units ahead of it, for up to `seconds`; true once
    // the ball has taken it.
    bool rollInto(float seconds) {
        const Vec3 b = ballObject->transform().position();
        critter->transform().setPosition(Vec3(b.x + 3, 0.47f, b.z));
        auto* body = ballObject->getComponent<Rigidbody>();
        for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
            const Vec3 to = critter->transform().position() - ballObject->transform().position();
            body->setVelocity(glm::normalize(Vec3(to.x, 0, to.z)) * 8.f);
            world.frame(1.0f / 60);
            if (critter->parent() == ball->StickyObjects.get()) return true;
        }
        return false;
    }

    World world;
    SceneObject* ballObject = nullptr;
    StickyBall* ball = nullptr;
    SceneObject* critter = nullptr;
};

TEST_F(AbsorbedCreature, ABallBelowCategoryThreeBouncesOff) {
    ball->size = ball->Category3Size - 0.01f;
    EXPECT_FALSE(rollInto(1.5f));
    EXPECT_TRUE(critter->getComponent<RunAway>()->enabled());
    EXPECT_TRUE(critter->getComponent<CharacterController>()->detectCollisions());
}

TEST_F(AbsorbedCreature, ABallAtCategoryThreeTakesItStopsItAndItsEndLowersTheCount) {
    ball->size = ball->Category3Size;
    const float before = ball->size;
    const int count = AISpawning::currentAIAmount;
    Ref<SceneObject> alive(critter);
    ASSERT_TRUE(rollInto(1.5f));
    EXPECT_NEAR(ball->size, before + ball->sticky3Size, 1e-5f);
    EXPECT_FALSE(critter->getComponent<RunAway>()->enabled());
    EXPECT_FALSE(critter->getComponent<CharacterController>()->detectCollisions());

    // Riding the ball it neither walks nor turns to the camera while the ball rolls on: its pose
    // under the ball changes only by its waddle (0.18 rad of sway, 0.09 units of lift).
    const Vec3 local = critter->transform().localPosition();
    const Quat turn = critter->transform().localRotation();
    for (int f = 0; f < 20; ++f) world.frame(1.0f / 60);
    ASSERT_TRUE(alive);
    EXPECT_LT(glm::length(critter->transform().localPosition() - local), 0.1f);
    EXPECT_GT(std::abs(glm::dot(critter->transform().localRotation(), turn)), std::cos(0.18f));

    for (int f = 0; f < 70 && alive; ++f) world.frame(1.0f / 60);
    EXPECT_FALSE(alive) << "destroyed after the ball's object lifetime";
    EXPECT_EQ(AISpawning::currentAIAmount, count - 1);
}

}  // namespace
}  // namespace glom
