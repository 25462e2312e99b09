// A capsule swept down onto the flat top of an unrotated box is answered exactly instead of by
// Bullet's distance tests. Where that answer is taken it must agree with Bullet's to Bullet's own
// rounding (the same collider, the fraction, point and normal), and everywhere else Bullet's test
// must still decide: near and over the rounded edges and corners, starting within a millimetre of
// the face or inside the box, moving along the face or away from it, ending right at it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

struct LandingSweep : btCollisionWorld::ClosestConvexResultCallback {
    LandingSweep(const btVector3& a, const btVector3& b) : ClosestConvexResultCallback(a, b) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        return ClosestConvexResultCallback::needsCollision(proxy);
    }
};

// The ground, a pillar, a thin slab on a scaled object, a turned box (never answered exactly) and
// a pillar whose faces lie on the grid's cell boundaries.
struct Boxes {
    World world;
    PhysicsImpl& impl() { return physics(world).impl(); }
    SceneObject& box(const std::string& name, Vec3 at, Vec3 size, Vec3 euler = Vec3(0), Vec3 scale = Vec3(1)) {
        auto& o = world.create(name);
        o.transform().setPosition(at);
        o.transform().setEulerAngles(euler);
        o.transform().setLocalScale(scale);
        o.addComponent<BoxCollider>().setSize(size);
        return o;
    }
    Boxes() {
        log().setEcho(false);
        box("Ground", Vec3(0, -0.5f, 0), Vec3(400, 1, 400));
        box("Pillar", Vec3(10, 1.5f, 0), Vec3(2, 3, 2));
        box("Slab", Vec3(-10, 0.5f, 0), Vec3(1, 0.1f, 1), Vec3(0), Vec3(3, 2, 3));
        box("Turned", Vec3(0, 1, 10), Vec3(2, 2, 2), Vec3(0, 30, 0));
        for (int i = 0; i < 200; ++i)  // enough statics for the grid to lay out cells
            box("Post" + std::to_string(i), Vec3(-150.f + 1.5f * static_cast<float>(i), 0.5f, -120), Vec3(0.5f, 1, 0.5f));
        world.frame(Time::kFixedDeltaTime);
    }
};

struct Outcome {
    bool hit = false;
    const btCollisionObject* object = nullptr;
    float distance = 0;  // along the sweep
    btVector3 point{0, 0, 0}, normal{0, 0, 0};
};

Outcome sweep(Boxes& b, bool exact, const btCapsuleShape& capsule, const btVector3& from, const btVector3& to) {
    b.impl().analyticSweeps = exact;
    LandingSweep cb(from, to);
    b.impl().convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), from),
                             btTransform(btQuaternion::getIdentity(), to), cb);
    b.impl().analyticSweeps = true;
    Outcome o;
    o.hit = cb.hasHit();
    if (!o.hit) return o;
    o.object = cb.m_hitCollisionObject;
    o.distance = cb.m_closestHitFraction * (to - from).length();
    o.point = cb.m_hitPointWorld;
    o.normal = cb.m_hitNormalWorld.normalized();
    return o;
}

// Bullet's own sweep onto a face lands to within a few hundredths of a millimetre of the plane,
// with its normal tilted by a few ten-thousandths.
::testing::AssertionResult agree(const Outcome& exact, const Outcome& bullet) {
    if (exact.hit != bullet.hit) return ::testing::AssertionFailure() << "hit " << exact.hit << " vs Bullet's " << bullet.hit;
    if (!exact.hit) return ::testing::AssertionSuccess();
    if (exact.object != bullet.object) return ::testing::AssertionFailure() << "another collider";
    if (std::fabs(exact.distance - bullet.distance) > 1e-4f)
        return ::testing::AssertionFailure() << "distance " << exact.distance << " vs Bullet's " << bullet.distance;
    if ((exact.point - bullet.point).length() > 2e-4f)
        return ::testing::AssertionFailure() << "point off by " << (exact.point - bullet.point).length();
    if ((exact.normal - bullet.normal).length() > 1e-3f)
        return ::testing::AssertionFailure() << "normal off by " << (exact.normal - bullet.normal).length();
    return ::testing::AssertionSuccess();
}

