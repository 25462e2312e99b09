// The physics rules walking figures lean on: an object never meets itself, a switched-off pair
// with a trigger keeps its overlap, long rays find surfaces wherever their pieces end, and a
// controller climbs what is lower than its step offset.
#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

namespace glom::test {
namespace {

using PhysicsRules = PhysicsScene;

TEST_F(PhysicsRules, TheCollidersOfOneObjectOrOneBodyNeverMeetEachOther) {
    load(std::string(kGround) + R"(,
         {"name": "Figure", "position": [0, 1.01, 0], "components": [
            {"type": "CharacterController"},
            {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.6, "height": 2.2},
            {"type": "TestEventLog"}]},
         {"name": "Ball", "position": [0, 0.5, 10], "components": [
            {"type": "SphereCollider"}, {"type": "Rigidbody"}, {"type": "TestEventLog"}],
          "children": [{"name": "Halo", "components": [{"type": "SphereCollider", "isTrigger": true, "radius": 2},
                                                         {"type": "TestEventLog"}]}]})");
    auto& cc = comp<CharacterController>("Figure");
    for (int i = 0; i < 30; ++i) {
        cc.Move(Vec3(0.01f, -0.2f, 0));
        steps(1);
    }
    for (const std::string& e : events) {
        EXPECT_EQ(e.find("Figure.trigger"), std::string::npos) << e;
        EXPECT_EQ(e.find("Halo.triggerEnter:Ball"), std::string::npos) << e;
        EXPECT_EQ(e.find("Ball.triggerEnter:Halo"), std::string::npos) << e;
    }
    EXPECT_NEAR(obj("Figure").transform().position().y, 1.0f, 0.05f) << "its own trigger does not hold the controller up";
    EXPECT_GT(obj("Figure").transform().position().x, 0.25f) << "nor stop its sweeps";
    EXPECT_TRUE(phys().raycast(Vec3(0, 5, 0), Vec3(0, -1, 0)));

    // Another object's controller does meet the trigger.
    SceneObject& other = world.create("Other");
    other.transform().setPosition(Vec3(0, 1.01f, 1.0f));
    other.addComponent<CharacterController>();
    steps(2);
    EXPECT_EQ(count("Figure.triggerEnter:Other"), 1u);
    // And the body's riding trigger meets the figure when it rolls up to it.
    obj("Ball").transform().setPosition(Vec3(0, 0.5f, 2.5f));
    steps(2);
    EXPECT_EQ(count("Halo.triggerEnter:Figure"), 1u);
}

TEST_F(PhysicsRules, ASwitchedOffPairWithATriggerLosesOnlyItsSolidContact) {
    auto ball = [](const char* velocity) {
        return std::string(R"({"name": "Ball", "position": [-3, 0, 0], "components": [{"type": "SphereCollider"},
            {"type": "Rigidbody", "useGravity": false, "velocity": )") +
               velocity + R"(}, {"type": "TestEventLog"}]})";
    };
    // Switched off on entering: the volume still hears the real leave, not an early one.
    load(ball("[3, 0, 0]") + R"(,
         {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "TestEventLog"}]})");
    int enteredAt = -1, leftAt = -1;
    for (int i = 0; i < 150; ++i) {
        steps(1);
        if (enteredAt < 0 && count("Zone.triggerEnter:Ball") == 1) {
            enteredAt = i;
            phys().ignoreCollision(comp<BoxCollider>("Zone"), comp<SphereCollider>("Ball"));
        }
        if (leftAt < 0 && count("Zone.triggerExit:Ball") == 1) leftAt = i;
    }
    ASSERT_GE(enteredAt, 0);
    ASSERT_GE(leftAt, 0);
    // Ball radius 0.5, zone half-width 1: 3 units at 3 units per second, 50 steps.
    EXPECT_NEAR(leftAt - enteredAt, 50, 3);
    EXPECT_EQ(count("Zone.triggerEnter:Ball"), 1u);
    EXPECT_EQ(count("Zone.triggerExit:Ball"), 1u);

