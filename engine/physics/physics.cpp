// The physics service, the components' side of it, their schemas and the scene's physics data.
#include "engine/physics/physics.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/scene_file.h"

namespace glom {

// --- the service -------------------------------------------------------------------------------

Physics::Physics(World& world) : impl_(std::make_unique<PhysicsImpl>(world)) {}
// Defaulted here and not where the class is declared: the unique_ptr can delete PhysicsImpl only
// where that type is complete, as it is in this file.
Physics::~Physics() = default;

// Finds the world's service or adds it on first use, so callers such as onEnable and the scene
// section need no set-up order between them.
Physics& physics(World& w) {
    Physics* p = w.service<Physics>();
    return p ? *p : w.addService<Physics>(w);
}

void registerPhysics2D();  // physics2d.cpp: linked in with this file, so 2D scenes find their types

// The variable exists for its initializer, which runs at program start-up. The lambda returns a
// value only so that there is something to initialize with.
static const bool registered = [] {
    World::registerServiceFactory([](World& w) { w.addService<Physics>(w); });
    registerPhysics2D();
    return true;
}();

Vec3 Physics::gravity() const { return fromBt(impl_->dyn.getGravity()); }
void Physics::setGravity(Vec3 g) { impl_->dyn.setGravity(toBt(g)); }

void Physics::fixedStep(float dt) { impl_->step(dt); }

// Puts gravity and the layer masks back to the values a scene without a "physics" section expects,
// so one scene's settings do not carry over into the next. Pairs set through ignoreCollision are
// not touched; those go when their colliders are destroyed.
void Physics::sceneUnloading() {
    setGravity(Vec3(0, -9.81f, 0));
    bool changed = false;
    // A mask of all ones means the layer collides with all 32 layers. Re-adding every object is
    // costly, so it happens only if at least one mask had been narrowed.
    for (auto& m : impl_->layerMask) {
        changed |= m != ~0u;
        m = ~0u;
    }
    if (changed) impl_->readdAll();  // objects that survive the load find their pairs again
}

// Pairs are kept by serial, the smaller one first, so (a, b) and (b, a) give the same key: serials
// 9 and 4 are stored as (4, 9) whichever way round they are passed.
void Physics::ignoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    std::pair<std::uint64_t, std::uint64_t> key(std::min(a.serial(), b.serial()), std::max(a.serial(), b.serial()));
    if (ignore) {
        // An insert that finds the pair already there must stop here. Counting it again would
        // leave ignoreCount too high after the single erase that later undoes it.
        if (!impl_->ignoredPairs.insert(key).second) return;
        impl_->countIgnore(key.first, 1);
        impl_->countIgnore(key.second, 1);
        if (!a.isTrigger() && !b.isTrigger()) impl_->dropFilteredPairs();
    } else {
        // Erasing a pair that was never ignored changes nothing, so the counts cannot be lowered
        // without an earlier raise.
        if (impl_->ignoredPairs.erase(key) == 0) return;
        impl_->countIgnore(key.first, -1);
        impl_->countIgnore(key.second, -1);
        // Dropping a pair is enough to start ignoring, but ending it needs a pair that no longer
        // exists. Both colliders enter the broadphase again so that the overlap is found anew.
        impl_->readd(a);
        impl_->readd(b);
    }
}

bool Physics::getIgnoreCollision(const Collider& a, const Collider& b) const { return impl_->pairIgnored(a, b); }

// Masks are kept symmetric: ignoring layers 3 and 5 clears bit 5 in the mask of layer 3 and bit 3
// in the mask of layer 5. For a layer against itself both writes hit the same bit, which does no
// harm.
void Physics::ignoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (layerA < 0 || layerA >= kLayers || layerB < 0 || layerB >= kLayers) {
        log().errorf("physics: ignoreLayerCollision({}, {}): layers are 0-31", layerA, layerB);
        return;
    }
    // Testing one direction is enough because both bits are always written together here. Leaving
    // early also spares a call that changes nothing the pass over all objects or pairs below.
    if (getIgnoreLayerCollision(layerA, layerB) == ignore) return;
    auto set = [&](int x, int y) {
        if (ignore)
            impl_->layerMask[x] &= ~(1u << y);
        else
            impl_->layerMask[x] |= 1u << y;
    };
    set(layerA, layerB);
    set(layerB, layerA);
    // Narrowing a mask only removes pairs, while widening it must bring back pairs the broadphase
    // does not hold, which takes entering every object again.
    if (ignore)
        impl_->dropFilteredPairs();
    else
        impl_->readdAll();
}

