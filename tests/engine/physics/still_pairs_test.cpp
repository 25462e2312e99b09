// Two solid colliders that nothing but code moves (controllers, kinematic bodies, statics) push
// nothing apart and report nothing, so their contact points are never worked out; a pair of them
// still becomes a trigger overlap the step after one side turns into a trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

class Overlaps : public Component {
public:
    Overlaps() { setHooks(kHookNone); }
    std::vector<std::string>* out = nullptr;
    void onTriggerEnter(Collider& o) override { out->push_back(object().name() + " enters " + o.object().name()); }
    void onTriggerExit(Collider& o) override { out->push_back(object().name() + " leaves " + o.object().name()); }
    void onContactEnter(const Collision& c) override { out->push_back(object().name() + " touches " + c.object->name()); }
};

TEST(StillPairs, NoContactPointsBetweenStillSolidsYetTriggersTurnedOnAreMet) {
    log().setEcho(false);
    World world;
    std::vector<std::string> events;
    auto& ground = world.create("Ground");
    ground.transform().setPosition(Vec3(0, -0.5f, 0));
    ground.addComponent<BoxCollider>().setSize(Vec3(60, 1, 60));
    auto& crate = world.create("Crate");
    crate.transform().setPosition(Vec3(0, 0.5f, 0));
    crate.addComponent<BoxCollider>().setSize(Vec3(1, 1, 1));
    crate.addComponent<Overlaps>().out = &events;
    // Twenty walkers standing on the ground, one of them half inside the crate, and a kinematic
    // slab resting on the ground.
    for (int i = 0; i < 20; ++i) {
        auto& w = world.create("Walker" + std::to_string(i));
        w.transform().setPosition(i == 0 ? Vec3(0.6f, 0.61f, 0) : Vec3(-20.f + 2.f * static_cast<float>(i), 0.605f, 5));
        auto& cc = w.addComponent<CharacterController>();
        cc.setRadius(0.3f);
        cc.setHeight(1.2f);
        w.addComponent<Overlaps>().out = &events;
    }
    auto& slab = world.create("Slab");
    slab.transform().setPosition(Vec3(5, 0.2f, -5));
    slab.addComponent<BoxCollider>().setSize(Vec3(2, 0.4f, 2));
    slab.addComponent<Rigidbody>().setKinematic(true);
    for (int s = 0; s < 5; ++s) world.frame(Time::kFixedDeltaTime);
    PhysicsImpl& impl = physics(world).impl();
    EXPECT_GT(impl.broadphase.getOverlappingPairCache()->getNumOverlappingPairs(), 20);
    EXPECT_EQ(impl.dispatcher.getNumManifolds(), 0);
    EXPECT_TRUE(events.empty());

    crate.getComponent<Collider>()->setTrigger(true);
    world.frame(Time::kFixedDeltaTime);
    EXPECT_EQ(events, (std::vector<std::string>{"Crate enters Walker0", "Walker0 enters Crate"}));
    events.clear();
    crate.getComponent<Collider>()->setTrigger(false);
    world.frame(Time::kFixedDeltaTime);
    EXPECT_EQ(events, (std::vector<std::string>{"Crate leaves Walker0", "Walker0 leaves Crate"}));
    events.clear();

    // A ball dropped onto a walker and the slab still meets them.
    auto& ball = world.create("Ball");
    ball.transform().setPosition(Vec3(5, 1.5f, -5));
    ball.addComponent<SphereCollider>();
    ball.addComponent<Rigidbody>();
    ball.addComponent<Overlaps>().out = &events;
    for (int s = 0; s < 60; ++s) world.frame(Time::kFixedDeltaTime);
    EXPECT_NE(std::find(events.begin(), events.end(), "Ball touches Slab"), events.end());
    EXPECT_GT(ball.transform().position().y, 0.4f + 0.45f);
}

}  // namespace
}  // namespace glom
