// Collide-and-slide on Bullet's convex sweeps.
#include "engine/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"

namespace glom {

namespace {

constexpr float kSkin = 0.01f;  // kept between the capsule and what it touches
constexpr int kSlides = 4;

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const btVector3& from, const btVector3& to, const PhysicsImpl& impl, const btCollisionObject* self)
        : ClosestConvexResultCallback(from, to), impl(impl), self(self) {}
    const PhysicsImpl& impl;
    const btCollisionObject* self;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self || (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
        if (!impl.mayCollide(self, o)) return false;
        return ClosestConvexResultCallback::needsCollision(proxy);
    }
};

// Pushes the capsule out of whatever it starts inside (a body rolled into it, a spawn point in
// the ground).
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    PenetrationCallback(const PhysicsImpl& impl, const btCollisionObject* self) : impl(impl), self(self) {}
    const PhysicsImpl& impl;
    const btCollisionObject* self;
    btVector3 push{0, 0, 0};
    float deepest = 0;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self || (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
        return impl.mayCollide(self, o) && ContactResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper*,
                             int, int) override {
        float d = cp.getDistance();
        if (d >= 0) return 0;
        float sign = a->getCollisionObject() == self ? 1.f : -1.f;
        if (-d > deepest) {
            deepest = -d;
            push = cp.m_normalWorldOnB * sign * -d;
        }
        return 0;
    }
};

}  // namespace

void CharacterController::setDetectCollisions(bool on) {
    if (on == detectCollisions_) return;
    detectCollisions_ = on;
    if (physics_) physics_->impl().markRole(*this);
}

void CharacterController::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}
void CharacterController::setHeight(float h) {
    height_ = h;
    shapeChanged();
}

std::unique_ptr<btCollisionShape> CharacterController::makeShape(Vec3 scale) const {
    float r = std::fabs(radius_) * std::max(scale.x, scale.z);
    float h = std::max(std::fabs(height_) * scale.y, 2 * r);
    if (!(r > 0)) return nullptr;
    return std::make_unique<btCapsuleShape>(r, h - 2 * r);
}

std::string CharacterController::badValue() const {
    if (radius_ < 0) return "radius must not be negative";
    if (height_ < 0) return "height must not be negative";
    return {};
}