// Layers outside 0-31 count as not ignored, and the check keeps them from indexing the masks.
// Unlike the setter, this logs nothing.
bool Physics::getIgnoreLayerCollision(int layerA, int layerB) const {
    if (layerA < 0 || layerA >= kLayers || layerB < 0 || layerB >= kLayers) return false;
    return !impl_->layersCollide(layerA, layerB);
}

// --- casts -------------------------------------------------------------------------------------

namespace {

// Bullet's closest-hit callback, extended to remember which Collider was hit. One collision object
// can carry several colliders, so `ignore` is checked twice: for a whole object before its shape
// test, and for the part that was struck afterwards.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, const PhysicsImpl& impl, const Collider* ignore)
        : ClosestRayResultCallback(from, to), impl(impl), ignore(ignore) {}
    const PhysicsImpl& impl;
    const Collider* ignore;
    Collider* hitCollider = nullptr;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Casts never hit triggers.
        if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        // Skipping the whole object is right only if it stands for this one collider. On an object
        // of another kind the other parts must still be hit, so there the choice is left to
        // addSingleResult.
        if (ignore && impl.colliderOf(o, -1) == ignore && o->getUserIndex() == kKindCollider) return false;
        return ClosestRayResultCallback::needsCollision(proxy);
    }
    // For a compound shape Bullet passes the child's index in m_triangleIndex, which colliderOf
    // turns into the collider of that part. Without shape info the part is -1.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int part = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = impl.colliderOf(r.m_collisionObject, part);
        // Returning the unchanged fraction tells Bullet that nothing was hit here, so the ray is
        // not shortened and a collider behind the ignored one can still be found.
        if (!c || c == ignore) return m_closestHitFraction;
        // Later hits overwrite this one. They are reported only when nearer than the closest so
        // far, so the last one stored is the nearest.
        hitCollider = c;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

// Bullet tests every object along the whole ray; casting it in growing pieces stops at the first
// piece with a hit (most rays in a level hit something near), while a long miss costs only a few
// more broadphase walks.
constexpr float kFirstRayPiece = 4.f;
// Each later piece starts this far back: a ray that starts on a surface, or within a shape's
// collision margin of it, does not hit it, so a surface where a piece ends would be missed by
// both pieces. The earlier piece found nothing up to its end, so a hit in the overlap is still
// the first along the whole ray.
constexpr float kRayPieceOverlap = 0.25f;

}  // namespace

