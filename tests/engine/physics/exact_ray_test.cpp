// Rays against boxes, spheres, capsules and bodies made of them are answered in closed form. The
// answers must lie on the shapes' own surfaces (Bullet's convex ray test stops up to a fifth of a
// unit short on a large box, and misses a face it starts a few centimetres over), with the entry
// face's normal, while every rule of the cast stays: triggers and the ignored collider are passed
// through, a ray starting inside or on a shape does not hit it, and a surface where one of a long
// ray's pieces ends is still met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

struct Shapes {
    World world;
    PhysicsImpl& impl() { return physics(world).impl(); }
    SceneObject& place(const std::string& name, Vec3 at, Vec3 euler = Vec3(0), Vec3 scale = Vec3(1)) {
        auto& o = world.create(name);
        o.transform().setPosition(at);
        o.transform().setEulerAngles(euler);
        o.transform().setLocalScale(scale);
        return o;
    }
    Collider& box(const std::string& name, Vec3 at, Vec3 size, Vec3 euler = Vec3(0), Vec3 scale = Vec3(1)) {
        auto& c = place(name, at, euler, scale).addComponent<BoxCollider>();
        c.setSize(size);
        return c;
    }
    Collider& sphere(const std::string& name, Vec3 at, float r) {
        auto& c = place(name, at).addComponent<SphereCollider>();
        c.setRadius(r);
        return c;
    }
    Collider& capsule(const std::string& name, Vec3 at, float r, float h, int axis, Vec3 euler = Vec3(0)) {
        auto& c = place(name, at, euler).addComponent<CapsuleCollider>();
        c.setRadius(r);
        c.setHeight(h);
        c.setDirection(axis);
        return c;
    }
    Shapes() {
        log().setEcho(false);
        box("Ground", Vec3(0, -0.5f, 0), Vec3(400, 1, 400));
        box("Turned", Vec3(0, 1, 20), Vec3(2, 2, 2), Vec3(0, 45, 0));
        box("Slab", Vec3(20, 2, 0), Vec3(1, 0.1f, 1), Vec3(0), Vec3(4, 2, 4));  // 4 x 0.2 x 4
        sphere("Sphere", Vec3(-20, 3, 0), 2);
        capsule("Post", Vec3(0, 1, -20), 0.5f, 2, 1);                 // upright, centres at y 0.5 and 1.5
        capsule("Log", Vec3(20, 1, 20), 0.5f, 4, 0, Vec3(0, 90, 0));  // along X, turned to lie along Z
        box("Veil", Vec3(-20, 3, -20), Vec3(2, 2, 2)).setTrigger(true);
        box("Behind", Vec3(-20, 3, -24), Vec3(2, 2, 2));
        auto& ball = place("Ball", Vec3(40, 5, 0));
        ball.addComponent<Rigidbody>().setUseGravity(false);
        ball.addComponent<SphereCollider>().setRadius(1);
        for (int i = 0; i < 120; ++i)  // enough statics for the grid to lay its cells out
            box("Post" + std::to_string(i), Vec3(-150.f + 2.5f * static_cast<float>(i), 0.5f, -120), Vec3(0.5f, 1, 0.5f));
        world.frame(Time::kFixedDeltaTime);
    }
};

