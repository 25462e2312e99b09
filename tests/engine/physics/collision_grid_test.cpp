// Casts, sweeps and push-out tests walk the physics world's own grid instead of Bullet's tree.
// Nothing a game sees may change: the same queries in the same world through either path give
// bit-identical hits, over thousands of random ones, surfaces lying exactly on cell boundaries,
// statics that moved or turned into triggers, and bodies and controllers moving between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

bool same(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same(const btVector3& a, const btVector3& b) { return a.x() == b.x() && a.y() == b.y() && a.z() == b.z(); }

struct Level {
    World world;
    std::mt19937 rng{17};
    std::vector<SceneObject*> statics;
    std::vector<Rigidbody*> bodies;
    CharacterController* walker = nullptr;

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    Physics& phys() { return physics(world); }
    PhysicsImpl& impl() { return phys().impl(); }

    SceneObject& box(const std::string& name, Vec3 at, Vec3 size, Vec3 euler = Vec3(0)) {
        auto& o = world.create(name);
        o.transform().setPosition(at);
        o.transform().setEulerAngles(euler);
        o.addComponent<BoxCollider>().setSize(size);
        statics.push_back(&o);
        return o;
    }

    explicit Level(bool grid) {
        log().setEcho(false);
        impl().gridQueries = grid;
        // Bullet's own shape test for every candidate, so the two walks can be held to the same
        // bits (the exact answer for a capsule landing on a box is held to Bullet's elsewhere, and
        // the exact rays to the shapes' own surfaces).
        impl().analyticSweeps = false;
        impl().analyticContacts = false;
        impl().analyticRays = false;
        box("Ground", Vec3(0, -0.5f, 0), Vec3(80, 1, 80));
        box("Wall", Vec3(0, 2, 40.5f), Vec3(80, 5, 1));
        for (int i = 0; i < 400; ++i) {
            Vec3 at(uniform(-38, 38), uniform(0, 3), uniform(-38, 38));
            // The walker's course stays clear.
            if (at.x > -3 && at.x < 24 && at.z > -12 && at.z < 6) continue;
            const int kind = i % 5;
            if (kind <= 1) {
                auto& o = box("Box" + std::to_string(i), at, Vec3(uniform(0.3f, 4), uniform(0.2f, 3), uniform(0.3f, 4)),
                              Vec3(kind ? uniform(-30, 30) : 0, uniform(0, 360), 0));
                o.getComponent<Collider>()->setTrigger(i % 7 == 0);
            } else if (kind == 2) {
                auto& o = world.create("Sphere" + std::to_string(i));
                o.transform().setPosition(at);
                o.addComponent<SphereCollider>().setRadius(uniform(0.2f, 1.5f));
                statics.push_back(&o);
            } else if (kind == 3) {
                auto& o = world.create("Capsule" + std::to_string(i));
                o.transform().setPosition(at);
                o.transform().setEulerAngles(Vec3(uniform(0, 90), uniform(0, 360), 0));
                auto& c = o.addComponent<CapsuleCollider>();
                c.setRadius(uniform(0.2f, 0.8f));
                c.setHeight(uniform(1, 4));
                c.setDirection(i % 3);
                statics.push_back(&o);
            } else {
                // A big house now and then: it spans many cells.
                const float h = uniform(3, 6);
                box("House" + std::to_string(i), Vec3(at.x, h / 2, at.z), Vec3(uniform(6, 12), h, uniform(6, 12)),
                    Vec3(0, uniform(0, 90), 0));
            }
        }
        auto& hill = world.create("Hill");
        hill.transform().setPosition(Vec3(-30, 0, -30));
        std::vector<float> heights(9 * 9);
        for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = uniform(0, 1);
        hill.addComponent<HeightfieldCollider>().setHeights(9, heights, Vec3(12, 2, 12));
        statics.push_back(&hill);

        // Balls, a two-part body, a kinematic slab, and a controller.
        for (int i = 0; i < 6; ++i) {
            auto& b = world.create("Ball" + std::to_string(i));
            b.transform().setPosition(Vec3(uniform(-30, 30), 4, uniform(-30, 30)));
            b.addComponent<SphereCollider>().setRadius(0.6f);
            bodies.push_back(&b.addComponent<Rigidbody>());
        }
        auto& pair = world.create("Pair");
        pair.transform().setPosition(Vec3(5, 6, 5));
        bodies.push_back(&pair.addComponent<Rigidbody>());
        for (float side : {-1.f, 1.f}) {
            auto& part = world.create("Part", &pair);
            part.transform().setLocalPosition(Vec3(side * 0.8f, 0, 0));
            part.addComponent<BoxCollider>().setSize(Vec3(1, 0.5f, 1));
        }
        auto& slab = world.create("Slab");
        slab.transform().setPosition(Vec3(-10, 1, 12));
        slab.addComponent<BoxCollider>().setSize(Vec3(3, 0.5f, 3));
        auto& k = slab.addComponent<Rigidbody>();
        k.setKinematic(true);
        bodies.push_back(&k);
        auto& w = world.create("Walker");
        w.transform().setPosition(Vec3(1, 1.2f, -3));
        walker = &w.addComponent<CharacterController>();
        walker->setHeight(1.6f);
        walker->setRadius(0.4f);
    }

    // Whether the hit lies outside the bounds of the shape it names. Bullet's ray test against a
    // convex shape stops within a centimetre of it, so a ray passing just over an edge can "hit"
    // it; the tree hands a shape to that test when the shape's grown broadphase bounds meet the
    // ray, the grid only when its own bounds do.
    bool outsideBounds(const RaycastHit& h) {
        struct Leaves : btDbvt::ICollide {
            std::vector<btCollisionObject*> all;
            void Process(const btDbvtNode* leaf) override {
                all.push_back(static_cast<btCollisionObject*>(static_cast<btDbvtProxy*>(leaf->data)->m_clientObject));
            }
        } leaves;
        for (auto& set : impl().broadphase.m_sets) btDbvt::enumLeaves(set.m_root, leaves);
        for (btCollisionObject* o : leaves.all) {
            const bool mine = o->getUserIndex() == kKindBody
                                  ? std::count(static_cast<BodyRecord*>(o)->parts.begin(),
                                               static_cast<BodyRecord*>(o)->parts.end(), h.collider) > 0
                                  : impl().colliderOf(o, -1) == h.collider;
            if (!mine) continue;
            btVector3 lo, hi;
            o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
            const btVector3 p = toBt(h.point);
            for (int k = 0; k < 3; ++k)
                if (p[k] < lo[k] - 1e-4f || p[k] > hi[k] + 1e-4f) return true;
        }
        return false;
    }

    // Bodies roll and fall, the slab and the walker move, statics move, change and leave.
    void play(int steps) {
        for (int s = 0; s < steps; ++s) {
            for (std::size_t i = 0; i < 6; ++i)
                bodies[i]->addForce(Vec3(std::cos(static_cast<float>(s + i)) * 6, 0, std::sin(static_cast<float>(s + i)) * 6));
            bodies.back()->transform().setPosition(Vec3(-10 + 0.05f * static_cast<float>(s), 1, 12));
            walker->Move(Vec3(0.06f, -0.3f, 0.03f));
            if (s == 20) statics[40]->transform().setPosition(Vec3(7, 1, 7));
            if (s == 30) statics[41]->getComponent<Collider>()->setTrigger(true);
            if (s == 31) statics[42]->getComponent<Collider>()->setTrigger(false);
            if (s == 40) world.destroyImmediate(*statics[43]);
            if (s == 50) statics[44]->transform().setLocalScale(Vec3(2, 1, 2));
            world.frame(Time::kFixedDeltaTime);
        }
    }
};

// The hit of one cast through the grid or through Bullet's tree.
struct Cast {
    bool got;
    RaycastHit hit;
};
Cast castBy(Level& l, bool grid, Vec3 from, Vec3 dir, float len, const Collider* ignore = nullptr) {
    l.impl().gridQueries = grid;
    Cast c{};
    c.got = l.phys().raycast(from, dir, &c.hit, len, ignore);
    l.impl().gridQueries = true;
    return c;
}

int tolerated = 0;  // ties between coincident surfaces and grazing hits, over a test

// Compares the two paths for one cast; returns a description of the difference, or "".
std::string differs(Level& l, Vec3 from, Vec3 dir, float len) {
    Cast a = castBy(l, true, from, dir, len), b = castBy(l, false, from, dir, len);
    if (a.got == b.got && (!a.got || (a.hit.collider == b.hit.collider && same(a.hit.point, b.hit.point) &&
                                      same(a.hit.normal, b.hit.normal) && a.hit.distance == b.hit.distance)))
        return {};
    // Two surfaces at the same distance: either is the first hit.
    if (a.got && b.got && a.hit.distance == b.hit.distance && same(a.hit.point, b.hit.point)) {
        ++tolerated;
        return {};
    }
    // The tree's hit is beside its shape, and the grid's is further on (or there is none).
    if (b.got && l.outsideBounds(b.hit) && (!a.got || a.hit.distance > b.hit.distance)) {
        ++tolerated;
        return {};
    }
    auto name = [](const Cast& c) { return c.got ? c.hit.collider->object().name() : std::string("nothing"); };
    return "grid hit " + name(a) + " at " + std::to_string(a.hit.distance) + ", tree hit " + name(b) + " at " +
           std::to_string(b.hit.distance);
}

TEST(CollisionGrid, RandomRaysHitWhatBulletsTreeHits) {
    Level l(true);
    tolerated = 0;
    l.play(60);
    ASSERT_GT(l.impl().grid.cellSize(), 0.f);  // the grid was laid out by the walker's moves
    int hits = 0, bodyHits = 0, failures = 0;
    for (int i = 0; i < 4000 && failures < 5; ++i) {
        Vec3 from(l.uniform(-45, 45), l.uniform(-1, 8), l.uniform(-45, 45));
        Vec3 dir(l.uniform(-1, 1), l.uniform(-1, 1), l.uniform(-1, 1));
        if (i % 4 == 0) dir = Vec3(0, -1, 0);  // ground rays
        if (i % 8 == 1) dir.y = 0;             // level rays, along the cells
        if (i % 10 == 3) dir = l.bodies[static_cast<std::size_t>(i) % l.bodies.size()]->position() - from;  // at a body
        const float len = i % 3 == 0 ? INFINITY : l.uniform(0.5f, 60);
        std::string d = differs(l, from, dir, len);
        if (!d.empty()) {
            ++failures;
            ADD_FAILURE() << "ray " << i << ": " << d;
        }
        Cast c = castBy(l, true, from, dir, len);
        hits += c.got;
        bodyHits += c.got && c.hit.collider->attachedRigidbody() != nullptr;
    }
    EXPECT_GT(hits, 2000);
    EXPECT_GT(bodyHits, 20);
    EXPECT_LT(tolerated, 40);
}

TEST(CollisionGrid, SurfacesOnCellBoundariesAreHit) {
    Level l(true);
    tolerated = 0;
    l.play(2);
    const float cell = l.impl().grid.cellSize();
    ASSERT_GT(cell, 0.f);
    const btVector3 origin = l.impl().grid.origin();
    // Pillars whose faces lie on cell boundaries, and rays down the boundaries, across them and
    // into the faces, starting on them and ending on them.
    std::vector<float> lines;
    for (int k = 3; k < 12; ++k) lines.push_back(origin.x() + cell * static_cast<float>(k));
    for (std::size_t k = 0; k + 1 < lines.size(); k += 2) {
        const float x0 = lines[k], x1 = lines[k + 1];
        const float z0 = origin.z() + cell * 5;
        l.box("Pillar" + std::to_string(k), Vec3((x0 + x1) / 2, 7, z0 + cell / 2), Vec3(x1 - x0, 2, cell));
    }
    l.play(1);
    int hits = 0, failures = 0;
    auto check = [&](Vec3 from, Vec3 dir, float len) {
        std::string d = differs(l, from, dir, len);
        if (!d.empty() && ++failures < 6)
            ADD_FAILURE() << "ray from " << from.x << "," << from.y << "," << from.z << " dir " << dir.x << "," << dir.y << ","
                          << dir.z << ": " << d;
        hits += castBy(l, true, from, dir, len).got;
    };
    const float zMid = origin.z() + cell * 5.5f;
    for (float x : lines)
        for (float dz : {0.f, 0.25f, 0.5f, 1.f}) {
            const float z = origin.z() + cell * (5 + dz);
            check(Vec3(x, 10, z), Vec3(0, -1, 0), INFINITY);                 // down the boundary onto a pillar's edge
            check(Vec3(x, 10, z), Vec3(0, -1, 0), 2);                        // ending on the pillar's top
            check(Vec3(x - 3 * cell, 7, z), Vec3(1, 0, 0), 3 * cell);        // level, ending on a face
            check(Vec3(x, 7.5f, zMid - 2 * cell), Vec3(0, 0, 1), INFINITY);  // along a boundary line
            check(Vec3(x + 0.3f, 9, z), Vec3(-0.3f, -4, 0), INFINITY);       // crossing it on the way down
        }
    for (int k = 0; k < 10; ++k) {
        const float x = origin.x() + cell * static_cast<float>(k), z = origin.z() + cell * static_cast<float>(k % 4);
        check(Vec3(x, 9, z), Vec3(0, -1, 0), INFINITY);    // a cell corner
        check(Vec3(x, 6.5f, z), Vec3(1, 0, 1), INFINITY);  // diagonally through cell corners
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(tolerated, 0);
    EXPECT_GT(hits, 60);
}

// A capsule's sweep skipping triggers, as the controller makes it.
struct Sweep : btCollisionWorld::ClosestConvexResultCallback {
    Sweep(const btVector3& a, const btVector3& b) : ClosestConvexResultCallback(a, b) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        return ClosestConvexResultCallback::needsCollision(proxy);
    }
};

struct Penetrations : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    std::vector<std::tuple<const btCollisionObject*, float, float, float, float>> found;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b,
                             int, int) override {
        if (cp.getDistance() >= 0) return 0;
        const btCollisionObject* other = a->getCollisionObject() == self ? b->getCollisionObject() : a->getCollisionObject();
        const btVector3& n = cp.m_normalWorldOnB;
        found.emplace_back(other, cp.getDistance(), n.x(), n.y(), n.z());
        return 0;
    }
};