// Casts the ray piece by piece and returns at the first piece with a hit. `hit` may be null when
// only the answer matters, and it is left untouched when nothing is hit. `direction` need not have
// unit length.
bool Physics::raycast(Vec3 origin, Vec3 direction, RaycastHit* hit, float maxDistance, const Collider* ignore) {
    impl_->sync();
    float len = glm::length(direction);
    // Written as negated comparisons so that NaN, for which every comparison is false, also ends
    // the call here along with zero lengths and negative distances.
    if (!(len > 1e-12f) || !(maxDistance > 0)) return false;
    Vec3 d = direction / len;
    // An unlimited ray ends where it leaves the world's bounds.
    btVector3 lo, hi;
    impl_->worldBounds(lo, hi);
    float reach = 0;
    // The three low bits of i pick low or high on each axis, so i = 5 gives high X, low Y, high Z.
    // The farthest of the eight corners bounds how far any object can be from the origin.
    for (int i = 0; i < 8; ++i) {
        Vec3 corner((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(), (i & 4) ? hi.z() : lo.z());
        reach = std::max(reach, glm::length(corner - origin));
    }
    // The extra unit lets the ray end beyond the farthest corner and not exactly on it. It also
    // makes an infinite maxDistance finite, which the loop needs to end.
    float limit = std::min(maxDistance, reach + 1.f);
    // Each piece is a power of two long, so the fraction Bullet reports scales to a distance (and
    // a hit point) without a rounding of its own: a surface at a whole distance reads back whole.
    for (float back = 0, piece = kFirstRayPiece, end = 0; end < limit; back = end - kRayPieceOverlap, piece *= 2) {
        // With a limit of 30 the pieces run 0 to 4, 3.75 to 11.75, 11.5 to 27.5 and 27.25 to 30.
        // The last is cut short by the limit, and reaching it ends the loop.
        end = std::min(limit, back + piece);
        btVector3 from = toBt(origin + d * back), to = toBt(origin + d * end);
        RayCallback cb(from, to, *impl_, ignore);
        impl_->rayTest(from, to, cb);
        // `continue` still runs the loop's step, which moves `back` to just before this piece's
        // end and doubles the length of the next.
        if (!cb.hasHit() || !cb.hitCollider) continue;
        if (hit) {
            hit->collider = cb.hitCollider;
            hit->point = fromBt(cb.m_hitPointWorld);
            hit->normal = glm::normalize(fromBt(cb.m_hitNormalWorld));
            // The fraction is relative to this piece, not to the whole ray. A hit halfway along
            // the piece from 3.75 to 11.75 lies at 3.75 + 8 * 0.5 = 7.75.
            hit->distance = back + (end - back) * cb.m_closestHitFraction;
        }
        return true;
    }
    return false;
}

// The unnormalized difference can be passed on because raycast normalizes it; the segment's length
// becomes the distance limit. Two points that coincide give no direction, hence no hit.
bool Physics::linecast(Vec3 from, Vec3 to, RaycastHit* hit, const Collider* ignore) {
    Vec3 d = to - from;
    float len = glm::length(d);
    if (!(len > 1e-12f)) return false;
    return raycast(from, d, hit, len, ignore);
}

// --- Collider ----------------------------------------------------------------------------------

namespace {
// Serials start at 1 and are not handed out again when a collider dies. The ignored pairs rely on
// that: an address could be reused by a new collider, which would then inherit the old one's
// pairs.
std::atomic<std::uint64_t> gColliderSerial{0};
}  // namespace

Collider::Collider() : serial_(++gColliderSerial) {
    setHooks(kHookNone);
    ++triggerEpoch_;
}
Collider::~Collider() { ++triggerEpoch_; }

void Collider::onEnable() {
    physics_ = &physics(world());
    physics_->impl().addCollider(*this);
    // The flag keeps adding and removing the listener in balance, however often enabling and
    // disabling are called.
    if (!listening_) {
        object().addTransformListener();
        listening_ = true;
    }
}

void Collider::onDisable() {
    if (physics_) physics_->impl().removeCollider(*this);
    if (listening_) {
        object().removeTransformListener();
        listening_ = false;
    }
}

// Disables first, then removes every trace of the serial from the ignore tables.
void Collider::onDestroy() {
    onDisable();
    // Looked up through the world and not through physics_, because a collider that was never
    // enabled can still have been given ignored pairs.
    PhysicsImpl& impl = physics(world()).impl();
    // The predicate also does the bookkeeping: for each pair removed, the partner's count goes
    // down by one. When serial 7 dies with pairs (3, 7) and (7, 9), the counts of 3 and 9 each
    // drop by one, and the whole entry of 7 is erased below.
    std::erase_if(impl.ignoredPairs, [&](auto& k) {
        if (k.first != serial_ && k.second != serial_) return false;
        impl.countIgnore(k.first == serial_ ? k.second : k.first, -1);
        return true;
    });
    impl.ignoreCount.erase(serial_);
}

void Collider::onTransformChanged() {
    if (!physics_) return;
    // Colliders with neither a body nor a rider are still marked while the step writes poses back,
    // since no body carries them along.
    PhysicsImpl& impl = physics_->impl();
    // The step moving a body moves its own colliders with it.
    if (impl.writingBack && (body_ || rider_)) return;
    impl.markPose(*this);
}

// Shared by all colliders and raised when one is created, destroyed or switched between solid and
// trigger. A result worked out at one epoch can be told to be out of date when the number has
// moved on.
std::uint64_t Collider::triggerEpoch_ = 0;

void Collider::triggerChanged(bool t) {
    ++triggerEpoch_;
    isTrigger_ = t;
    // Before the collider is enabled there is no collision object to change, so storing the flag
    // is all there is to do.
    if (!physics_) return;
    // A static collider only changes its flag; anything else changes its place in a body.
    // With switched-off pairs the filter's answer changes with the flag: re-enter the broadphase.
    PhysicsImpl& impl = physics_->impl();
    // The short way needs an object that belongs to this collider alone and has no rebuild
    // waiting. A rider, a controller or a collider with ignored pairs goes through markRole.
    if (object_ && !rider_ && !dirty_ && !controller_ && !impl.hasIgnoredPairs(*this)) {
        int f = object_->getCollisionFlags();
        object_->setCollisionFlags(t ? f | btCollisionObject::CF_NO_CONTACT_RESPONSE
                                     : f & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
        impl.grid.sync(*object_);  // casts meet solid colliders only
        return;
    }
    impl.markRole(*this);
}

// Gives the same result as calling setTrigger on each collider in order; the rest only hides
// memory latency when thousands are flipped. Null entries are allowed and skipped.
void Collider::setTriggers(std::span<Collider* const> colliders, bool t) {
    // Three steps ahead, each reading what the one before fetched: the collider, then its
    // collision object, then the object's cast-grid entry.
    constexpr std::size_t kAhead = 4;
    // At i = 0 this touches collider 12, the collision object of collider 8 and the grid entry of
    // collider 4. Each stage follows a pointer that the stage before it, four rounds earlier, has
    // already asked for. The bounds checks end the stages one after another near the end of the
    // span.
    const std::size_t n = colliders.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 3 * kAhead < n)
            if (const Collider* c = colliders[i + 3 * kAhead]) {
                __builtin_prefetch(&c->isTrigger_);
                __builtin_prefetch(&c->rider_);
            }
        if (i + 2 * kAhead < n)
            if (const Collider* c = colliders[i + 2 * kAhead]; c && c->object_ && c->isTrigger_ != t)
                static_cast<const ColliderRecord*>(c->object_)->prefetchFlip();
        if (i + kAhead < n)
            if (const Collider* c = colliders[i + kAhead]; c && c->object_ && c->physics_ && c->isTrigger_ != t)
                c->physics_->impl().grid.prefetch(*c->object_);
        if (Collider* c = colliders[i]) c->setTrigger(t);
    }
}