TEST(ExactRays, MeetTheShapesOwnSurfacesWithTheEntryFacesNormal) {
    Shapes s;
    const float r2 = std::sqrt(2.f);
    struct Case {
        const char* what;
        Vec3 from, dir;
        const char* hit;  // nullptr: no hit
        float distance;
        Vec3 normal;
    };
    const Case cases[] = {
        {"ground, far out on the big box", Vec3(173.25f, 1.5f, -91.5f), Vec3(0, -1, 0), "Ground", 1.5f, Vec3(0, 1, 0)},
        {"ground, starting 3 cm over it", Vec3(-61, 0.03f, 144), Vec3(0, -1, 0), "Ground", 0.03f, Vec3(0, 1, 0)},
        {"ground, starting on it", Vec3(5, 0, 5), Vec3(0, -1, 0), nullptr, 0, Vec3(0)},
        {"ground, starting inside", Vec3(5, -0.5f, 5), Vec3(0, -1, 0), nullptr, 0, Vec3(0)},
        {"ground, slanting", Vec3(0, 3, 0), Vec3(4, -3, 0), "Ground", 5, Vec3(0, 1, 0)},
        {"ground, its side from outside", Vec3(210, -0.5f, 3), Vec3(-1, 0, 0), "Ground", 10, Vec3(1, 0, 0)},
        {"turned box, a face at 45 degrees", Vec3(-5, 1, 20.3f), Vec3(1, 0, 0), "Turned", 5.3f - r2, Vec3(-1 / r2, 0, 1 / r2)},
        {"scaled slab, its underside", Vec3(21, 0.5f, 1), Vec3(0, 1, 0), "Slab", 1.4f, Vec3(0, -1, 0)},
        {"scaled slab, past its edge", Vec3(22.01f, 5, 0), Vec3(0, -1, 0), "Ground", 5, Vec3(0, 1, 0)},
        {"sphere, off its centre", Vec3(-30, 3, 1), Vec3(1, 0, 0), "Sphere", 10 - std::sqrt(3.f),
         Vec3(-std::sqrt(3.f) / 2, 0, 0.5f)},
        {"sphere, passed a centimetre beside", Vec3(-30, 3, 2.01f), Vec3(1, 0, 0), nullptr, 0, Vec3(0)},
        {"upright capsule, its side", Vec3(-3, 0.8f, -20), Vec3(1, 0, 0), "Post", 2.5f, Vec3(-1, 0, 0)},
        {"upright capsule, its top", Vec3(0, 9, -20), Vec3(0, -1, 0), "Post", 7, Vec3(0, 1, 0)},
        {"upright capsule, its rounded top", Vec3(-3, 1.9f, -20), Vec3(1, 0, 0), "Post", 2.7f, Vec3(-0.6f, 0.8f, 0)},
        {"upright capsule, from inside", Vec3(0, 1, -20), Vec3(1, 0, 0), nullptr, 0, Vec3(0)},
        {"lying capsule, its end", Vec3(20, 1, 30), Vec3(0, 0, -1), "Log", 8, Vec3(0, 0, 1)},
        {"lying capsule, its side", Vec3(20, 5, 21), Vec3(0, -1, 0), "Log", 3.5f, Vec3(0, 1, 0)},
        {"a trigger in the way", Vec3(-20, 3, -15), Vec3(0, 0, -1), "Behind", 8, Vec3(0, 0, 1)},
        {"a body's sphere", Vec3(40, 5, 10), Vec3(0, 0, -1), "Ball", 9, Vec3(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t before = s.impl().analyticRaysAnswered;
        RaycastHit hit;
        const bool got = physics(s.world).raycast(c.from, c.dir, &hit);
        // (A miss by the bounds is never tested at all.)
        if (c.hit) {
            EXPECT_GT(s.impl().analyticRaysAnswered, before) << "the closed form did not answer";
        }
        ASSERT_EQ(got, c.hit != nullptr) << (got ? hit.collider->object().name() : std::string("nothing"));
        if (!got) continue;
        EXPECT_EQ(hit.collider->object().name(), c.hit);
        EXPECT_NEAR(hit.distance, c.distance, 2e-5f);
        EXPECT_LT(glm::length(hit.normal - c.normal), 1e-4f);
        EXPECT_LT(glm::length(hit.point - (c.from + glm::normalize(c.dir) * c.distance)), 1e-4f);
    }
}

TEST(ExactRays, TheIgnoredColliderAndPieceEndsKeepTheirRules) {
    Shapes s;
    Physics& p = physics(s.world);
    // The caster's own capsule under the start is passed through; the ground below it is met.
    Collider& own = s.capsule("Own", Vec3(60, 1, 60), 0.4f, 2, 1);
    s.world.frame(Time::kFixedDeltaTime);
    RaycastHit hit;
    ASSERT_TRUE(p.raycast(Vec3(60, 3, 60), Vec3(0, -1, 0), &hit));
    EXPECT_EQ(hit.collider, &own);
    EXPECT_FLOAT_EQ(hit.distance, 1);
    ASSERT_TRUE(p.raycast(Vec3(60, 3, 60), Vec3(0, -1, 0), &hit, INFINITY, &own));
    EXPECT_EQ(hit.collider->object().name(), "Ground");
    EXPECT_FLOAT_EQ(hit.distance, 3);
    // Ground at and around every place a long ray's pieces end (4, 11.75, 27.5, 59, 122.) is met at
    // its exact distance, from an exact start and from one just short of the boundary.
    for (float end : {4.f, 11.75f, 27.5f, 59.f, 122.f})
        for (float off : {-0.3f, -0.001f, 0.f, 0.001f, 0.3f}) {
            const float h = end + off;
            SCOPED_TRACE(testing::Message() << "ground " << h << " below");
            ASSERT_TRUE(p.raycast(Vec3(100, h, -100), Vec3(0, -1, 0), &hit));
            EXPECT_EQ(hit.collider->object().name(), "Ground");
            EXPECT_NEAR(hit.distance, h, 1e-5f * std::max(1.f, h));
        }
}

// A controller's capsule is upright, with its centre straight above its object, however the
// object is turned (a creature facing the camera, rolling in its waddle): the same pose its moves
// give it, so what meets it between moves and in the step is what its moves stood on.
TEST(ControllerCapsule, StaysUprightWhenItsObjectTurns) {
    Shapes s;
    auto& o = s.place("Walker", Vec3(60, 1.2f, -60), Vec3(0, 0, 90));
    auto& cc = o.addComponent<CharacterController>();
    cc.setRadius(0.5f);
    cc.setHeight(2);
    cc.setCenter(Vec3(0, 0.3f, 0));
    s.world.frame(Time::kFixedDeltaTime);
    Physics& p = physics(s.world);
    for (Vec3 euler : {Vec3(0, 0, 90), Vec3(20, 30, 0), Vec3(-35, 170, 12)}) {
        SCOPED_TRACE(testing::Message() << "turned " << euler.x << ", " << euler.y << ", " << euler.z);
        o.transform().setEulerAngles(euler);
        s.world.frame(Time::kFixedDeltaTime);
        for (int moved = 0; moved < 2; ++moved) {
            RaycastHit hit;
            ASSERT_TRUE(p.raycast(Vec3(60, 5, -60), Vec3(0, -1, 0), &hit));  // onto its top at 1.2 + 0.3 + 1
            EXPECT_EQ(hit.collider, &cc);
            EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
            ASSERT_TRUE(p.raycast(Vec3(60.6f, 5, -60), Vec3(0, -1, 0), &hit));  // past its radius: the ground
            EXPECT_EQ(hit.collider->object().name(), "Ground");
            ASSERT_TRUE(p.raycast(Vec3(57, 1.5f, -60), Vec3(1, 0, 0), &hit));  // its side, a radius from its axis
            EXPECT_EQ(hit.collider, &cc);
            EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
            cc.Move(Vec3(0));
        }
    }
}

// Turning a controller's object leaves its capsule where it is; whatever moves the object's point
// afterwards (its own position, its scale, a parent moving, a new parent) moves the capsule, with
// no step or move in between.
TEST(ControllerCapsule, FollowsEveryChangeThatMovesItsObjectsPoint) {
    Shapes s;
    auto& holder = s.place("Holder", Vec3(0, 0, 0));
    auto& o = s.place("Walker", Vec3(60, 1.2f, -60));
    auto& cc = o.addComponent<CharacterController>();
    cc.setRadius(0.5f);
    cc.setHeight(2);
    s.world.frame(Time::kFixedDeltaTime);
    Physics& p = physics(s.world);
    struct Change {
        const char* what;
        std::function<void()> apply;
        Vec3 top;  // where a ray straight down meets the capsule first
    };
    const std::vector<Change> changes = {
        {"turned", [&] { o.transform().setEulerAngles(Vec3(10, 80, 0)); }, Vec3(60, 2.2f, -60)},
        {"moved", [&] { o.transform().setPosition(Vec3(64, 1.2f, -60)); }, Vec3(64, 2.2f, -60)},
        {"turned again", [&] { o.transform().setEulerAngles(Vec3(0, -30, 5)); }, Vec3(64, 2.2f, -60)},
        {"made taller", [&] { o.transform().setLocalScale(Vec3(1, 1.5f, 1)); }, Vec3(64, 2.7f, -60)},
        {"put under a holder", [&] { o.setParent(&holder, true); }, Vec3(64, 2.7f, -60)},
        {"carried by its holder", [&] { holder.transform().setPosition(Vec3(-3, 0, 2)); }, Vec3(61, 2.7f, -58)},
        // A quarter turn carries it from 64, -60 off the holder's point to -60, -64 off it.
        {"turned with its holder", [&] { holder.transform().setEulerAngles(Vec3(0, 90, 0)); }, Vec3(-63, 2.7f, -62)},
    };
    for (const Change& c : changes) {
        c.apply();
        ASSERT_NEAR(glm::length(Vec3(o.transform().position().x, 0, o.transform().position().z) - Vec3(c.top.x, 0, c.top.z)),
                    0.f, 1e-3f)
            << c.what;
        RaycastHit hit;
        ASSERT_TRUE(p.raycast(c.top + Vec3(0, 3, 0), Vec3(0, -1, 0), &hit)) << c.what;
        EXPECT_EQ(hit.collider, &cc) << c.what;
        EXPECT_NEAR(hit.distance, 3.f, 1e-3f) << c.what;
    }
}

// Signed distance to each shape, worked out here on its own.
float boxDistance(Vec3 local, Vec3 half) {
    const Vec3 q = glm::abs(local) - half;
    return glm::length(glm::max(q, Vec3(0))) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.f);
}

TEST(ExactRays, RandomRaysStopOnTheFirstSurfaceAndAgreeWithBulletWithinItsError) {
    World world;
    log().setEcho(false);
    std::mt19937 rng(7);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    struct Solid {
        int kind;  // 0 box, 1 sphere, 2 capsule
        Vec3 at;
        Quat rotation;
        Vec3 half;  // box half extents; sphere and capsule: radius, half the segment, axis
        const Collider* collider;
    };
    std::vector<Solid> solids;
    for (int i = 0; i < 150; ++i) {
        auto& o = world.create("S" + std::to_string(i));
        o.transform().setPosition(Vec3(uniform(-30, 30), uniform(0, 6), uniform(-30, 30)));
        o.transform().setEulerAngles(Vec3(uniform(-180, 180), uniform(-180, 180), uniform(-180, 180)));
        Solid s{i % 3, o.transform().position(), o.transform().rotation(), Vec3(0), nullptr};
        if (s.kind == 0) {
            const Vec3 size(uniform(0.2f, 5), uniform(0.2f, 5), uniform(0.2f, 5));
            s.collider = &o.addComponent<BoxCollider>();
            static_cast<BoxCollider&>(const_cast<Collider&>(*s.collider)).setSize(size);
            s.half = size * 0.5f;
        } else if (s.kind == 1) {
            const float r = uniform(0.2f, 2.5f);
            auto& c = o.addComponent<SphereCollider>();
            c.setRadius(r);
            s.collider = &c;
            s.half = Vec3(r, 0, 0);
        } else {
            const float r = uniform(0.2f, 1.2f), h = uniform(2 * r, 6);
            const int axis = i % 2 == 0 ? 1 : (i / 3) % 3;
            auto& c = o.addComponent<CapsuleCollider>();
            c.setRadius(r);
            c.setHeight(h);
            c.setDirection(axis);
            s.collider = &c;
            s.half = Vec3(r, h * 0.5f - r, static_cast<float>(axis));
        }
        solids.push_back(s);
    }
    world.frame(Time::kFixedDeltaTime);
    auto distanceTo = [](const Solid& s, Vec3 p) {
        const Vec3 local = glm::inverse(s.rotation) * (p - s.at);
        if (s.kind == 0) return boxDistance(local, s.half);
        if (s.kind == 1) return glm::length(local) - s.half.x;
        Vec3 axis(0);
        axis[static_cast<int>(s.half.z)] = 1;
        const float along = std::clamp(glm::dot(local, axis), -s.half.y, s.half.y);
        return glm::length(local - axis * along) - s.half.x;
    };
    auto inside = [&](Vec3 p) {
        for (const Solid& s : solids)
            if (distanceTo(s, p) < -1e-4f) return true;
        return false;
    };
    PhysicsImpl& impl = physics(world).impl();
    int hits = 0, agreeing = 0, bulletShort = 0, onlyBullet = 0;
    for (int i = 0; i < 3000; ++i) {
        Vec3 from(uniform(-35, 35), uniform(-1, 8), uniform(-35, 35));
        if (inside(from)) continue;
        // Most rays aim near a shape, the rest anywhere.
        const Vec3 aim = solids[rng() % solids.size()].at + Vec3(uniform(-2, 2), uniform(-2, 2), uniform(-2, 2));
        const Vec3 dir =
            i % 3 == 0 ? glm::normalize(Vec3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1))) : glm::normalize(aim - from);
        const float len = uniform(1, 40);
        SCOPED_TRACE(testing::Message() << "ray " << i);
        RaycastHit exact, bullet;
        impl.analyticRays = false;
        const bool gotBullet = physics(world).raycast(from, dir, &bullet, len);
        impl.analyticRays = true;
        const bool got = physics(world).raycast(from, dir, &exact, len);
        // Nothing solid lies on the way to the hit (or along the whole ray, for a miss).
        const float clear = got ? exact.distance : len;
        for (int k = 1; k < 100; ++k) ASSERT_FALSE(inside(from + dir * (clear * static_cast<float>(k) / 100.f)));
        if (gotBullet && !got) {
            // Bullet's convex cast now and then reports a ray passing a box's corner, up to half a
            // unit outside it, as a hit there. The ray really stays out of the shape (checked
            // above), and the point it gave lies outside the surface.
            const auto it =
                std::find_if(solids.begin(), solids.end(), [&](const Solid& s) { return s.collider == bullet.collider; });
            ASSERT_NE(it, solids.end());
            EXPECT_GT(distanceTo(*it, bullet.point), 0.f) << "Bullet hits " << bullet.collider->object().name();
            ++onlyBullet;
        }
        if (!got) continue;
        ++hits;
        const auto it = std::find_if(solids.begin(), solids.end(), [&](const Solid& s) { return s.collider == exact.collider; });
        ASSERT_NE(it, solids.end());
        EXPECT_NEAR(distanceTo(*it, exact.point), 0, 1e-4f);
        // The normal points out of the shape, and along its gradient there.
        const float e = 1e-3f;
        const Vec3 p = exact.point;
        const Vec3 grad(distanceTo(*it, p + Vec3(e, 0, 0)) - distanceTo(*it, p - Vec3(e, 0, 0)),
                        distanceTo(*it, p + Vec3(0, e, 0)) - distanceTo(*it, p - Vec3(0, e, 0)),
                        distanceTo(*it, p + Vec3(0, 0, e)) - distanceTo(*it, p - Vec3(0, 0, e)));
        EXPECT_GT(glm::dot(glm::normalize(grad), exact.normal), 0.7f);  // edges have more than one
        EXPECT_LT(glm::dot(exact.normal, dir), 0);
        if (gotBullet && bullet.collider == exact.collider && std::fabs(bullet.distance - exact.distance) < 0.05f) ++agreeing;
        if (!gotBullet) ++bulletShort;
    }
    EXPECT_GT(hits, 1000);
    // Bullet's answer is the same surface within its tolerance nearly everywhere; where not, it
    // missed a shape the ray starts next to, or met a grazed edge differently.
    EXPECT_GT(agreeing, hits * 97 / 100) << bulletShort << " rays Bullet did not hit";
    EXPECT_LT(onlyBullet, hits / 50);
}

}  // namespace
}  // namespace glom