TEST(CollisionGrid, SweepsAndPushOutsMeetWhatBulletsTreeMeets) {
    Level l(true);
    l.play(60);
    btCapsuleShape capsule(0.4f, 0.8f);
    btCollisionObject probe;
    probe.setCollisionShape(&capsule);
    int hits = 0, failures = 0, inside = 0, ties = 0;
    for (int i = 0; i < 3000 && failures < 5; ++i) {
        btVector3 a(l.uniform(-42, 42), i % 2 ? l.uniform(0.85f, 5) : l.uniform(5.5f, 8), l.uniform(-42, 42));
        btVector3 d(l.uniform(-1, 1), l.uniform(-1, 1), l.uniform(-1, 1));
        if (i % 2 == 0) d.setY(-std::fabs(d.y()) - 0.5f);  // from above, coming down onto things
        d *= l.uniform(0.01f, 6);
        if (i % 3 == 0) d.setY(0);      // walking along the ground, a skin's width above it
        if (i % 6 == 0) a.setY(0.81f);  // resting a skin's width above the ground
        const btVector3 b = a + d;
        const btTransform from(btQuaternion::getIdentity(), a), to(btQuaternion::getIdentity(), b);
        Sweep viaGrid(a, b), viaTree(a, b);
        l.impl().gridQueries = true;
        l.impl().convexSweepTest(&capsule, from, to, viaGrid);
        l.impl().gridQueries = false;
        l.impl().convexSweepTest(&capsule, from, to, viaTree);
        // Starting inside two shapes, either is hit at once.
        const bool tie =
            viaGrid.hasHit() && viaTree.hasHit() && viaGrid.m_closestHitFraction == 0 && viaTree.m_closestHitFraction == 0;
        ties += tie;
        const bool match =
            viaGrid.hasHit() == viaTree.hasHit() && (!viaGrid.hasHit() || tie ||
                                                     (viaGrid.m_hitCollisionObject == viaTree.m_hitCollisionObject &&
                                                      viaGrid.m_closestHitFraction == viaTree.m_closestHitFraction &&
                                                      same(viaGrid.m_hitNormalWorld, viaTree.m_hitNormalWorld) &&
                                                      same(viaGrid.m_hitPointWorld, viaTree.m_hitPointWorld)));
        if (!match && ++failures)
            ADD_FAILURE() << "sweep " << i << ": grid hit " << viaGrid.hasHit() << " at " << viaGrid.m_closestHitFraction
                          << ", tree hit " << viaTree.hasHit() << " at " << viaTree.m_closestHitFraction;
        hits += viaGrid.hasHit();

        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), a - btVector3(0, l.uniform(0, 1), 0)));
        Penetrations pg, pt;
        pg.self = pt.self = &probe;
        l.impl().gridQueries = true;
        l.impl().penetrationTest(&probe, pg);
        l.impl().gridQueries = false;
        l.impl().penetrationTest(&probe, pt);
        std::sort(pg.found.begin(), pg.found.end());
        std::sort(pt.found.begin(), pt.found.end());
        if (pg.found != pt.found && ++failures)
            ADD_FAILURE() << "push-out " << i << ": " << pg.found.size() << " penetrations through the grid, " << pt.found.size()
                          << " through the tree";
        inside += !pg.found.empty();
    }
    l.impl().gridQueries = true;
    EXPECT_GT(hits - ties, 800);
    EXPECT_GT(inside, 300);
}