void Collider::setCenter(Vec3 c) {
    center_ = c;
    shapeChanged();
}

// The setters store their value and come here. No shape is built at this point, only marked stale,
// so changing several properties in a row does not build a shape for each.
void Collider::shapeChanged() {
    if (!physics_) return;
    shapeStale_ = true;
    physics_->impl().markPose(*this);
}

// An attached collider answers from body_ or rider_. The walk up the parents, nearest first and
// starting at the object itself, serves only a collider that physics has not taken in yet. One
// that has been taken in without a body gives null.
Rigidbody* Collider::attachedRigidbody() const {
    if (body_) return body_;
    if (rider_) return rider_;
    if (!object_ && !physics_) {
        for (SceneObject* o = &object(); o; o = o->parent())
            if (auto* r = o->getComponent<Rigidbody>()) return r;
    }
    return nullptr;
}

// --- shapes ------------------------------------------------------------------------------------

static float maxOf(Vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }

void BoxCollider::setSize(Vec3 s) {
    size_ = s;
    shapeChanged();
}

// Returns null if any side is zero, since such a box has no volume to collide with. Bullet takes
// half extents, hence the factor of 0.5.
std::unique_ptr<btCollisionShape> BoxCollider::makeShape(Vec3 scale) const {
    Vec3 half = glm::abs(size_) * scale * 0.5f;
    float smallest = std::min(half.x, std::min(half.y, half.z));
    if (!(smallest > 0)) return nullptr;
    auto box = std::make_unique<btBoxShape>(toBt(half));
    // Bullet keeps its margin inside the box; thin boxes need a thinner one.
    box->setMargin(std::min(0.04f, smallest * 0.2f));
    return box;
}

// An empty string means the values are usable. checkObject turns any other text into a load error,
// while makeShape takes the absolute value for sizes set from code.
std::string BoxCollider::badValue() const {
    if (size_.x < 0 || size_.y < 0 || size_.z < 0) return "size must not be negative";
    return {};
}

void SphereCollider::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}

// A sphere cannot be stretched, so the largest axis of the scale decides: radius 0.5 under scale
// (1, 2, 1) becomes 1.
std::unique_ptr<btCollisionShape> SphereCollider::makeShape(Vec3 scale) const {
    float r = std::fabs(radius_) * maxOf(scale);
    if (!(r > 0)) return nullptr;
    return std::make_unique<btSphereShape>(r);
}

