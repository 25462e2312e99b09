// A collider re-parented anywhere under a body becomes part of it (a solid) or rides it (a
// trigger), and leaves it when parented away again; colliders moved far from any body stay static.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

TEST(Reparenting, CollidersJoinAndLeaveTheBodyAboveThem) {
    log().setEcho(false);
    World world;
    auto& ground = world.create("Ground");
    ground.transform().setPosition(Vec3(0, -0.5f, 0));
    ground.addComponent<BoxCollider>().setSize(Vec3(60, 1, 60));
    auto& ball = world.create("Ball");
    ball.transform().setPosition(Vec3(0, 0.5f, 0));
    ball.addComponent<SphereCollider>();
    auto& body = ball.addComponent<Rigidbody>();
    auto& arm = world.create("Arm");  // no collider of its own: the body is a grandparent
    arm.setParent(&ball, false);
    auto& stone = world.create("Stone");
    stone.transform().setPosition(Vec3(0.2f, 1.2f, 0));
    auto& stoneCollider = stone.addComponent<BoxCollider>();
    stoneCollider.setSize(Vec3(0.4f, 0.4f, 0.4f));
    auto& glow = world.create("Glow");
    glow.transform().setPosition(Vec3(-0.2f, 1.2f, 0));
    auto& glowCollider = glow.addComponent<SphereCollider>();
    glowCollider.setRadius(0.3f);
    glowCollider.setTrigger(true);
    // Walkers elsewhere, moved every step, never join anything.
    auto& walker = world.create("Walker");
    walker.transform().setPosition(Vec3(10, 0.61f, 0));
    auto& cc = walker.addComponent<CharacterController>();
    cc.setRadius(0.3f);
    cc.setHeight(1.2f);
    for (int s = 0; s < 5; ++s) {
        cc.Move(Vec3(0.01f, 0, 0));
        world.frame(Time::kFixedDeltaTime);
    }
    EXPECT_EQ(stoneCollider.attachedRigidbody(), nullptr);
    EXPECT_EQ(glowCollider.attachedRigidbody(), nullptr);
    EXPECT_EQ(cc.attachedRigidbody(), nullptr);

    stone.setParent(&arm, true);
    glow.setParent(&arm, true);
    stone.transform().setLocalPosition(stone.transform().localPosition() + Vec3(0, 0.001f, 0));
    glow.transform().setLocalPosition(glow.transform().localPosition() + Vec3(0, 0.001f, 0));
    world.frame(Time::kFixedDeltaTime);
    EXPECT_EQ(stoneCollider.attachedRigidbody(), &body);
    EXPECT_EQ(glowCollider.attachedRigidbody(), &body);

    // Carried along with the ball.
    body.setVelocity(Vec3(0, 0, 3));
    for (int s = 0; s < 30; ++s) world.frame(Time::kFixedDeltaTime);
    const Vec3 centre = ball.transform().position(), at = stone.transform().position();
    EXPECT_GT(centre.z, 0.5f);
    EXPECT_NEAR(glm::length(at - centre), glm::length(Vec3(0.2f, 0.701f, 0)), 1e-3f) << "it turned with the ball";
    const Vec3 out = glm::normalize(at - centre);
    RaycastHit hit;
    ASSERT_TRUE(physics(world).raycast(at + out * 3.f, -out, &hit));
    EXPECT_EQ(&hit.collider->object(), &stone);

    stone.setParent(nullptr, true);
    stone.transform().setPosition(Vec3(20, 0.2f, 20));
    world.frame(Time::kFixedDeltaTime);
    EXPECT_EQ(stoneCollider.attachedRigidbody(), nullptr);
    ASSERT_TRUE(physics(world).raycast(Vec3(20, 5, 20), Vec3(0, -1, 0), &hit));
    EXPECT_EQ(&hit.collider->object(), &stone);
}

}  // namespace
}  // namespace glom
