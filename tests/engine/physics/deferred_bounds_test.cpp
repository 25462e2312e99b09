// Colliders moved between steps re-enter Bullet's pair tree once, at the step: that must change
// nothing a game sees. The same scene of walking, wobbling figures with trigger capsules and pads
// they cross gives bit-identical poses and the same events in the same order with the broadphase
// updated at every move and with it updated at the step; balls rolling into the figures still
// meet them.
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

struct FigureHerd {
    World world;
    std::vector<std::string> events;
    std::vector<float> poses;  // every ball's and figure's pose after every step
    std::vector<Rigidbody*> balls;
    std::vector<CharacterController*> figures;
    std::vector<SceneObject*> pads;

    FigureHerd(bool defer, int ballCount) {
        log().setEcho(false);
        physics(world).impl().deferBounds = defer;
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> at(-10.f, 10.f), size(0.5f, 1.5f), turn(0.f, 360.f);
        auto& ground = world.create("Ground");
        ground.transform().setPosition(Vec3(0, -0.5f, 0));
        ground.addComponent<BoxCollider>().setSize(Vec3(40, 1, 40));
        for (int i = 0; i < 60; ++i) {
            auto& o = world.create((i % 3 == 0 ? "Pad" : "Box") + std::to_string(i));
            float s = size(rng);
            o.transform().setPosition(Vec3(at(rng), i % 3 == 0 ? 0.05f : 0.5f, at(rng)));
            o.transform().setEulerAngles(Vec3(0, turn(rng), 0));
            auto& c = o.addComponent<BoxCollider>();
            c.setSize(i % 3 == 0 ? Vec3(2 * s, 0.1f, 2 * s) : Vec3(s, 1, s));
            c.setTrigger(i % 3 == 0);  // pads to cross, boxes to walk against
            o.addComponent<test::EventLog>().out = &events;
            if (i % 3 == 0) pads.push_back(&o);
        }
        for (int i = 0; i < 8; ++i) {
            auto& f = world.create("Figure" + std::to_string(i));
            f.transform().setPosition(Vec3(at(rng), 0.62f, at(rng)));
            auto& cc = f.addComponent<CharacterController>();
            cc.setRadius(0.3f);
            cc.setHeight(1.2f);
            auto& halo = f.addComponent<CapsuleCollider>();
            halo.setRadius(0.45f);
            halo.setHeight(1.4f);
            halo.setTrigger(true);
            f.addComponent<test::EventLog>().out = &events;
            figures.push_back(&cc);
        }
        for (int i = 0; i < ballCount; ++i) {
            auto& b = world.create("Ball" + std::to_string(i));
            b.transform().setPosition(Vec3(-6.f + 6.f * static_cast<float>(i), 0.5f, -6.f));
            b.addComponent<SphereCollider>();
            balls.push_back(&b.addComponent<Rigidbody>());
            b.addComponent<test::EventLog>().out = &events;
        }
    }