TEST(BoxTopSweep, AgreesWithBulletAtFacesEdgesCornersAndStarts) {
    Boxes b;
    // A creature's controller: radius 0.3, 1.2 high, so its bottom is 0.6 below its centre.
    btCapsuleShape capsule(0.3f, 0.6f);
    const float bottom = 0.6f;
    // The pillar's top is at 3, its flat part (less Bullet's 0.04 margin) spans x 9.04..10.96.
    struct Case {
        const char* what;
        btVector3 from, to;
        bool answered;  // by the exact test, not Bullet's
    };
    const float edge = 11 - 0.04f;  // where the pillar's top stops being flat
    const std::vector<Case> cases = {
        {"straight down onto the ground", {3, 2, 3}, {3, -1, 3}, true},
        {"down from a skin's width onto the ground", {3, bottom + 0.01f, 3}, {3, bottom - 0.2f, 3}, true},
        {"down from just over Bullet's millimetre", {3, bottom + 0.0025f, 3}, {3, bottom - 0.2f, 3}, true},
        {"down from within Bullet's millimetre", {3, bottom + 0.0008f, 3}, {3, bottom - 0.2f, 3}, false},
        {"down from touching the ground", {3, bottom, 3}, {3, bottom - 0.2f, 3}, false},
        {"down from inside the ground", {3, bottom - 0.05f, 3}, {3, bottom - 0.3f, 3}, false},
        {"slanting down onto the ground", {-4, 1.5f, 7}, {-3.2f, 0.2f, 6.1f}, true},
        {"a step down that stops two millimetres short", {3, 1.0f, 3}, {3.1f, bottom + 0.002f, 3}, true},
        {"a step that ends on the face", {3, 1.5f, 3}, {3, bottom, 3}, false},
        {"along the ground a skin above", {3, bottom + 0.01f, 3}, {5, bottom + 0.01f, 3}, false},
        {"along the ground half a millimetre above", {3, bottom + 0.0005f, 3}, {5, bottom + 0.0005f, 3}, false},
        {"up off the ground", {3, bottom + 0.01f, 3}, {3, 2, 3}, false},
        {"onto the pillar's middle", {10, 5, 0}, {10, 2, 0}, true},
        {"onto the pillar well inside its edge", {edge - 0.02f, 5, 0}, {edge - 0.02f, 2, 0}, true},
        {"onto the pillar just inside its edge", {edge - 0.005f, 5, 0}, {edge - 0.005f, 2, 0}, false},
        {"onto the pillar's rounded edge", {edge + 0.02f, 5, 0}, {edge + 0.02f, 2, 0}, false},
        {"past the pillar's edge", {11.35f, 5, 0}, {11.35f, 2, 0}, false},
        {"onto the pillar's corner", {edge + 0.01f, 5, edge - 10 + 0.01f}, {edge + 0.01f, 2, edge - 10 + 0.01f}, false},
        {"from over the pillar off its edge", {10.8f, 4, 0}, {11.6f, 3.2f, 0}, false},
        {"from beside the pillar onto it", {11.6f, 4, 0}, {10.4f, 3.4f, 0}, false},
        {"down the pillar's side", {11.35f, 5, 0}, {11.35f, 0.7f, 0}, false},
        {"onto the scaled slab", {-10, 2, 0.5f}, {-10, 0, 0.5f}, true},
        {"onto the turned box", {0, 4, 10}, {0, 1, 10}, false},
        {"onto a post among many", {-90.1f, 3, -119.9f}, {-90.1f, 0.5f, -119.9f}, true},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = b.impl().analyticSweepsAnswered;
        const Outcome exact = sweep(b, true, capsule, c.from, c.to);
        const bool answered = b.impl().analyticSweepsAnswered > before;
        EXPECT_EQ(answered, c.answered) << c.what;
        EXPECT_TRUE(agree(exact, sweep(b, false, capsule, c.from, c.to))) << c.what;
    }
}