std::string SphereCollider::badValue() const { return radius_ < 0 ? "radius must not be negative" : std::string(); }

void CapsuleCollider::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}
void CapsuleCollider::setHeight(float h) {
    height_ = h;
    shapeChanged();
}
void CapsuleCollider::setDirection(int d) {
    // Kept as given, so that the loader's check can refuse a bad axis; the shape clamps it.
    direction_ = d;
    shapeChanged();
}

// `height` is measured over both round caps, while Bullet wants only the distance between the cap
// centres. Radius 0.5 and height 2 leave a cylinder of 1; a height below twice the radius gives 0,
// which is a sphere.
static std::unique_ptr<btCollisionShape> capsule(int axis, float radius, float height) {
    if (!(radius > 0)) return nullptr;
    float cylinder = std::max(0.f, height - 2 * radius);
    if (axis == 0) return std::make_unique<btCapsuleShapeX>(radius, cylinder);
    if (axis == 2) return std::make_unique<btCapsuleShapeZ>(radius, cylinder);
    return std::make_unique<btCapsuleShape>(radius, cylinder);
}

// Height follows the scale along the capsule's axis, radius the larger of the other two. With
// direction 1, radius 0.5, height 2 and scale (3, 1, 2), the radius becomes 1.5 and the height
// stays 2, so the cylinder shrinks to 0.
std::unique_ptr<btCollisionShape> CapsuleCollider::makeShape(Vec3 scale) const {
    int axis = std::clamp(direction_, 0, 2);
    float along = scale[axis];
    float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
    return capsule(axis, std::fabs(radius_) * across, std::fabs(height_) * along);
}

std::string CapsuleCollider::badValue() const {
    if (radius_ < 0) return "radius must not be negative";
    if (height_ < 0) return "height must not be negative";
    if (direction_ < 0 || direction_ > 2) return "direction must be 0 (X), 1 (Y) or 2 (Z)";
    return {};
}

// Takes heights as fractions of size.y and stores them multiplied out. The count is checked before
// anything is assigned, so a refused call leaves the old terrain as it was. A resolution of 3
// needs 9 heights.
void HeightfieldCollider::setHeights(int resolution, std::vector<float> heights01, Vec3 size) {
    if (resolution < 2 || heights01.size() != static_cast<std::size_t>(resolution) * resolution) {
        log().errorf("{} (HeightfieldCollider): {} heights for a resolution of {} (expected resolution^2, resolution >= 2)",
                     object().path(), heights01.size(), resolution);
        return;
    }
    resolution_ = resolution;
    size_ = size;
    heights_ = std::move(heights01);
    // Both start at 0, so the range always includes the base level: heights from 2 to 5 give a
    // range of 0 to 5. makeShape and shapeOffset derive their bounds from it.
    minHeight_ = maxHeight_ = 0;
    for (float& h : heights_) {
        h *= size.y;
        minHeight_ = std::min(minHeight_, h);
        maxHeight_ = std::max(maxHeight_, h);
    }
    shapeChanged();
}

std::unique_ptr<btCollisionShape> HeightfieldCollider::makeShape(Vec3 scale) const {
    if (resolution_ < 2 || !(size_.x > 0) || !(size_.z > 0)) return nullptr;
    // The bounds reach a unit past the heights: a flat stretch at the lowest height would
    // otherwise lie on the bounding box's face, where Bullet's ray test misses it.
    float bottom = minHeight_ - 1.0f, top = maxHeight_ + 1.0f;
    // Bullet reads the heights through this pointer and keeps no copy, so the shape depends on
    // this collider's heights_. The axis argument 1 makes Y the upward one.
    auto shape = std::make_unique<btHeightfieldTerrainShape>(resolution_, resolution_, heights_.data(), 1.f, bottom, top, 1,
                                                             PHY_FLOAT, false);
    // Bullet spaces samples one unit apart, which makes the unscaled field resolution - 1 units
    // wide. With 129 samples and a size of 256 the spacing becomes 2, and 128 gaps of 2 give 256
    // again. Y takes the object's scale alone, because size.y is already in the heights.
    float cell = 1.f / static_cast<float>(resolution_ - 1);
    shape->setLocalScaling(btVector3(size_.x * cell * scale.x, scale.y, size_.z * cell * scale.z));
    return shape;
}