    // The switch-off still holds when the volume turns solid: the ball passes through unheard.
    events.clear();
    comp<BoxCollider>("Zone").setTrigger(false);
    comp<Rigidbody>("Ball").setVelocity(Vec3(-3, 0, 0));
    steps(150);
    EXPECT_LT(comp<Rigidbody>("Ball").position().x, -2.5f);
    EXPECT_TRUE(events.empty()) << events.front();

    // And when it turns back into a trigger, the overlaps come back.
    comp<BoxCollider>("Zone").setTrigger(true);
    comp<Rigidbody>("Ball").setVelocity(Vec3(3, 0, 0));
    steps(150);
    EXPECT_EQ(count("Zone.triggerEnter:Ball"), 1u);
    EXPECT_EQ(count("Zone.triggerExit:Ball"), 1u);
}

TEST_F(PhysicsRules, ALongRayFindsASurfaceWhereverItsPiecesEnd) {
    load(kGround);
    // Pieces of 4, 8, 16, ... units, each starting 0.25 units before the last one ended, end at
    // 4, 11.75, 27.5, 59.25, 123 and 250.75 units: surfaces on, just before and just past each.
    for (float boundary : {4.f, 11.75f, 27.5f, 59.25f, 123.f, 250.75f}) {
        for (float off : {0.f, -0.004f, 0.004f, -0.02f, 0.02f, -0.5f, 0.5f}) {
            float h = boundary + off;
            SCOPED_TRACE(h);
            RaycastHit hit;
            ASSERT_TRUE(phys().raycast(Vec3(3, h, -2), Vec3(0, -1, 0), &hit));
            EXPECT_EQ(hit.collider->object().name(), "Ground");
            EXPECT_NEAR(hit.distance, h, 0.002f);
            EXPECT_NEAR(hit.point.y, 0, 0.002f);
            // A limited ray that reaches past the ground finds it too.
            ASSERT_TRUE(phys().raycast(Vec3(3, h, -2), Vec3(0, -1, 0), &hit, h + 1));
            EXPECT_NEAR(hit.distance, h, 0.002f);
        }
    }
    EXPECT_FALSE(phys().raycast(Vec3(3, 4, -2), Vec3(0, -1, 0), nullptr, 3.5f)) << "short of the ground";
    EXPECT_FALSE(phys().raycast(Vec3(3, 0, -2), Vec3(0, -1, 0))) << "starting on the surface does not hit it";
}

TEST_F(PhysicsRules, AControllerClimbsAKerbLowerThanItsStepOffsetAndIsStoppedByAHigherOne) {
    struct Case {
        float kerb;  // height of the kerb's top
        float stepOffset;
        bool climbs;
    } cases[] = {{0.2f, 0.3f, true}, {0.29f, 0.3f, true}, {0.45f, 0.3f, false}, {0.8f, 0.3f, false}, {0.2f, 0.f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kerb " << c.kerb << ", step offset " << c.stepOffset);
        load(std::string(kGround) + R"(,
             {"name": "Kerb", "position": [11, )" +
             std::to_string(c.kerb / 2) + R"(, 0],
              "components": [{"type": "BoxCollider", "size": [20, )" +
             std::to_string(c.kerb) + R"(, 10]}]},
             {"name": "Walker", "position": [0, 1.02, 0], "components": [{"type": "CharacterController", "stepOffset": )" +
             std::to_string(c.stepOffset) + "}]}");
        auto& cc = comp<CharacterController>("Walker");
        Transform& t = obj("Walker").transform();
        // A creature's walk: a little forward and its gravity term every physics step.
        for (int i = 0; i < 150; ++i) cc.Move(Vec3(0.04f, -0.4f, 0));
        if (c.climbs) {
            EXPECT_GT(t.position().x, 3.5f) << "walked onto the kerb";
            EXPECT_NEAR(t.position().y, 1.0f + c.kerb, 0.05f) << "and stands on top of it";
            EXPECT_TRUE(cc.isGrounded());
        } else {
            EXPECT_LT(t.position().x, 0.65f) << "held at the kerb's edge";
            EXPECT_NEAR(t.position().y, 1.0f, 0.05f);
        }
    }
}

}  // namespace
}  // namespace glom::test