// Thousands of sweeps around the boxes, most coming down: the same answers either way, and many
// of them answered exactly.
TEST(BoxTopSweep, RandomSweepsAgreeWithBullet) {
    Boxes b;
    std::mt19937 rng(29);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const btCapsuleShape shapes[] = {btCapsuleShape(0.3f, 0.6f), btCapsuleShape(0.45f, 0.2f), btCapsuleShape(0.2f, 1.4f)};
    const btVector3 centres[] = {{3, 0, 3}, {10, 3, 0}, {-10, 1.1f, 0}, {0, 2, 10}, {-90, 1, -120}};
    const std::uint64_t before = b.impl().analyticSweepsAnswered;
    int failures = 0, hits = 0;
    for (int i = 0; i < 4000 && failures < 5; ++i) {
        const btCapsuleShape& capsule = shapes[i % 3];
        const btVector3& c = centres[i % 5];
        const float reach = capsule.getHalfHeight() + capsule.getRadius();
        btVector3 from = c + btVector3(uniform(-2, 2), reach + uniform(-0.05f, 1.5f), uniform(-2, 2));
        btVector3 d(uniform(-1, 1), -uniform(0, 2), uniform(-1, 1));
        if (i % 7 == 0) d.setY(0);
        if (i % 11 == 0) d.setY(uniform(0, 1));
        const btVector3 to = from + d;
        const Outcome exact = sweep(b, true, capsule, from, to);
        hits += exact.hit;
        const auto same = agree(exact, sweep(b, false, capsule, from, to));
        if (!same && ++failures) ADD_FAILURE() << "sweep " << i << ": " << same.message();
    }
    EXPECT_GT(hits, 900);
    EXPECT_GT(b.impl().analyticSweepsAnswered - before, 600u);
}

// A figure walking and held down over the ground, the pillar and the slab ends where Bullet's own
// sweeps would have put it, to rounding, move after move.
TEST(BoxTopSweep, ControllerLandsWhereBulletsSweepPutsIt) {
    std::vector<Vec3> path[2];
    for (int exact = 0; exact < 2; ++exact) {
        Boxes b;
        b.impl().analyticSweeps = exact != 0;
        auto& f = b.world.create("Figure");
        f.transform().setPosition(Vec3(7.2f, 5, 0.3f));
        auto& cc = f.addComponent<CharacterController>();
        cc.setRadius(0.3f);
        cc.setHeight(1.2f);
        b.world.frame(Time::kFixedDeltaTime);
        for (int s = 0; s < 600; ++s) {
            const float a = static_cast<float>(s) * 0.011f;
            cc.Move(Vec3(0.05f * std::cos(a), 0, 0.05f * std::sin(a * 0.7f)));
            cc.Move(Vec3(0, -0.12f, 0));
            b.world.frame(Time::kFixedDeltaTime);
            path[exact].push_back(f.transform().position());
        }
        if (exact) {
            EXPECT_GT(b.impl().analyticSweepsAnswered, 300u);
        }
    }
    for (std::size_t i = 0; i < path[0].size(); ++i) ASSERT_LT(glm::length(path[0][i] - path[1][i]), 1e-3f) << "move " << i;
    // It came down onto the ground, walked a loop and stood on the ground a skin above it.
    float lo = 1e9f, hi = -1e9f;
    for (const Vec3& p : path[1]) {
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
    }
    EXPECT_GT(hi - lo, 3.f);
    EXPECT_NEAR(path[1].back().y, 0.61f, 2e-3f);
}

}  // namespace
}  // namespace glom

namespace glom {
namespace {

// What a controller's push-out reads from the contact test: the deepest point and its direction.
struct Deepest : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    float depth = 0;
    btVector3 push{0, 0, 0};
    int points = 0;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper*,
                             int, int) override {
        ++points;
        const float d = cp.getDistance();
        const float sign = a->getCollisionObject() == self ? 1.f : -1.f;
        if (d < 0 && -d > depth) {
            depth = -d;
            push = cp.m_normalWorldOnB * sign * -d;
        }
        return 0;
    }
};

// The push-out of `probe` answered with one of the physics layer's switches off, then on; the
// switch is left on.
std::array<Deepest, 2> pushOutBothWays(Boxes& b, bool PhysicsImpl::*flag, btCollisionObject& probe) {
    std::array<Deepest, 2> answer;
    for (int on = 0; on < 2; ++on) {
        b.impl().*flag = on != 0;
        answer[static_cast<std::size_t>(on)].self = &probe;
        b.impl().penetrationTest(&probe, answer[static_cast<std::size_t>(on)]);
    }
    b.impl().*flag = true;
    return answer;
}