// Bullet centres a heightfield on the middle of its bounds; ours starts at the object's origin.
Vec3 HeightfieldCollider::shapeOffset() const {
    // Must match the bounds in makeShape, or the terrain would sit too high or too low. Heights
    // from 0 to 10 give bounds of -1 and 11, whose middle lies 5 above the base. The result
    // carries no object scale.
    float bottom = minHeight_ - 1.0f, top = maxHeight_ + 1.0f;
    return center_ + Vec3(size_.x * 0.5f, (bottom + top) * 0.5f, size_.z * 0.5f);
}

std::string HeightfieldCollider::badValue() const {
    if (size_.x < 0 || size_.y < 0 || size_.z < 0) return "size must not be negative";
    return {};
}

// --- Rigidbody ---------------------------------------------------------------------------------

Rigidbody::Rigidbody() { setHooks(kHookNone); }
Rigidbody::~Rigidbody() = default;

void Rigidbody::onEnable() {
    // Scene loading refuses such a mass in checkObject, so this message is for bodies set up from
    // code.
    if (mass_ <= 0 && !isKinematic_)
        log().errorf("{} (Rigidbody): mass {} on a body that is not kinematic; using 1", object().path(), mass_);
    physics_ = &physics(world());
    physics_->impl().addBody(*this);
    if (!listening_) {
        object().addTransformListener();
        listening_ = true;
    }
}

void Rigidbody::onDisable() {
    if (physics_) physics_->impl().removeBody(*this);
    // Cleared so that later setters only store their values, and so that the second call, made by
    // onDestroy after a normal disable, finds nothing left to remove.
    physics_ = nullptr;
    if (listening_) {
        object().removeTransformListener();
        listening_ = false;
    }
}

void Rigidbody::onDestroy() { onDisable(); }

void Rigidbody::onTransformChanged() {
    // While the step writes results back, the new transform came from this very body. Setting it
    // again would only feed the body its own pose.
    if (!body_ || physics_->impl().writingBack) return;
    // Moved by code: a kinematic body goes there, a dynamic one is put there.
    body_->setWorldTransform(objectPose(object()));
    // Bullet keeps a second pose for interpolation, which would otherwise still hold the place the
    // body was moved from.
    body_->setInterpolationWorldTransform(body_->getWorldTransform());
    if (body_->getBroadphaseHandle()) physics_->impl().updateBounds(body_);
}

void Rigidbody::setMass(float m) {
    mass_ = m;
    if (physics_) physics_->impl().markBody(*this);
}
void Rigidbody::setDrag(float d) {
    drag_ = d;
    // Damping can be applied to the existing body directly, whereas a change of mass or of the
    // kinematic state marks the body.
    if (physics_) physics_->impl().applyDamping(*this);
}
void Rigidbody::setAngularDrag(float d) {
    angularDrag_ = d;
    if (physics_) physics_->impl().applyDamping(*this);
}
void Rigidbody::setUseGravity(bool g) {
    useGravity_ = g;
    if (!body_) return;
    // Both calls are needed. The flag keeps later changes of the world's gravity away from this
    // body, and setGravity replaces the value it already carries.
    body_->setFlags(g ? 0 : BT_DISABLE_WORLD_GRAVITY);
    body_->setGravity(g ? physics_->impl().dyn.getGravity() : btVector3(0, 0, 0));
}
void Rigidbody::setKinematic(bool k) {
    if (k == isKinematic_) return;
    isKinematic_ = k;
    if (physics_) physics_->impl().markBody(*this);
}

// While a Bullet body exists it holds the true velocity, and velocity_ is neither read nor written
// here. The field serves only while there is no body.
Vec3 Rigidbody::velocity() const { return body_ ? fromBt(body_->getLinearVelocity()) : velocity_; }
void Rigidbody::setVelocity(Vec3 v) {
    if (body_)
        body_->setLinearVelocity(toBt(v));
    else
        velocity_ = v;
}
Vec3 Rigidbody::angularVelocity() const { return body_ ? fromBt(body_->getAngularVelocity()) : angularVelocity_; }
void Rigidbody::setAngularVelocity(Vec3 w) {
    if (body_)
        body_->setAngularVelocity(toBt(w));
    else
        angularVelocity_ = w;
}

