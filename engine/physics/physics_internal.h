#pragma once
// Inside the physics world: Bullet objects and the bookkeeping around them. Not for game code.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/physics/collision_grid.h"
#include "engine/physics/physics.h"

namespace glom {

inline btVector3 toBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 fromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion toBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat fromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// userIndex of the collision objects we make, so a broadphase proxy leads back to its owner.
enum ObjectKind : int { kKindBody = 1, kKindCollider = 2 };

// The Bullet side of a Rigidbody: the body and the compound of its solid colliders.
struct BodyRecord : btRigidBody {
    BodyRecord(Rigidbody& o, btCompoundShape* shape) : btRigidBody(btRigidBodyConstructionInfo(1, nullptr, shape)), owner(&o) {}
    Rigidbody* owner;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<Collider*> parts;  // child index -> collider
};

// A collider with its own collision object: static, trigger, or character controller.
struct ColliderRecord : btCollisionObject {
    explicit ColliderRecord(Collider& c) : owner(&c) {}
    // Starts fetching what a trigger flip reads and writes: the broadphase handle, the flags and
    // the cast grid's index, which lie on up to three cache lines.
    void prefetchFlip() const {
        __builtin_prefetch(&m_broadphaseHandle);
        __builtin_prefetch(&m_collisionFlags);
        __builtin_prefetch(&m_userIndex2);
    }
    Collider* owner;
    bool aside = false;   // in the broadphase only, not in the dynamics world's object list
    int boundsSlot = -1;  // place in PhysicsImpl::boundsDirty, while its broadphase bounds wait
};

// Two colliders in contact or overlapping after a step, the lower serial first.
struct Touch {
    Collider* a = nullptr;
    Collider* b = nullptr;
    bool trigger = false;
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};  // from b towards a
    std::pair<std::uint64_t, std::uint64_t> key() const { return {a->serial(), b->serial()}; }
};

enum class EventKind { TriggerExit, TriggerEnter, ContactExit, ContactEnter, ContactStay };

struct PendingEvent {
    EventKind kind;
    Ref<Collider> a, b;
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
};

struct PhysicsImpl {
    explicit PhysicsImpl(World& w);
    ~PhysicsImpl();

