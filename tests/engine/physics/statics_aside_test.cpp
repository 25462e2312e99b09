// Static colliders kept out of the dynamics world's object list must change nothing a game sees:
// the same scene stepped in Bullet's plain world and in ours gives bit-identical poses and the
// same events in the same order, through moving, re-rolling, removing and ignoring statics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/world.h"
#include "tests/engine/physics/physics_fixture.h"

namespace glom {
namespace {

struct SceneRun {
    World world;
    std::vector<std::string> events;
    std::vector<float> poses;  // every body's position and rotation after every step
    std::vector<Rigidbody*> bodies;
    std::vector<SceneObject*> boxes;

    explicit SceneRun(bool aside) {
        log().setEcho(false);
        physics(world).impl().staticsAside = aside;
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> at(-12.f, 12.f), size(0.5f, 2.f), turn(0.f, 360.f);
        auto& ground = world.create("Ground");
        ground.transform().setPosition(Vec3(0, -0.5f, 0));
        ground.addComponent<BoxCollider>().setSize(Vec3(40, 1, 40));
        for (int i = 0; i < 150; ++i) {
            auto& o = world.create("Box" + std::to_string(i));
            o.transform().setPosition(Vec3(at(rng), 0.5f, at(rng)));
            o.transform().setEulerAngles(Vec3(0, turn(rng), 0));
            float s = size(rng);
            auto& c = o.addComponent<BoxCollider>();
            c.setSize(Vec3(s, 1, s));
            c.setTrigger(i % 7 == 0);  // some pickups, some walls
            boxes.push_back(&o);
        }
        for (int i = 0; i < 4; ++i) {
            auto& b = world.create("Ball" + std::to_string(i));
            b.transform().setPosition(
                Vec3(-8.f + 5.f * static_cast<float>(i), 0.5f + static_cast<float>(i % 2) * 3.f, 1.f * static_cast<float>(i)));
            b.addComponent<SphereCollider>();
            bodies.push_back(&b.addComponent<Rigidbody>());
            b.addComponent<test::EventLog>().out = &events;
        }
        // A kinematic mover sweeping through the boxes, and a character-free rider trigger.
        auto& sweeper = world.create("Sweeper");
        sweeper.transform().setPosition(Vec3(-15, 0.5f, 1.5f));
        sweeper.addComponent<BoxCollider>().setSize(Vec3(1, 1, 6));
        auto& k = sweeper.addComponent<Rigidbody>();
        k.setKinematic(true);
        bodies.push_back(&k);
        auto& halo = world.create("Halo");
        halo.setParent(&bodies[0]->object(), false);
        auto& h = halo.addComponent<SphereCollider>();
        h.setRadius(1.5f);
        h.setTrigger(true);
        halo.addComponent<test::EventLog>().out = &events;
    }

    PhysicsImpl& impl() { return physics(world).impl(); }

    void play(int steps) {
        for (int s = 0; s < steps; ++s) {
            for (std::size_t i = 0; i < 4; ++i) {
                float a = static_cast<float>(s) * 0.01f + static_cast<float>(i);
                bodies[i]->addForce(Vec3(std::cos(a) * 8.f, 0, std::sin(a) * 8.f), ForceMode::Force);
            }
            bodies[4]->transform().setPosition(Vec3(-15.f + 0.08f * static_cast<float>(s), 0.5f, 1.5f));
            // Statics that move, change role, leave, and stop colliding, while the balls roll.
            if (s == 60) boxes[3]->transform().setPosition(bodies[0]->transform().position() + Vec3(1.2f, 0, 0));
            if (s == 90) boxes[5]->getComponent<Collider>()->setTrigger(true);
            if (s == 120) world.destroyImmediate(*boxes[8]);
            if (s == 150)
                physics(world).ignoreCollision(*boxes[10]->getComponent<Collider>(),
                                               *bodies[1]->object().getComponent<Collider>());
            if (s == 180) boxes[14]->transform().setLocalScale(Vec3(2, 1, 2));
            world.frame(Time::kFixedDeltaTime);
            events.push_back("-- step " + std::to_string(s));
            for (Rigidbody* b : bodies) {
                Vec3 p = b->transform().position();
                Quat q = b->transform().rotation();
                poses.insert(poses.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
            }
        }
    }
};

TEST(StaticsAside, SameTrajectoriesAndEventsAsThePlainWorld) {
    SceneRun plain(false), aside(true);
    plain.play(300);
    aside.play(300);

    // Only what can move is in the dynamics world's list; the plain world holds every collider.
    int moving = aside.impl().dyn.getNumCollisionObjects();
    EXPECT_LE(moving, 6);
    EXPECT_GT(plain.impl().dyn.getNumCollisionObjects(), 140);

    ASSERT_EQ(plain.poses.size(), aside.poses.size());
    for (std::size_t i = 0; i < plain.poses.size(); ++i)
        ASSERT_EQ(std::memcmp(&plain.poses[i], &aside.poses[i], sizeof(float)), 0)
            << "pose value " << i << " (step " << i / (7 * plain.bodies.size()) << "): " << plain.poses[i] << " vs "
            << aside.poses[i];
    EXPECT_EQ(plain.events, aside.events);

    // The scene really exercised contacts and triggers with the statics.
    auto count = [&](const char* what) {
        return std::count_if(aside.events.begin(), aside.events.end(),
                             [&](const std::string& e) { return e.find(what) != std::string::npos; });
    };
    EXPECT_GT(count(".contactEnter:Box"), 3);
    EXPECT_GT(count(".triggerEnter:Box"), 1);
    EXPECT_GT(count(".contactExit:Box"), 1);
    EXPECT_GT(count(":Sweeper"), 0);
}

// Rays and sweeps find statics through the broadphase alone.
TEST(StaticsAside, RaysHitStaticsOutsideTheObjectList) {
    SceneRun aside(true);
    aside.play(1);
    RaycastHit hit;
    Vec3 target = aside.boxes[1]->transform().position();
    ASSERT_TRUE(physics(aside.world).raycast(target + Vec3(0, 5, 0), Vec3(0, -1, 0), &hit, 10));
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
}

}  // namespace
}  // namespace glom