// Only adds to a sum; nothing reaches Bullet here. Each mode has its own sum because the units
// differ: two calls with (0, 10, 0) in the same mode add up to (0, 20, 0), but a force and an
// impulse cannot be added together.
void Rigidbody::addForce(Vec3 f, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force:
            force_ += f;
            break;
        case ForceMode::Acceleration:
            acceleration_ += f;
            break;
        case ForceMode::Impulse:
            impulse_ += f;
            break;
        case ForceMode::VelocityChange:
            velocityChange_ += f;
            break;
    }
}

void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force:
            torque_ += t;
            break;
        case ForceMode::Acceleration:
            angularAcceleration_ += t;
            break;
        case ForceMode::Impulse:
            angularImpulse_ += t;
            break;
        case ForceMode::VelocityChange:
            angularVelocityChange_ += t;
            break;
    }
}

Vec3 Rigidbody::position() const {
    return body_ ? fromBt(body_->getWorldTransform().getOrigin()) : object().transform().position();
}

// --- schemas -----------------------------------------------------------------------------------

// Signs and zeros are the scene check's to refuse (it names the object); the bounds here only
// keep magnitudes the physics library can sum.
void Rigidbody::describe(TypeBuilder<Rigidbody>& t) {
    t.field("mass", &Rigidbody::mass, &Rigidbody::setMass).within(-kMaxExtent, kMaxExtent);
    t.field("drag", &Rigidbody::drag, &Rigidbody::setDrag).within(0, kMaxExtent);
    t.field("angularDrag", &Rigidbody::angularDrag, &Rigidbody::setAngularDrag).within(0, kMaxExtent);
    t.field("useGravity", &Rigidbody::useGravity, &Rigidbody::setUseGravity);
    t.field("isKinematic", &Rigidbody::isKinematic, &Rigidbody::setKinematic);
    t.field("velocity", &Rigidbody::velocity, &Rigidbody::setVelocity);
    t.field("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::setAngularVelocity);
}
void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    describeBase(t);
    t.field("size", &BoxCollider::size, &BoxCollider::setSize).within(-kMaxExtent, kMaxExtent);
}
void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
    describeBase(t);
    t.field("radius", &SphereCollider::radius, &SphereCollider::setRadius).within(-kMaxExtent, kMaxExtent);
}
void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
    describeBase(t);
    t.field("radius", &CapsuleCollider::radius, &CapsuleCollider::setRadius).within(-kMaxExtent, kMaxExtent);
    t.field("height", &CapsuleCollider::height, &CapsuleCollider::setHeight).within(-kMaxExtent, kMaxExtent);
    // Carries no bounds here, so an axis such as 3 gets past the field and is refused by badValue,
    // whose message lists the valid axes.
    t.field("direction", &CapsuleCollider::direction, &CapsuleCollider::setDirection);
}
// Heights, resolution and size are not scene fields; they arrive together through setHeights,
// which checks them against each other.
void HeightfieldCollider::describe(TypeBuilder<HeightfieldCollider>& t) { describeBase(t); }
void CharacterController::describe(TypeBuilder<CharacterController>& t) {
    // Describes the centre by itself and does not call describeBase, so a controller offers none
    // of the other fields that colliders share.
    t.field("center", &Collider::center, &Collider::setCenter).within(-kMaxExtent, kMaxExtent);
    t.field("radius", &CharacterController::radius, &CharacterController::setRadius).within(0, kMaxExtent, true);
    t.field("height", &CharacterController::height, &CharacterController::setHeight).within(0, kMaxExtent);
    t.field("slopeLimit", &CharacterController::slopeLimit, &CharacterController::setSlopeLimit);
    t.field("stepOffset", &CharacterController::stepOffset, &CharacterController::setStepOffset).within(0, kMaxExtent);
    t.field("detectCollisions", &CharacterController::detectCollisions, &CharacterController::setDetectCollisions);
}

static const TypeRegistration<Rigidbody> rigidbodyReg("Rigidbody", [](auto& t) { Rigidbody::describe(t); });
static const TypeRegistration<BoxCollider> boxReg("BoxCollider", [](auto& t) { BoxCollider::describe(t); });
static const TypeRegistration<SphereCollider> sphereReg("SphereCollider", [](auto& t) { SphereCollider::describe(t); });
static const TypeRegistration<CapsuleCollider> capsuleReg("CapsuleCollider", [](auto& t) { CapsuleCollider::describe(t); });
static const TypeRegistration<HeightfieldCollider> heightReg("HeightfieldCollider",
                                                             [](auto& t) { HeightfieldCollider::describe(t); });