    void play(int steps) {
        for (int s = 0; s < steps; ++s) {
            // Each ball is driven at a figure, so they meet and bounce.
            for (std::size_t i = 0; i < balls.size(); ++i) {
                Vec3 to = figures[i * 2]->transform().position() - balls[i]->transform().position();
                to.y = 0;
                if (glm::length(to) > 1e-3f) balls[i]->addForce(glm::normalize(to) * 6.f, ForceMode::Force);
            }
            for (std::size_t i = 0; i < figures.size(); ++i) {
                CharacterController& cc = *figures[i];
                Transform& t = cc.transform();
                float a = static_cast<float>(s) * 0.02f + static_cast<float>(i);
                // A waddle poses the root as an animator would, then the figure walks and is held
                // down, in separate moves, as a creature's step does.
                t.setEulerAngles(Vec3(0, static_cast<float>(i) * 40.f, 8.f * std::sin(static_cast<float>(s) * 0.7f)));
                t.setPosition(t.position() + Vec3(0, 0.004f * std::sin(static_cast<float>(s)), 0));
                cc.Move(Vec3(std::cos(a) * 0.06f, 0, std::sin(a) * 0.06f));
                cc.Move(Vec3(0, -0.03f, 0));
                t.setEulerAngles(Vec3(0, static_cast<float>(i) * 40.f, 0));
            }
            if (s == 100) pads[2]->transform().setPosition(figures[3]->transform().position());
            if (s == 150) {
                world.destroyImmediate(figures[7]->object());
                figures.pop_back();
            }
            world.frame(Time::kFixedDeltaTime);
            events.push_back("-- step " + std::to_string(s));
            auto put = [&](const Transform& t) {
                Vec3 p = t.position();
                Quat q = t.rotation();
                poses.insert(poses.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
            };
            for (Rigidbody* b : balls) put(b->transform());
            for (std::size_t i = 0; i < 7; ++i) put(figures[i]->transform());
        }
    }
};

TEST(DeferredBounds, SameWalksAndEventsAsUpdatingAtEveryMove) {
    FigureHerd eager(false, 0), deferred(true, 0);
    eager.play(300);
    deferred.play(300);
    ASSERT_EQ(eager.poses.size(), deferred.poses.size());
    for (std::size_t i = 0; i < eager.poses.size(); ++i)
        ASSERT_EQ(std::memcmp(&eager.poses[i], &deferred.poses[i], sizeof(float)), 0)
            << "pose value " << i << " (step " << i / (7 * 7) << "): " << eager.poses[i] << " vs " << deferred.poses[i];
    EXPECT_EQ(eager.events, deferred.events);

    // The figures really crossed pads and met each other's trigger capsules.
    auto count = [&](const char* what) {
        return std::count_if(deferred.events.begin(), deferred.events.end(),
                             [&](const std::string& e) { return e.find(what) != std::string::npos; });
    };
    EXPECT_GT(count(".triggerEnter:Pad"), 3);
    EXPECT_GT(count(".triggerExit:Pad"), 1);
    EXPECT_GT(count(".triggerEnter:Figure"), 0);
}

// Bullet meets the pairs of a step in another order when the figures entered its tree at other
// times, so a ball's bounces agree only to rounding, then drift apart as any change of order
// makes them do; what must hold is that the balls meet the figures and are stopped by them.
TEST(DeferredBounds, BallsStillBounceOffWalkingFigures) {
    FigureHerd herd(true, 3);
    herd.play(300);
    auto count = [&](const char* what) {
        return std::count_if(herd.events.begin(), herd.events.end(),
                             [&](const std::string& e) { return e.find(what) != std::string::npos; });
    };
    EXPECT_GT(count("Ball0.contactEnter:Figure"), 0);
    EXPECT_GT(count(".triggerEnter:Ball"), 0);
    for (std::size_t i = 0; i < 7; ++i)
        for (Rigidbody* b : herd.balls) {
            Vec3 d = b->transform().position() - herd.figures[i]->transform().position();
            EXPECT_GT(glm::length(Vec3(d.x, 0, d.z)), 0.3f + 0.5f - 0.05f) << "a ball inside Figure" << i;
        }
}

// An unlimited ray reaches a collider moved out past everything else before the step that would
// bring Bullet's bounds of the world out to it.
TEST(DeferredBounds, UnlimitedRaysReachWhatMovedOutBeforeTheStep) {
    FigureHerd herd(true, 0);
    herd.play(2);
    CharacterController& far = *herd.figures[0];
    far.Move(Vec3(0, 0, 0));
    far.transform().setPosition(Vec3(900, 40, 0));
    far.Move(Vec3(5, 0, 0));
    ASSERT_FALSE(physics(herd.world).impl().boundsDirty.empty());
    RaycastHit hit;
    ASSERT_TRUE(physics(herd.world).raycast(Vec3(0, 40, 0), Vec3(1, 0, 0), &hit));
    EXPECT_EQ(&hit.collider->object(), &far.object());
    EXPECT_NEAR(hit.point.x, 905 - 0.3f, 1e-3f);
}

}  // namespace
}  // namespace glom