// The controller's moves, built from sweeps, push-outs and step probes, come out bit for bit the
// same: over a kerb, up a step, against walls and a slope, around a rolling ball.
TEST(CollisionGrid, ControllerMovesAsThroughBulletsTree) {
    std::vector<float> path[2];
    for (int g = 0; g < 2; ++g) {
        Level l(g == 0);
        l.box("Kerb", Vec3(4, 0.1f, -3), Vec3(1, 0.2f, 6));
        l.box("Step", Vec3(7, 0.25f, -3), Vec3(1, 0.5f, 6));
        l.box("Slope", Vec3(12, 0, -3), Vec3(4, 1, 6), Vec3(0, 0, 30));
        l.play(1);
        for (int s = 0; s < 400; ++s) {
            const float a = static_cast<float>(s) * 0.02f;
            l.walker->Move(Vec3(0.08f * std::cos(a * 0.3f), -0.4f, 0.08f * std::sin(a)));
            l.world.frame(Time::kFixedDeltaTime);
            const Vec3 p = l.walker->transform().position();
            path[g].insert(path[g].end(), {p.x, p.y, p.z, static_cast<float>(l.walker->isGrounded())});
        }
    }
    ASSERT_EQ(path[0].size(), path[1].size());
    for (std::size_t i = 0; i < path[0].size(); ++i)
        ASSERT_EQ(std::memcmp(&path[0][i], &path[1][i], sizeof(float)), 0)
            << "value " << i << " (move " << i / 4 << "): " << path[0][i] << " vs " << path[1][i];
    // It really went somewhere and climbed the kerb.
    float top = 0;
    for (std::size_t i = 1; i < path[0].size(); i += 4) top = std::max(top, path[0][i]);
    EXPECT_GT(top, 1.0f);
}