// A capsule standing in or just over the boxes' tops (the ground, the pillar, the scaled slab, the
// turned box, which Bullet always answers), near their middles, edges and corners, shallow and deep:
// the exact contact gives the push-out Bullet's contact test gives, to its rounding.
TEST(BoxTopContact, PushOutAgreesWithBullet) {
    Boxes b;
    std::mt19937 rng(41);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    btCapsuleShape shapes[] = {btCapsuleShape(0.3f, 0.6f), btCapsuleShape(0.45f, 0.2f), btCapsuleShape(0.2f, 1.4f)};
    // Each top's centre and half size across.
    struct Top {
        btVector3 centre;
        float half;
    };
    const Top tops[] = {{{3, 0, 3}, 4}, {{10, 3, 0}, 1.3f}, {{-10, 0.6f, 0}, 1.8f}, {{0, 2, 10}, 1.3f}};
    const std::uint64_t before = b.impl().analyticContactsAnswered;
    int failures = 0, pushed = 0;
    for (int i = 0; i < 4000 && failures < 5; ++i) {
        btCapsuleShape& capsule = shapes[i % 3];
        const Top& top = tops[i % 4];
        const float reach = capsule.getHalfHeight() + capsule.getRadius();
        const btVector3 at =
            top.centre + btVector3(uniform(-top.half, top.half), reach + uniform(-0.35f, 0.02f), uniform(-top.half, top.half));
        btCollisionObject probe;
        probe.setCollisionShape(&capsule);
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        const std::array<Deepest, 2> answer = pushOutBothWays(b, &PhysicsImpl::analyticContacts, probe);
        pushed += answer[1].depth > 1e-4f;
        const bool same =
            std::fabs(answer[0].depth - answer[1].depth) < 1e-4f &&
            (answer[0].push - answer[1].push).length() < 2e-4f + 1e-3f * answer[0].depth;  // the direction to EPA's rounding
        if (!same && ++failures)
            ADD_FAILURE() << "probe " << i << " at " << at.x() << ", " << at.y() << ", " << at.z() << ": Bullet "
                          << answer[0].depth << " (" << answer[0].push.x() << ", " << answer[0].push.y() << ", "
                          << answer[0].push.z() << "), exact " << answer[1].depth << " (" << answer[1].push.x() << ", "
                          << answer[1].push.y() << ", " << answer[1].push.z() << ")";
    }
    EXPECT_GT(pushed, 2000);
    EXPECT_GT(b.impl().analyticContactsAnswered - before, 1000u);
}

}  // namespace
}  // namespace glom