unsigned CharacterController::Move(Vec3 motion) {
    Transform& t = transform();
    Vec3 start = t.position();
    float dt = world().time().deltaTime;
    auto finish = [&](Vec3 end, unsigned flags) {
        // A creature holding still moves nothing: its figure's parts are not told of a move.
        if (end != start) t.setPosition(end);
        velocity_ = dt > 0 ? (end - start) / dt : Vec3(0);
        grounded_ = (flags & kBelow) != 0;
        return flags;
    };
    if (!physics_ || !detectCollisions_ || !isActiveAndEnabled()) return finish(start + motion, kNone);
    PhysicsImpl& impl = physics_->impl();
    impl.sync();
    if (!object_ || !shape_) return finish(start + motion, kNone);

    auto* shape = static_cast<btConvexShape*>(shape_.get());
    Vec3 offset = center_ * t.lossyScale();
    Vec3 pos = start + offset;  // the capsule's centre; the capsule stays upright
    auto place = [&](Vec3 p) { object_->setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(p))); };
    // Out of what it starts inside, a few pushes at most.
    for (int i = 0; i < 4; ++i) {
        place(pos);
        PenetrationCallback pen(impl, object_);
        impl.penetrationTest(object_, pen);
        if (pen.deepest <= 1e-4f) break;
        pos += fromBt(pen.push) * 1.01f;
    }

    const float halfCyl = static_cast<btCapsuleShape*>(shape)->getHalfHeight();
    const float minGroundY = std::cos(slopeLimit_ * kDegToRad);
    // Where a straight sweep from `a` towards `b` stops (the skin short of what it meets).
    struct Reach {
        Vec3 at;
        bool hit = false;
        Vec3 normal{0, 1, 0};
    };
    auto sweepTo = [&](Vec3 a, Vec3 b) {
        Reach out{b};
        Vec3 delta = b - a;
        float len = glm::length(delta);
        if (len < 1e-6f) return Reach{a};
        btTransform from(btQuaternion::getIdentity(), toBt(a));
        btTransform to(btQuaternion::getIdentity(), toBt(b));
        SweepCallback sweep(from.getOrigin(), to.getOrigin(), impl, object_);
        impl.convexSweepTest(shape, from, to, sweep);
        if (!sweep.hasHit()) return out;
        out.hit = true;
        out.at = a + delta / len * std::max(0.f, sweep.m_closestHitFraction * len - kSkin);
        out.normal = glm::normalize(fromBt(sweep.m_hitNormalWorld));
        return out;
    };
    const float bottomBelowCentre = halfCyl + static_cast<btCapsuleShape*>(shape)->getRadius();
    // A steep contact is a step when, just past the contact, walkable ground lies no higher than
    // the step offset above the capsule's bottom. Steep slopes fail this: past the contact the
    // probe meets the slope itself.
    auto isStep = [&](Vec3 at, Vec3 contact, Vec3 normal) {
        Vec3 away(normal.x, 0, normal.z);
        if (glm::length(away) < 1e-5f) return false;
        away = glm::normalize(away);
        float bottom = at.y - bottomBelowCentre;
        Vec3 top(contact.x - away.x * 0.05f, bottom + stepOffset_ + kSkin, contact.z - away.z * 0.05f);
        Vec3 floor(top.x, bottom - kSkin, top.z);
        struct Probe : btCollisionWorld::ClosestRayResultCallback {
            Probe(const btVector3& a, const btVector3& b, const PhysicsImpl& impl, const btCollisionObject* self)
                : ClosestRayResultCallback(a, b), impl(impl), self(self) {}
            const PhysicsImpl& impl;
            const btCollisionObject* self;
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (o == self || (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
                return impl.mayCollide(self, o) && ClosestRayResultCallback::needsCollision(proxy);
            }
        } probe(toBt(top), toBt(floor), impl, object_);
        impl.rayTest(toBt(top), toBt(floor), probe);
        return probe.hasHit() && probe.m_hitNormalWorld.normalized().y() >= minGroundY;
    };
    // Up by at most the step offset, across, and down again.
    auto stepUp = [&](Vec3 at, Vec3 across, Vec3* landed) {
        Reach up = sweepTo(at, at + Vec3(0, stepOffset_, 0));
        float lift = up.at.y - at.y;
        if (lift <= kSkin) return false;
        Reach over = sweepTo(up.at, up.at + across);
        if (glm::length(over.at - up.at) < 1e-4f) return false;
        *landed = sweepTo(over.at, over.at - Vec3(0, lift + 2 * kSkin, 0)).at;
        return true;
    };
    bool stepped = false;
    unsigned flags = kNone;
    Vec3 remaining = motion;
    for (int i = 0; i < kSlides; ++i) {
        float len = glm::length(remaining);
        if (len < 1e-6f) break;
        btTransform from(btQuaternion::getIdentity(), toBt(pos));
        btTransform to(btQuaternion::getIdentity(), toBt(pos + remaining));
        SweepCallback sweep(from.getOrigin(), to.getOrigin(), impl, object_);
        impl.convexSweepTest(shape, from, to, sweep);
        if (!sweep.hasHit()) {
            pos += remaining;
            break;
        }
        float travel = std::max(0.f, sweep.m_closestHitFraction * len - kSkin);
        Vec3 dir = remaining / len;
        pos += dir * travel;
        Vec3 n = glm::normalize(fromBt(sweep.m_hitNormalWorld));
        float hitY = sweep.m_hitPointWorld.y() - pos.y;
        if (hitY < -halfCyl)
            flags |= kBelow;
        else if (hitY > halfCyl)
            flags |= kAbove;
        else
            flags |= kSides;
        remaining = dir * (len - travel);
        Vec3 across(remaining.x, 0, remaining.z);
        if (!stepped && stepOffset_ > 0 && n.y < minGroundY && glm::length(across) > 1e-5f &&
            isStep(pos, fromBt(sweep.m_hitPointWorld), n)) {
            stepped = true;
            Vec3 landed = pos;
            if (stepUp(pos, across, &landed)) {
                float done = glm::length(Vec3(landed.x - pos.x, 0, landed.z - pos.z));
                pos = landed;
                flags |= kBelow;
                remaining = across * std::max(0.f, 1 - done / glm::length(across));
                continue;
            }
        }
        // Standing on walkable ground: the downward part is spent, so a walker pressed down by
        // its gravity term does not slide down the slope (or off a kerb's rounded edge).
        if (n.y >= minGroundY && remaining.y < 0) remaining.y = 0;
        // Too steep to walk up: slide along it as along a wall.
        if (n.y > 0 && n.y < minGroundY) {
            Vec3 flat(n.x, 0, n.z);
            if (glm::length(flat) > 1e-6f) {
                flat = glm::normalize(flat);
                if (remaining.y > 0) remaining.y = 0;
                remaining -= flat * std::min(0.f, glm::dot(remaining, flat));
            }
        }
        remaining -= n * std::min(0.f, glm::dot(remaining, n));
    }
    place(pos);
    object_->setInterpolationWorldTransform(object_->getWorldTransform());
    impl.updateBounds(object_);
    // The transform change below is our own move: the capsule is already there.
    bool wasDirty = shapeDirty_;
    unsigned result = finish(pos - offset, flags);
    if (!wasDirty && shapeDirty_) {
        shapeDirty_ = false;
        impl.poseDirty[poseSlot_] = nullptr;
    }
    return result;
}

}  // namespace glom