// A static moved, turned solid or into a trigger, or removed is found where it now is, and only there.
TEST(CollisionGrid, FollowsStaticsThatChange) {
    Level l(true);
    l.play(1);
    SceneObject& crate = l.box("Crate", Vec3(20, 10, 20), Vec3(1, 1, 1));
    RaycastHit hit;
    auto down = [&](float x, float z) {
        return l.phys().raycast(Vec3(x, 30, z), Vec3(0, -1, 0), &hit, 40) && &hit.collider->object() == &crate;
    };
    EXPECT_TRUE(down(20, 20));
    crate.transform().setPosition(Vec3(-20, 10, -15));
    EXPECT_FALSE(down(20, 20));
    EXPECT_TRUE(down(-20, -15));
    crate.getComponent<Collider>()->setTrigger(true);
    EXPECT_FALSE(down(-20, -15));
    crate.getComponent<Collider>()->setTrigger(false);
    EXPECT_TRUE(down(-20, -15));
    crate.transform().setPosition(Vec3(500, 10, 500));  // far outside the grid
    EXPECT_TRUE(down(500, 500));
    crate.getComponent<Collider>()->setEnabled(false);
    EXPECT_FALSE(down(500, 500));
    crate.getComponent<Collider>()->setEnabled(true);
    EXPECT_TRUE(down(500, 500));
    l.world.destroyImmediate(crate);
    EXPECT_FALSE(l.phys().raycast(Vec3(500, 30, 500), Vec3(0, -1, 0), &hit, 40));
}