    // Bullet's pools of contact manifolds and pair algorithms are laid out whole at the start
    // (4,096 each by default: 4.4 MB in every world). Past a pool's end Bullet allocates each one
    // on its own, so smaller pools change only where the memory comes from.
    static btDefaultCollisionConstructionInfo poolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 512;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
        return info;
    }

    World& world;
    btDefaultCollisionConfiguration config{poolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};

    struct Filter : btOverlapFilterCallback {
        PhysicsImpl* impl = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
    } filter;

    // Static colliders go into the broadphase alone, not into the dynamics world's list of
    // objects: every walk Bullet makes of that list each step (kinematic state, activation,
    // bounds, islands) then visits only what can move. Contacts, rays and sweeps all go through
    // the broadphase, so nothing else changes; off, the world is Bullet's plain one (kept for the
    // test that holds both to the same trajectories and events).
    bool staticsAside = true;
    void insertAside(ColliderRecord& rec, int group, int mask);
    void removeAside(ColliderRecord& rec);

    // Casts, sweeps and contact tests between steps walk this grid instead of Bullet's tree;
    // the exact shape tests are Bullet's own either way. Off, they walk the tree (kept for the
    // test that holds both to the same hits, and a controller to the same moves).
    CollisionGrid grid;
    bool gridQueries = true;
    // Sweeps of an upright capsule down onto the top of an unrotated box are answered exactly,
    // without Bullet's distance tests; off, Bullet's test answers every one (for the tests).
    bool analyticSweeps = true;
    // The same for the push-out test of a capsule standing over a box top. Off: it agrees with
    // Bullet to a ten-thousandth, and both levels are still won with it on (eight seeds each,
    // 3.9 to 8.4 minutes), but that difference moves every run's path while it saves nothing
    // measurable: a controller resting a skin's width over the ground is not even offered the
    // ground by the grid, whose entries hold the shapes' own bounds. The tests hold it to Bullet.
    bool analyticContacts = false;
    std::uint64_t analyticSweepsAnswered = 0, analyticContactsAnswered = 0;
    // Rays against boxes, spheres and capsules (and bodies made of them) are answered exactly, in
    // closed form; off, Bullet's convex ray test answers them (for the tests that hold the grid's
    // walk to the tree's, and those that measure Bullet's error).
    bool analyticRays = true;
    std::uint64_t analyticRaysAnswered = 0;
    // A controller's sweeps and push-out tests leave out boxes that some axis of the box keeps
    // clear of the capsule: Bullet's tests would report nothing of them that counts. Off, Bullet
    // tests them (for the tests that hold both to the same answers).
    bool clearOfBoxes = true;
    std::uint64_t sweepsClearOfBox = 0, contactsClearOfBox = 0;
    void rayTest(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb);
    void convexSweepTest(const btConvexShape* shape, const btTransform& from, const btTransform& to,
                         btCollisionWorld::ConvexResultCallback& cb);
    // Contacts of the object with everything it overlaps: points with a positive distance may be
    // left out (pairs whose bounds stay apart are not tested).
    void penetrationTest(btCollisionObject* o, btCollisionWorld::ContactResultCallback& cb);
    // Bullet's bounds of a moved object, and its place in the grid.
    void updateBounds(btCollisionObject* o);
    // A collider that moves between steps (a creature walked by its controller, posed by its
    // animator, its trigger following) has its place in the grid brought up to date at once, but
    // re-enters Bullet's pair tree only once, at the pose the step sees: each entry costs a walk
    // of the tree of every static object. Anything else that changes the broadphase brings the
    // waiting bounds in first, so Bullet sees its calls in the order they were made. Off (or
    // with `gridQueries` off, where casts walk the tree), every move updates it at once.
    bool deferBounds = true;
    std::vector<ColliderRecord*> boundsDirty, boundsFlushing;
    btVector3 pendingLo{0, 0, 0}, pendingHi{0, 0, 0};  // around the waiting colliders
    void flushBounds();
    // Around everything in the world, the waiting colliders at their new poses included.
    void worldBounds(btVector3& lo, btVector3& hi) const;

    std::uint32_t layerMask[Physics::kLayers];                       // bit j of [i]: layers i and j collide
    std::set<std::pair<std::uint64_t, std::uint64_t>> ignoredPairs;  // by serial, lower first
    std::unordered_map<std::uint64_t, int> ignoreCount;              // serial -> pairs naming it
    std::uint64_t nextSerial = 1;

    std::unordered_set<Collider*> colliders;  // every collider in the world
    std::vector<Rigidbody*> bodies;           // in registration order
    std::vector<Collider*> roleDirty;         // to be (re)attached: own object or body part
    std::vector<Collider*> poseDirty;         // moved static objects
    std::vector<Collider*> poseSpare;         // poseDirty's room while it is worked through
    std::vector<Rigidbody*> bodyDirty;        // compounds to rebuild
    std::vector<Collider*> riders;            // triggers that follow a body
    // Shapes of colliders that left a body, kept until its compound is rebuilt.
    std::vector<std::unique_ptr<btCollisionShape>> retiredShapes;
    bool writingBack = false;

    std::vector<Touch> touching;        // after the last step, sorted by key
    std::vector<PendingEvent> pending;  // exits of pairs that left between steps

    // --- membership ---------------------------------------------------------------------------
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addBody(Rigidbody& b);
    void removeBody(Rigidbody& b);
    void markRole(Collider& c);
    void markBody(Rigidbody& b);
    void markSubtree(SceneObject& o);
    void markPose(Collider& c);
    void refreshPose(Collider& c);
    void applyDamping(Rigidbody& b);
    // Brings Bullet up to date with the components: roles, shapes, poses.
    void sync();
    void detach(Collider& c);
    void attach(Collider& c);
    void rebuildBody(Rigidbody& b);
    void endTouches(Collider& c);
    Rigidbody* bodyFor(const Collider& c) const;
    bool mayHaveBody(const Collider& c) const;  // false: bodyFor(c) is none

    // --- filtering ----------------------------------------------------------------------------
    bool layersCollide(int a, int b) const { return (layerMask[a] >> b) & 1u; }
    bool pairIgnored(const Collider& a, const Collider& b) const;
    bool hasIgnoredPairs(const Collider& c) const { return !ignoreCount.empty() && ignoreCount.count(c.serial()) != 0; }
    void countIgnore(std::uint64_t serial, int delta);
    bool mayCollide(const btCollisionObject* a, const btCollisionObject* b) const;
    // Removes cached pairs the filter would now refuse (after a new ignore rule).
    void dropFilteredPairs();
    // Puts colliders back so the broadphase finds their pairs again (after a rule is lifted).
    void readd(Collider& c);
    void readdAll();

    // --- stepping and events ------------------------------------------------------------------
    void step(float dt);
    void applyForces(Rigidbody& b);
    void writeBack();
    void collectTouches(std::vector<Touch>& out) const;
    void dispatchEvents();
    void deliver(const PendingEvent& e);

    Collider* colliderOf(const btCollisionObject* o, int part) const;
    static SceneObject* ownerObject(const btCollisionObject* o);
    static bool isDynamicPart(const Collider& c);
    static Vec3 velocityOf(const Collider& c);
};

// The collider's pose in the world: the object's rotation, at the object's point for its offset.
btTransform colliderPose(const Collider& c);
// The pose of a body's object (no scale).
btTransform objectPose(const SceneObject& o);

}  // namespace glom