static const TypeRegistration<CharacterController> ccReg("CharacterController",
                                                         [](auto& t) { CharacterController::describe(t); });

// --- scene data --------------------------------------------------------------------------------

// "physics": {"gravity": [x, y, z], "ignoreLayers": [[a, b], ...]}
static const SceneSectionRegistration physicsSection(
    "physics", [](World&, const Json& j, ValueContext& ctx) -> std::function<void()> {
        // Kept aside because jsonPath is rewritten for every key, so that an error names the exact
        // place, such as the path followed by ".gravity".
        std::string at = ctx.jsonPath;
        if (!j.is_object()) throw SchemaError(at, "expected {\"gravity\": [x, y, z], \"ignoreLayers\": [[a, b], ...]}");
        // The same default as in sceneUnloading, used when the section has no gravity key.
        Vec3 gravity(0, -9.81f, 0);
        std::vector<std::pair<int, int>> ignore;
        for (auto it = j.begin(); it != j.end(); ++it) {
            ctx.jsonPath = at + "." + it.key();
            if (it.key() == "gravity") {
                Codec<Vec3>::fromJson(gravity, it.value(), ctx);
            } else if (it.key() == "ignoreLayers") {
                if (!it.value().is_array()) throw SchemaError(ctx.jsonPath, "expected an array of layer pairs [[a, b], ...]");
                for (std::size_t i = 0; i < it.value().size(); ++i) {
                    const Json& p = it.value()[i];
                    // The integer test comes first, so 2.5 or a string is refused before get<int>
                    // would convert it.
                    auto layerOk = [](const Json& l) {
                        return l.is_number_integer() && l.get<int>() >= 0 && l.get<int>() < Physics::kLayers;
                    };
                    if (!p.is_array() || p.size() != 2 || !layerOk(p[0]) || !layerOk(p[1]))
                        throw SchemaError(ctx.jsonPath + "[" + std::to_string(i) + "]",
                                          "expected a pair of layers [a, b], each 0-31");
                    ignore.emplace_back(p[0].get<int>(), p[1].get<int>());
                }
            } else {
                // An unknown key is an error, so a misspelt setting is reported and not silently
                // ignored.
                throw SchemaError(ctx.jsonPath, "unknown key '" + it.key() + "' (expected one of: gravity, ignoreLayers)");
            }
        }
        World* w = ctx.world();
        // Parsing changes nothing in the world; that is left to this function. A faulty section
        // therefore throws before any setting is applied. The parsed values are captured by copy
        // because the locals are gone by the time it runs.
        return [w, gravity, ignore] {
            Physics& p = physics(*w);
            p.setGravity(gravity);
            // Only adds ignored layers and does not clear earlier ones; it relies on the reset in
            // sceneUnloading. A pair listed twice is harmless, as the second call returns early.
            for (auto [a, b] : ignore) p.ignoreLayerCollision(a, b, true);
        };
    });

// Refuses bodies and shapes that cannot simulate, naming the object.
static void checkObject(const SceneObject& o) {
    // Throws and so does not return: the first problem found ends the check of the object.
    auto refuse = [&](std::string_view type, const std::string& what) {
        throw SchemaError("object '" + o.path() + "'", std::string(type) + ": " + what);
    };
    for (auto& comp : o.components()) {
        if (auto* c = stagedAs<Collider>(*comp)) {
            std::string bad = c->badValue();
            if (!bad.empty()) refuse(c->typeName(), bad);
        }
        if (auto* r = stagedAs<Rigidbody>(*comp)) {
            // Written as a negated comparison so that a NaN mass is refused as well. Kinematic
            // bodies may have any mass.
            if (!r->isKinematic() && !(r->mass() > 0))
                refuse("Rigidbody", fmt::format("mass {} must be above 0 on a body that is not kinematic", r->mass()));
            if (!o.getComponentInChildren<Collider>()) refuse("Rigidbody", "no collider on the object or its children");
        }
    }
}

static const bool sceneCheckRegistered = [] {
    registerSceneCheck([](const StagedScene& s) { s.eachObjectWith<Collider, Rigidbody>(checkObject); });
    return true;
}();

}  // namespace glom