// A whole category of statics turns into triggers at once, as pick-ups do when they unlock; then
// some of them move or leave while triggers, a quarter turn solid again, the grid is laid out
// anew over the rest, and another quarter turn solid. Through all of it casts meet what the tree meets, and never a trigger.
TEST(CollisionGrid, StaticsTurnedIntoTriggersInBulkAndBack) {
    Level l(true);
    tolerated = 0;
    l.play(2);
    std::vector<Collider*> flipped;
    for (std::size_t i = 2; i < l.statics.size(); i += 2)
        if (auto* c = l.statics[i]->getComponent<Collider>(); !c->isTrigger()) {
            c->setTrigger(true);
            flipped.push_back(c);
        }
    ASSERT_GT(flipped.size(), 150u);
    std::set<const Collider*> solidAgain;
    int failures = 0, hits = 0, hitsOnSolidAgain = 0;
    auto rays = [&](const char* phase, int n) {
        for (int i = 0; i < n && failures < 5; ++i) {
            Vec3 from(l.uniform(-45, 45), l.uniform(-1, 8), l.uniform(-45, 45));
            Vec3 dir = i % 2 ? Vec3(0, -1, 0) : Vec3(l.uniform(-1, 1), l.uniform(-1, 1), l.uniform(-1, 1));
            const float len = i % 3 == 0 ? INFINITY : l.uniform(0.5f, 60);
            if (std::string d = differs(l, from, dir, len); !d.empty() && ++failures)
                ADD_FAILURE() << phase << ", ray " << i << ": " << d;
            Cast c = castBy(l, true, from, dir, len);
            if (c.got && c.hit.collider->isTrigger() && ++failures)
                ADD_FAILURE() << phase << ", ray " << i << " stopped on the trigger " << c.hit.collider->object().name();
            hits += c.got;
            hitsOnSolidAgain += c.got && solidAgain.count(c.hit.collider);
        }
    };
    rays("just turned", 1500);
    for (std::size_t i = 0; i < flipped.size(); i += 5)
        flipped[i]->transform().setPosition(Vec3(l.uniform(-38, 38), l.uniform(0, 3), l.uniform(-38, 38)));
    for (std::size_t i = 2; i < flipped.size(); i += 7) {
        l.world.destroyImmediate(flipped[i]->object());
        flipped[i] = nullptr;
    }
    l.play(1);
    rays("moved and removed", 1000);
    // A quarter solid again, after the casts took them out of the cells they walked.
    auto turnSolid = [&](std::size_t first) {
        for (std::size_t i = first; i < flipped.size(); i += 4)
            if (flipped[i]) {
                flipped[i]->setTrigger(false);
                solidAgain.insert(flipped[i]);
            }
    };
    turnSolid(0);
    rays("a quarter solid again", 1000);
    // Enough new statics that the next cast lays the grid out again, with the triggers in it.
    const float cellBefore = l.impl().grid.cellSize();
    for (int i = 0; i < 2000; ++i)
        l.box("Pebble" + std::to_string(i), Vec3(l.uniform(-38, 38), l.uniform(0, 3), l.uniform(-38, 38)), Vec3(0.3f));
    l.play(1);
    rays("laid out", 500);
    EXPECT_NE(l.impl().grid.cellSize(), cellBefore);
    turnSolid(2);
    rays("half solid again", 2000);
    EXPECT_EQ(failures, 0);
    EXPECT_GT(hits, 1500);
    EXPECT_GT(hitsOnSolidAgain, 50);
    EXPECT_LT(tolerated, 40);
}

// A body flung far off when the grid is laid out neither stretches the cells over the gap nor
// goes missing.
TEST(CollisionGrid, AFarBodyNeitherStretchesTheCellsNorGoesMissing) {
    Level l(true);
    l.bodies[0]->setVelocity(Vec3(0));
    l.bodies[0]->transform().setPosition(Vec3(1e6f, 5, 0));
    l.play(1);
    EXPECT_GT(l.impl().grid.cellSize(), 0.f);
    EXPECT_LT(l.impl().grid.cellSize(), 10.f);
    RaycastHit hit;
    const Vec3 far = l.bodies[0]->transform().position();
    ASSERT_TRUE(l.phys().raycast(far + Vec3(0, 10, 0), Vec3(0, -1, 0), &hit, 20));
    EXPECT_EQ(hit.collider->attachedRigidbody(), l.bodies[0]);
    ASSERT_TRUE(l.phys().raycast(Vec3(20, 30, -20), Vec3(0, -1, 0), &hit));
    EXPECT_NE(hit.collider->attachedRigidbody(), l.bodies[0]);
}

}  // namespace
}  // namespace glom