namespace glom {
namespace {

// Boxes turned every way, among which a controller's capsule is swept and tested for push-out:
// those that some axis of the box keeps clear of the capsule are left out, and leaving them out
// changes no answer by a single bit.
struct TurnedBoxes : Boxes {
    std::vector<btVector3> centres;
    std::vector<SceneObject*> pickups;
    TurnedBoxes() {
        const Vec3 turns[] = {{0, 30, 0}, {0, 45, 0}, {0, 71, 0}, {20, 10, 0}, {0, 15, 35}, {40, 60, 25}};
        for (int i = 0; i < 6; ++i) {
            const Vec3 at(40.f + 6.f * static_cast<float>(i), 0.6f + 0.1f * static_cast<float>(i), 40);
            pickups.push_back(&box("Pickup" + std::to_string(i), at, Vec3(1.2f, 1.2f, 0.8f), turns[i]));
            centres.push_back(toBt(at));
        }
        world.frame(Time::kFixedDeltaTime);
    }
    Outcome sweepWith(bool clear, const btCapsuleShape& capsule, const btVector3& from, const btVector3& to) {
        impl().clearOfBoxes = clear;
        const Outcome o = sweep(*this, true, capsule, from, to);
        impl().clearOfBoxes = true;
        return o;
    }
};

bool identical(const Outcome& a, const Outcome& b) {
    return a.hit == b.hit && a.object == b.object && a.distance == b.distance && a.point == b.point && a.normal == b.normal;
}

TEST(CapsuleClearOfBox, SweepsBesideTurnedBoxesAnswerAsBulletsTests) {
    TurnedBoxes b;
    btCapsuleShape capsule(0.3f, 0.6f);
    // Pickup1 (at 46, 0.7, 40) is turned 45 degrees: its corners point along the world's axes, so
    // a capsule off its face across X, diagonally, lies inside its bounds and clear of it.
    struct Case {
        const char* what;
        btVector3 from, to;
        bool clear;  // left out by the box's own axes
        bool hit;
    };
    const float face = 0.6f + 0.3f + 0.05f;  // centre to the face, the radius and 5 cm
    const Quat turn = b.pickups[1]->transform().rotation();
    const btVector3 out = toBt(turn * Vec3(1, 0, 0)), along = toBt(turn * Vec3(0, 0, 1)), in = -out;
    ASSERT_NEAR(std::fabs(out.x()), 0.7071f, 1e-4f);
    const btVector3 off = btVector3(46, 0.9f, 40) + out * face;
    const std::vector<Case> cases = {
        {"past the face inside its bounds", off, off + along * 0.4f, true, false},
        {"standing off the face", off, off + along * 0.001f, true, false},
        {"into the face", off, off + in * 0.4f, false, true},
        {"along the face a millimetre off", off + in * 0.049f, off + in * 0.049f + along * 0.4f, false, false},
        {"onto the turned top", {46, 2.5f, 40}, {46, 1.2f, 40}, false, true},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = b.impl().sweepsClearOfBox;
        const Outcome fast = b.sweepWith(true, capsule, c.from, c.to);
        EXPECT_EQ(b.impl().sweepsClearOfBox > before, c.clear) << c.what;
        EXPECT_EQ(fast.hit, c.hit) << c.what;
        EXPECT_TRUE(identical(fast, b.sweepWith(false, capsule, c.from, c.to))) << c.what;
    }

    std::mt19937 rng(53);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const btCapsuleShape shapes[] = {btCapsuleShape(0.3f, 0.6f), btCapsuleShape(0.45f, 0.2f), btCapsuleShape(0.2f, 1.4f)};
    const std::uint64_t before = b.impl().sweepsClearOfBox;
    int failures = 0, hits = 0;
    for (int i = 0; i < 4000 && failures < 5; ++i) {
        const btCapsuleShape& s = shapes[i % 3];
        const btVector3 from = b.centres[i % 6] + btVector3(uniform(-1.8f, 1.8f), uniform(-0.3f, 1.5f), uniform(-1.8f, 1.8f));
        btVector3 d(uniform(-0.6f, 0.6f), uniform(-0.5f, 0.2f), uniform(-0.6f, 0.6f));
        if (i % 4 == 0) d.setY(0);
        const Outcome fast = b.sweepWith(true, s, from, from + d);
        const Outcome full = b.sweepWith(false, s, from, from + d);
        hits += full.hit;
        if (!identical(fast, full) && ++failures)
            ADD_FAILURE() << "sweep " << i << ": hit " << fast.hit << " at " << fast.distance << ", Bullet's tests " << full.hit
                          << " at " << full.distance;
    }
    EXPECT_GT(hits, 800);
    EXPECT_GT(b.impl().sweepsClearOfBox - before, 300u);
}

TEST(CapsuleClearOfBox, PushOutsBesideTurnedBoxesAnswerAsBulletsTests) {
    TurnedBoxes b;
    std::mt19937 rng(59);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    btCapsuleShape shapes[] = {btCapsuleShape(0.3f, 0.6f), btCapsuleShape(0.45f, 0.2f), btCapsuleShape(0.2f, 1.4f)};
    const std::uint64_t before = b.impl().contactsClearOfBox;
    int failures = 0, pushed = 0;
    for (int i = 0; i < 4000 && failures < 5; ++i) {
        btCapsuleShape& capsule = shapes[i % 3];
        const btVector3 at = b.centres[i % 6] + btVector3(uniform(-1.6f, 1.6f), uniform(-0.2f, 1.4f), uniform(-1.6f, 1.6f));
        btCollisionObject probe;
        probe.setCollisionShape(&capsule);
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        const std::array<Deepest, 2> answer = pushOutBothWays(b, &PhysicsImpl::clearOfBoxes, probe);
        pushed += answer[0].depth > 1e-4f;
        if ((answer[0].depth != answer[1].depth || answer[0].push != answer[1].push) && ++failures)
            ADD_FAILURE() << "probe " << i << " at " << at.x() << ", " << at.y() << ", " << at.z() << ": Bullet's tests "
                          << answer[0].depth << ", with boxes left out " << answer[1].depth;
    }
    EXPECT_GT(pushed, 800);
    EXPECT_GT(b.impl().contactsClearOfBox - before, 300u);
}

}  // namespace
}  // namespace glom
