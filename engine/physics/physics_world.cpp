#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/physics_internal.h"

namespace glom {

// --- poses -------------------------------------------------------------------------------------

btTransform objectPose(const SceneObject& o) {
    const Transform& t = o.transform();
    return btTransform(toBt(t.rotation()), toBt(t.position()));
}

btTransform colliderPose(const Collider& c) {
    const Transform& t = c.object().transform();
    // A controller's capsule stays upright whichever way its object turns, as `Move` places it:
    // a creature facing the camera or rolling in its waddle does not tilt its capsule.
    if (c.controller_) return btTransform(btQuaternion::getIdentity(), toBt(t.position() + c.shapeOffset() * t.lossyScale()));
    Quat r = t.rotation();
    Vec3 p = t.position() + r * (c.shapeOffset() * t.lossyScale());
    return btTransform(toBt(r), toBt(p));
}

static Vec3 absScale(const Collider& c) { return glm::abs(c.object().transform().lossyScale()); }

bool PhysicsImpl::isDynamicPart(const Collider& c) { return c.body_ && !c.body_->isKinematic(); }

// --- the world ---------------------------------------------------------------------------------

namespace {
// Solid, and moved by nothing but code: a character controller, a kinematic body, a static.
bool solidAndStill(const btCollisionObject* o) { return o->hasContactResponse() && o->isStaticOrKinematicObject(); }

// Two such objects push nothing apart and report nothing (contact events need a dynamic body, and
// the controller finds its own way by sweeps), so their contact points are not worked out: in a
// level of walking creatures that is every controller against the ground under it each step.
// Their pair stays in the cache, so a static that turns into a trigger is met at the next step.
void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (solidAndStill(a) && solidAndStill(b)) {
        // Points worked out while one of them was a trigger or dynamic would go stale here.
        if (pair.m_algorithm) {
            pair.m_algorithm->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
            pair.m_algorithm = nullptr;
        }
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}
}  // namespace

PhysicsImpl::PhysicsImpl(World& w) : world(w) {
    filter.impl = this;
    dispatcher.setNearCallback(nearCallback);
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    // Static objects get their bounds refreshed when they move, not every step.
    dyn.setForceUpdateAllAabbs(false);
    dyn.setGravity(btVector3(0, -9.81f, 0));
    std::fill(std::begin(layerMask), std::end(layerMask), ~0u);
}

PhysicsImpl::~PhysicsImpl() {
    // Components outlive nothing here: the world destroys its objects before its services.
    for (Rigidbody* b : std::vector<Rigidbody*>(bodies)) removeBody(*b);
    for (Collider* c : std::vector<Collider*>(colliders.begin(), colliders.end())) removeCollider(*c);
}

SceneObject* PhysicsImpl::ownerObject(const btCollisionObject* o) {
    if (o->getUserIndex() == kKindBody) return &static_cast<const BodyRecord*>(o)->owner->object();
    if (o->getUserIndex() == kKindCollider) return &static_cast<const ColliderRecord*>(o)->owner->object();
    return nullptr;
}

Collider* PhysicsImpl::colliderOf(const btCollisionObject* o, int part) const {
    if (o->getUserIndex() == kKindCollider) return static_cast<const ColliderRecord*>(o)->owner;
    if (o->getUserIndex() != kKindBody) return nullptr;
    auto& parts = static_cast<const BodyRecord*>(o)->parts;
    if (part >= 0 && part < static_cast<int>(parts.size())) return parts[part];
    return parts.size() == 1 ? parts[0] : nullptr;
}

Rigidbody* PhysicsImpl::bodyFor(const Collider& c) const {
    for (SceneObject* o = &c.object(); o; o = o->parent())
        for (auto& comp : o->components())
            if (auto* r = dynamic_cast<Rigidbody*>(comp.get()); r && r->body_ && !r->destroyed()) return r;
    return nullptr;
}

// --- membership --------------------------------------------------------------------------------

void PhysicsImpl::markRole(Collider& c) {
    if (c.dirty_) return;
    c.dirty_ = true;
    c.roleSlot_ = roleDirty.size();
    roleDirty.push_back(&c);
}

void PhysicsImpl::markBody(Rigidbody& b) {
    if (std::find(bodyDirty.begin(), bodyDirty.end(), &b) == bodyDirty.end()) bodyDirty.push_back(&b);
}

void PhysicsImpl::markSubtree(SceneObject& o) {
    for (auto& comp : o.components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->physics_) markRole(*c);
    for (SceneObject* ch : o.children()) markSubtree(*ch);
}

void PhysicsImpl::addCollider(Collider& c) {
    colliders.insert(&c);
    markRole(c);
}

void PhysicsImpl::removeCollider(Collider& c) {
    detach(c);
    endTouches(c);
    colliders.erase(&c);
    if (c.dirty_) roleDirty[c.roleSlot_] = nullptr;
    if (c.shapeDirty_) poseDirty[c.poseSlot_] = nullptr;
    c.dirty_ = c.shapeDirty_ = false;
    c.physics_ = nullptr;
}

void PhysicsImpl::endTouches(Collider& c) {
    std::erase_if(touching, [&](const Touch& t) {
        if (t.a != &c && t.b != &c) return false;
        pending.push_back(PendingEvent{t.trigger ? EventKind::TriggerExit : EventKind::ContactExit, Ref<Collider>(t.a),
                                       Ref<Collider>(t.b), t.point, t.normal});
        return true;
    });
}

void PhysicsImpl::detach(Collider& c) {
    if (c.object_) {
        auto* rec = static_cast<ColliderRecord*>(c.object_);
        flushBounds();
        grid.remove(*rec);
        if (rec->aside)
            removeAside(*rec);
        else if (rec->getBroadphaseHandle())
            dyn.removeCollisionObject(rec);
        delete static_cast<ColliderRecord*>(c.object_);
        c.object_ = nullptr;
        c.shape_.reset();
    }
    if (c.rider_) {
        std::erase(riders, &c);
        c.rider_ = nullptr;
    }
    if (c.body_) {
        markBody(*c.body_);
        c.body_ = nullptr;
        // The shape stays until the compound is rebuilt: the body still points at it.
        retiredShapes.push_back(std::move(c.shape_));
    }
}

void PhysicsImpl::attach(Collider& c) {
    auto* cc = dynamic_cast<CharacterController*>(&c);
    bool concave = dynamic_cast<HeightfieldCollider*>(&c) != nullptr;
    Rigidbody* rb = cc ? nullptr : bodyFor(c);
    if (rb && !c.isTrigger_ && !concave) {
        c.body_ = rb;
        markBody(*rb);
        return;
    }
    Vec3 scale = absScale(c);
    std::unique_ptr<btCollisionShape> shape = c.makeShape(scale);
    if (!shape) return;  // no volume yet (a heightfield without heights)
    auto* rec = new ColliderRecord(c);
    rec->setUserIndex(kKindCollider);
    rec->setCollisionShape(shape.get());
    rec->setWorldTransform(colliderPose(c));
    rec->setInterpolationWorldTransform(rec->getWorldTransform());
    c.shape_ = std::move(shape);
    c.builtScale_ = scale;
    c.object_ = rec;
    int flags = c.isTrigger_ ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    int group, mask;
    if (cc || rb) {
        // Moved by code or riding a body: it must meet static objects too.
        rec->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rec->setActivationState(DISABLE_DEACTIVATION);
        group = btBroadphaseProxy::KinematicFilter;
        mask = btBroadphaseProxy::AllFilter;
        if (rb) {
            c.rider_ = rb;
            riders.push_back(&c);
        }
    } else {
        rec->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
        // Asleep: the step neither moves it nor refreshes its bounds.
        rec->setActivationState(ISLAND_SLEEPING);
        group = btBroadphaseProxy::StaticFilter;
        mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
    }
    if (cc && !cc->detectCollisions()) return;  // kept, but out of the world
    flushBounds();
    if (staticsAside && !cc && !rb)
        insertAside(*rec, group, mask);
    else
        dyn.addCollisionObject(rec, group, mask);
    grid.sync(*rec);
}

// What btCollisionWorld::addCollisionObject does for the broadphase, without the object list.
void PhysicsImpl::insertAside(ColliderRecord& rec, int group, int mask) {
    btVector3 lo, hi;
    rec.getCollisionShape()->getAabb(rec.getWorldTransform(), lo, hi);
    int type = rec.getCollisionShape()->getShapeType();
    rec.setBroadphaseHandle(broadphase.createProxy(lo, hi, type, &rec, group, mask, &dispatcher));
    rec.aside = true;
}

void PhysicsImpl::removeAside(ColliderRecord& rec) {
    if (btBroadphaseProxy* bp = rec.getBroadphaseHandle()) {
        broadphase.getOverlappingPairCache()->cleanProxyFromPairs(bp, &dispatcher);
        broadphase.destroyProxy(bp, &dispatcher);
        rec.setBroadphaseHandle(nullptr);
    }
    rec.aside = false;
}

void PhysicsImpl::addBody(Rigidbody& b) {
    auto compound = std::make_unique<btCompoundShape>();
    auto* rec = new BodyRecord(b, compound.get());
    rec->compound = std::move(compound);
    rec->setUserIndex(kKindBody);
    rec->setActivationState(DISABLE_DEACTIVATION);
    rec->setWorldTransform(objectPose(b.object()));
    rec->setLinearVelocity(toBt(b.velocity_));
    rec->setAngularVelocity(toBt(b.angularVelocity_));
    b.body_ = rec;
    bodies.push_back(&b);
    markBody(b);
    markSubtree(b.object());
}

void PhysicsImpl::removeBody(Rigidbody& b) {
    auto* rec = static_cast<BodyRecord*>(b.body_);
    if (!rec) return;
    b.velocity_ = fromBt(rec->getLinearVelocity());
    b.angularVelocity_ = fromBt(rec->getAngularVelocity());
    flushBounds();
    grid.remove(*rec);
    if (rec->getBroadphaseHandle()) dyn.removeRigidBody(rec);
    for (Collider* c : std::vector<Collider*>(colliders.begin(), colliders.end()))
        if (c->body_ == &b || c->rider_ == &b) {
            detach(*c);
            markRole(*c);
        }
    std::erase(bodies, &b);
    std::erase(bodyDirty, &b);
    b.body_ = nullptr;
    delete rec;
}

void PhysicsImpl::rebuildBody(Rigidbody& b) {
    auto* rec = static_cast<BodyRecord*>(b.body_);
    if (!rec) return;
    flushBounds();
    grid.remove(*rec);
    if (rec->getBroadphaseHandle()) dyn.removeRigidBody(rec);
    rec->parts.clear();
    auto compound = std::make_unique<btCompoundShape>();
    btTransform toBody = objectPose(b.object()).inverse();
    std::function<void(SceneObject&)> gather = [&](SceneObject& o) {
        for (auto& comp : o.components()) {
            auto* c = dynamic_cast<Collider*>(comp.get());
            if (!c || c->body_ != &b || !c->physics_) continue;
            Vec3 scale = absScale(*c);
            c->shape_ = c->makeShape(scale);
            c->builtScale_ = scale;
            if (!c->shape_) continue;
            btTransform rel = toBody * colliderPose(*c);
            c->partOrigin_ = fromBt(rel.getOrigin());
            c->partRotation_ = fromBt(rel.getRotation());
            compound->addChildShape(rel, c->shape_.get());
            rec->parts.push_back(c);
        }
        for (SceneObject* ch : o.children()) gather(*ch);
    };
    gather(b.object());
    rec->setCollisionShape(compound.get());
    rec->compound = std::move(compound);
    if (rec->parts.empty()) return;  // nothing to collide with: out of the world until it has a shape

    float mass = b.isKinematic_ ? 0.f : (b.mass_ > 0 ? b.mass_ : 1.f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (rec->parts.size() == 1) {
            // One shape: its own inertia (a compound would use its box), moved to the body origin.
            const btTransform& t = rec->compound->getChildTransform(0);
            rec->compound->getChildShape(0)->calculateLocalInertia(mass, inertia);
            btVector3 d = t.getOrigin();
            inertia +=
                mass * btVector3(d.y() * d.y() + d.z() * d.z(), d.x() * d.x() + d.z() * d.z(), d.x() * d.x() + d.y() * d.y());
        } else {
            rec->compound->calculateLocalInertia(mass, inertia);
        }
    }
    rec->setMassProps(mass, inertia);
    rec->updateInertiaTensor();
    int flags = rec->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.isKinematic_) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    rec->setCollisionFlags(flags);
    rec->setFlags(b.useGravity_ ? 0 : BT_DISABLE_WORLD_GRAVITY);
    applyDamping(b);
    rec->setWorldTransform(objectPose(b.object()));
    rec->setInterpolationWorldTransform(rec->getWorldTransform());
    int group = b.isKinematic_ ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter;
    dyn.addRigidBody(rec, group, btBroadphaseProxy::AllFilter);
    rec->setGravity(b.useGravity_ ? dyn.getGravity() : btVector3(0, 0, 0));
    rec->setActivationState(DISABLE_DEACTIVATION);
    grid.sync(*rec);
}

void PhysicsImpl::applyDamping(Rigidbody& b) {
    // Bullet scales the velocity by (1 - d)^dt each step; this gives (1 - drag * dt) per step.
    auto toBullet = [](float drag) {
        float dt = Time::kFixedDeltaTime;
        float keep = std::max(0.f, 1.f - std::max(0.f, drag) * dt);
        return 1.f - std::pow(keep, 1.f / dt);
    };
    if (b.body_) b.body_->setDamping(toBullet(b.drag_), toBullet(b.angularDrag_));
}

void PhysicsImpl::sync() {
    if (!roleDirty.empty()) {
        std::vector<Collider*> work;
        work.swap(roleDirty);
        for (Collider* c : work) {
            if (!c || !c->dirty_) continue;
            c->dirty_ = false;
            detach(*c);
            attach(*c);
        }
    }
    if (!poseDirty.empty()) {
        // Every walking creature's colliders are here each step: both lists keep their room.
        std::vector<Collider*> work;
        work.swap(poseSpare);
        work.swap(poseDirty);
        // A refresh reads the collider, its object's transform and its collision object, each on
        // lines of their own; after a frame in which every creature turned to the camera the list
        // holds hundreds, whose misses overlap when fetched a few ahead.
        constexpr std::size_t kAhead = 4;
        const std::size_t n = work.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + 2 * kAhead < n)
                if (const Collider* c = work[i + 2 * kAhead]) {
                    __builtin_prefetch(c);
                    __builtin_prefetch(&c->shapeDirty_);
                }
            if (i + kAhead < n)
                if (const Collider* c = work[i + kAhead]; c && c->shapeDirty_) {
                    __builtin_prefetch(&c->object().transform());
                    if (c->object_) {
                        static_cast<const ColliderRecord*>(c->object_)->prefetchFlip();
                        __builtin_prefetch(&c->object_->getWorldTransform());
                        __builtin_prefetch(c->object_->getCollisionShape());
                    }
                }
            Collider* c = work[i];
            if (!c || !c->shapeDirty_) continue;
            c->shapeDirty_ = false;
            refreshPose(*c);
        }
        work.clear();
        poseSpare.swap(work);
    }
    if (!bodyDirty.empty()) {
        std::vector<Rigidbody*> work;
        work.swap(bodyDirty);
        for (Rigidbody* b : work) rebuildBody(*b);
    }
    retiredShapes.clear();
}

// Whether a live body sits on the collider's object or above it. With few bodies in the world
// (the ball) this is a few pointer comparisons, where looking for one means casting every
// component up the chain, for every collider that moved.
bool PhysicsImpl::mayHaveBody(const Collider& c) const {
    if (bodies.size() > 16) return true;
    for (const Rigidbody* b : bodies)
        for (const SceneObject* o = &c.object(); o; o = o->parent())
            if (o == &b->object()) return true;
    return false;
}

void PhysicsImpl::refreshPose(Collider& c) {
    // Re-parented under or away from a body: its role changes.
    Rigidbody* now = c.body_ ? c.body_ : c.rider_;
    Rigidbody* rb = c.controller_ || (!now && !mayHaveBody(c)) ? nullptr : bodyFor(c);
    if (rb != now) {
        detach(c);
        attach(c);
        return;
    }
    Vec3 scale = absScale(c);
    if (c.body_) {
        btTransform rel = objectPose(c.body_->object()).inverse() * colliderPose(c);
        bool moved = glm::length(fromBt(rel.getOrigin()) - c.partOrigin_) > 1e-5f ||
                     std::fabs(glm::dot(fromBt(rel.getRotation()), c.partRotation_)) < 1 - 1e-6f;
        if (moved || scale != c.builtScale_ || c.shapeStale_) markBody(*c.body_);
        c.shapeStale_ = false;
        return;
    }
    if (!c.object_) {
        // Not in the world (no volume yet): try again with the new settings.
        detach(c);
        attach(c);
        return;
    }
    bool reshaped = false;
    if (scale != c.builtScale_ || c.shapeStale_) {
        reshaped = true;
        std::unique_ptr<btCollisionShape> shape = c.makeShape(scale);
        c.shapeStale_ = false;
        if (!shape) {
            detach(c);
            return;
        }
        // Cached pair algorithms belong to the old shape.
        flushBounds();
        if (btBroadphaseProxy* p = c.object_->getBroadphaseHandle())
            broadphase.getOverlappingPairCache()->cleanProxyFromPairs(p, &dispatcher);
        c.object_->setCollisionShape(shape.get());
        c.shape_ = std::move(shape);
        c.builtScale_ = scale;
    }
    const btTransform pose = colliderPose(c);
    // Turned in place (an upright capsule), or moved and moved back within the step: nothing changed.
    if (!reshaped && pose == c.object_->getWorldTransform()) return;
    c.object_->setWorldTransform(pose);
    c.object_->setInterpolationWorldTransform(pose);
    if (c.object_->getBroadphaseHandle()) updateBounds(c.object_);
}

void PhysicsImpl::updateBounds(btCollisionObject* o) {
    grid.sync(*o);
    if (!deferBounds || !gridQueries || o->getUserIndex() != kKindCollider) {
        flushBounds();
        dyn.updateSingleAabb(o);
        return;
    }
    auto* rec = static_cast<ColliderRecord*>(o);
    btVector3 lo, hi;
    rec->getCollisionShape()->getAabb(rec->getWorldTransform(), lo, hi);
    if (boundsDirty.empty()) {
        pendingLo = lo;
        pendingHi = hi;
    } else {
        pendingLo.setMin(lo);
        pendingHi.setMax(hi);
    }
    if (rec->boundsSlot < 0) {
        rec->boundsSlot = static_cast<int>(boundsDirty.size());
        boundsDirty.push_back(rec);
    }
}

void PhysicsImpl::flushBounds() {
    if (boundsDirty.empty()) return;
    // Taken aside while Bullet is called; both lists keep their room, so a step allocates nothing.
    boundsFlushing.swap(boundsDirty);
    for (ColliderRecord* rec : boundsFlushing) {
        rec->boundsSlot = -1;
        if (rec->getBroadphaseHandle()) dyn.updateSingleAabb(rec);
    }
    boundsFlushing.clear();
}

void PhysicsImpl::worldBounds(btVector3& lo, btVector3& hi) const {
    const_cast<btDbvtBroadphase&>(broadphase).getBroadphaseAabb(lo, hi);
    if (boundsDirty.empty()) return;
    // As Bullet would grow them: its contact threshold, and the margin of a moving leaf.
    const btVector3 grow(gContactBreakingThreshold + 0.05f, gContactBreakingThreshold + 0.05f, gContactBreakingThreshold + 0.05f);
    lo.setMin(pendingLo - grow);
    hi.setMax(pendingHi + grow);
}

void PhysicsImpl::markPose(Collider& c) {
    if (c.shapeDirty_) return;
    c.shapeDirty_ = true;
    c.poseSlot_ = poseDirty.size();
    poseDirty.push_back(&c);
}

// --- filtering ---------------------------------------------------------------------------------

bool PhysicsImpl::pairIgnored(const Collider& a, const Collider& b) const {
    if (ignoredPairs.empty()) return false;
    auto k = a.serial() < b.serial() ? std::make_pair(a.serial(), b.serial()) : std::make_pair(b.serial(), a.serial());
    return ignoredPairs.count(k) != 0;
}

void PhysicsImpl::countIgnore(std::uint64_t serial, int delta) {
    int& n = ignoreCount[serial];
    n += delta;
    if (n <= 0) ignoreCount.erase(serial);
}

// The object whose colliders form one whole: a body's object for its parts and the triggers
// riding it, else the collider's own object.
static const SceneObject* wholeOf(const btCollisionObject* o) {
    if (o->getUserIndex() == kKindBody) return &static_cast<const BodyRecord*>(o)->owner->object();
    const Collider* c = static_cast<const ColliderRecord*>(o)->owner;
    if (const Rigidbody* rider = c->attachedRigidbody()) return &rider->object();
    return &c->object();
}

bool PhysicsImpl::mayCollide(const btCollisionObject* a, const btCollisionObject* b) const {
    SceneObject* oa = ownerObject(a);
    SceneObject* ob = ownerObject(b);
    if (!oa || !ob) return true;
    // A creature's own trigger must not wake its own handlers, nor a controller sweep stop on
    // its own object's shapes.
    if (oa == ob || wholeOf(a) == wholeOf(b)) return false;
    if (!layersCollide(oa->layer(), ob->layer())) return false;
    if (ignoredPairs.empty()) return true;
    // A pair switched off with a trigger in it only loses its solid contact (which a trigger
    // never has): the volume still reports what really enters and leaves it.
    auto isTriggerRecord = [](const btCollisionObject* o) {
        return o->getUserIndex() == kKindCollider && static_cast<const ColliderRecord*>(o)->owner->isTrigger();
    };
    if (isTriggerRecord(a) || isTriggerRecord(b)) return true;
    // A body is ignored by a collider only when every part of it is. (Asked for every candidate
    // of every cast once a spawner has switched pairs off: the parts are read where they are.)
    auto partsOf = [](const btCollisionObject* o, Collider* const*& first, std::size_t& n) {
        if (o->getUserIndex() == kKindBody) {
            const auto& parts = static_cast<const BodyRecord*>(o)->parts;
            first = parts.data();
            n = parts.size();
        } else {
            first = &static_cast<const ColliderRecord*>(o)->owner;
            n = 1;
        }
    };
    Collider* const* pa;
    Collider* const* pb;
    std::size_t na, nb;
    partsOf(a, pa, na);
    partsOf(b, pb, nb);
    for (std::size_t i = 0; i < na; ++i)
        for (std::size_t j = 0; j < nb; ++j)
            if (!pairIgnored(*pa[i], *pb[j])) return true;
    return na == 0 || nb == 0;
}

bool PhysicsImpl::Filter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    return impl->mayCollide(static_cast<btCollisionObject*>(p0->m_clientObject),
                            static_cast<btCollisionObject*>(p1->m_clientObject));
}

void PhysicsImpl::dropFilteredPairs() {
    struct Dropper : btOverlapCallback {
        PhysicsImpl* impl;
        bool processOverlap(btBroadphasePair& pair) override {
            return !impl->filter.needBroadphaseCollision(pair.m_pProxy0, pair.m_pProxy1);
        }
    } dropper;
    dropper.impl = this;
    flushBounds();
    broadphase.getOverlappingPairCache()->processAllOverlappingPairs(&dropper, &dispatcher);
}

void PhysicsImpl::readd(Collider& c) {
    if (c.physics_) markRole(c);
    if (c.body_) markBody(*c.body_);
}

void PhysicsImpl::readdAll() {
    for (Collider* c : colliders) readd(*c);
}

// --- the step ----------------------------------------------------------------------------------

void PhysicsImpl::applyForces(Rigidbody& b) {
    btRigidBody* rec = b.body_;
    if (!rec || !rec->getBroadphaseHandle() || b.isKinematic_) {
        b.force_ = b.acceleration_ = b.impulse_ = b.velocityChange_ = Vec3(0);
        b.torque_ = b.angularAcceleration_ = b.angularImpulse_ = b.angularVelocityChange_ = Vec3(0);
        return;
    }
    float mass = rec->getInvMass() > 0 ? 1.f / rec->getInvMass() : 0.f;
    if (b.force_ != Vec3(0) || b.acceleration_ != Vec3(0)) rec->applyCentralForce(toBt(b.force_ + b.acceleration_ * mass));
    if (b.impulse_ != Vec3(0)) rec->applyCentralImpulse(toBt(b.impulse_));
    if (b.velocityChange_ != Vec3(0)) rec->setLinearVelocity(rec->getLinearVelocity() + toBt(b.velocityChange_));
    if (b.torque_ != Vec3(0)) rec->applyTorque(toBt(b.torque_));
    if (b.angularAcceleration_ != Vec3(0)) {
        btMatrix3x3 inertia = rec->getInvInertiaTensorWorld();
        if (std::fabs(inertia.determinant()) > 1e-12f) rec->applyTorque(inertia.inverse() * toBt(b.angularAcceleration_));
    }
    if (b.angularImpulse_ != Vec3(0)) rec->applyTorqueImpulse(toBt(b.angularImpulse_));
    if (b.angularVelocityChange_ != Vec3(0)) rec->setAngularVelocity(rec->getAngularVelocity() + toBt(b.angularVelocityChange_));
    b.force_ = b.acceleration_ = b.impulse_ = b.velocityChange_ = Vec3(0);
    b.torque_ = b.angularAcceleration_ = b.angularImpulse_ = b.angularVelocityChange_ = Vec3(0);
}

void PhysicsImpl::step(float dt) {
    sync();
    for (Rigidbody* b : bodies) applyForces(*b);
    for (Collider* c : riders) {
        c->object_->setWorldTransform(colliderPose(*c));
        c->object_->setInterpolationWorldTransform(c->object_->getWorldTransform());
    }
    flushBounds();
    dyn.stepSimulation(dt, 0, dt);
    grid.syncMovers();
    writeBack();
    dispatchEvents();
}

void PhysicsImpl::writeBack() {
    writingBack = true;
    for (Rigidbody* b : bodies) {
        btRigidBody* rec = b->body_;
        if (b->isKinematic_ || !rec->getBroadphaseHandle()) continue;
        const btTransform& t = rec->getWorldTransform();
        b->transform().setPositionAndRotation(fromBt(t.getOrigin()), fromBt(t.getRotation()));
    }
    writingBack = false;
}

// --- casts -------------------------------------------------------------------------------------

// What btCollisionWorld's rayTest, convexSweepTest and contactTest do with each object their
// broadphase walk yields, for the objects the grid yields.
namespace {
// Bullet's sweep reports a hit once the shapes come within a millimetre; objects further than
// this from the moving shape's path, by their bounds, can never be hit.
constexpr float kSweepReach = 0.004f;
// Shapes whose bounds stay this far apart cannot overlap, whatever rounding the shape test does.
constexpr float kPenetrationReach = 0.001f;
// Twice the millimetre within which Bullet's sweep reports a hit.
constexpr double kSweepClear = 0.002;

// Bullet's sweep sees a box as its core (the half extents less the margin) rounded by the margin,
// and an upright capsule as its segment rounded by its radius. Coming down onto the flat top of an
// unrotated box from over it (the controller's gravity and landing sweeps onto the ground), its
// conservative advancement finds the face plane in its first step and stops there: the exact
// meeting of the capsule's bottom with the top face is its answer, to its own rounding, without the
// distance tests. Near the rounded edges, starting within Bullet's millimetre of the face or inside
// it, and landing within rounding of the sweep's end, Bullet's own test decides. Returns whether
// this answered.
constexpr float kFaceInset = 0.01f;  // how far inside the flat part of the face
constexpr float kStartGap = 0.002f;  // Bullet reports a hit at once within 0.001
constexpr float kEndSlack = 1e-4f;   // of the fraction, around the sweep's end
bool sweepOntoBoxTop(const btConvexShape* shape, const btTransform& from, const btTransform& to, const btCollisionObject& o,
                     btCollisionWorld::ConvexResultCallback& cb) {
    if (shape->getShapeType() != CAPSULE_SHAPE_PROXYTYPE || o.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE)
        return false;
    const auto* capsule = static_cast<const btCapsuleShape*>(shape);
    const btTransform& at = o.getWorldTransform();
    const btMatrix3x3& identity = btMatrix3x3::getIdentity();
    if (capsule->getUpAxis() != 1 || !(at.getBasis() == identity) || !(from.getBasis() == identity) ||
        !(to.getBasis() == identity))
        return false;
    const btVector3 d = to.getOrigin() - from.getOrigin();
    if (!(d.y() < 0)) return false;
    const auto* box = static_cast<const btBoxShape*>(o.getCollisionShape());
    const btVector3& core = box->getHalfExtentsWithoutMargin();
    const btVector3 a = from.getOrigin() - at.getOrigin();
    const float gap = a.y() - (capsule->getHalfHeight() + capsule->getRadius()) - (core.y() + box->getMargin());
    if (!(gap > kStartGap)) return false;
    const float t = gap / -d.y();
    if (t > 1 + kEndSlack) return true;  // it ends above the face: no hit
    if (t > 1 - kEndSlack) return false;
    const float x0 = a.x(), z0 = a.z(), x1 = a.x() + d.x() * t, z1 = a.z() + d.z() * t;
    const float fx = core.x() - kFaceInset, fz = core.z() - kFaceInset;
    if (!(std::fabs(x0) <= fx && std::fabs(z0) <= fz && std::fabs(x1) <= fx && std::fabs(z1) <= fz)) return false;
    if (t < cb.m_closestHitFraction) {
        const btVector3 point(from.getOrigin().x() + d.x() * t, at.getOrigin().y() + core.y() + box->getMargin(),
                              from.getOrigin().z() + d.z() * t);
        btCollisionWorld::LocalConvexResult hit(&o, nullptr, btVector3(0, 1, 0), point, t);
        cb.addSingleResult(hit, true);
    }
    return true;
}

using Vec3d = glm::dvec3;
Vec3d toD(const btVector3& v) { return Vec3d(v.x(), v.y(), v.z()); }

// Whether a box (turned any way) lies more than `gap` from every point an upright capsule's core
// passes from `a` to `b`, the capsule's radius included: some axis of the box separates the box
// from the bounds, in the box's frame, of the four ends of the core at the start and the end.
// Bullet's distance tests never report less than the true distance, and its sweep stops only
// within a millimetre of a shape, its contact test yields a negative distance only for shapes that
// overlap: for a box this far from the capsule's whole path both report nothing that counts, so
// their work is skipped. The world's pick-ups are turned boxes that creatures walk among, whose
// bounds the grid's boxes overstate by up to two fifths.
bool capsuleClearOfBox(const btCapsuleShape& capsule, const btVector3& a, const btVector3& b, const btCollisionObject& o,
                       double gap) {
    if (o.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
    const btVector3 h = static_cast<const btBoxShape*>(o.getCollisionShape())->getHalfExtentsWithMargin();
    const btTransform& at = o.getWorldTransform();
    const btMatrix3x3& basis = at.getBasis();
    const Vec3d origin = toD(at.getOrigin());
    Vec3d axis(0);
    axis[capsule.getUpAxis()] = capsule.getHalfHeight();
    const Vec3d ends[4] = {toD(a) - axis, toD(a) + axis, toD(b) - axis, toD(b) + axis};
    const double r = double(capsule.getRadius()) + gap;
    for (int k = 0; k < 3; ++k) {
        const Vec3d column = toD(basis.getColumn(k));
        double lo = INFINITY, hi = -INFINITY;
        for (const Vec3d& e : ends) {
            const double along = glm::dot(e - origin, column);
            lo = std::min(lo, along);
            hi = std::max(hi, along);
        }
        if (lo - r > double(h[k]) || hi + r < -double(h[k])) return true;
    }
    return false;
}

// An upright capsule standing over the flat top of an unrotated box, its whole footprint on the
// face and its lower sphere's centre above it (a controller on the ground or a plateau): the
// box's nearest point to it is straight below, so how far apart they are is the difference of
// heights, and up is the shortest way out. That is Bullet's contact test's answer without its
// distance iterations. Anything else (near the edges, deeper, turned) Bullet's test decides.
// Returns whether this answered.
bool restOnBoxTop(const btCollisionObject& self, const btCollisionObject& o, btCollisionWorld::ContactResultCallback& cb) {
    const btCollisionShape* shape = self.getCollisionShape();
    if (shape->getShapeType() != CAPSULE_SHAPE_PROXYTYPE || o.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE)
        return false;
    const auto* capsule = static_cast<const btCapsuleShape*>(shape);
    const btMatrix3x3& identity = btMatrix3x3::getIdentity();
    if (capsule->getUpAxis() != 1 || !(self.getWorldTransform().getBasis() == identity) ||
        !(o.getWorldTransform().getBasis() == identity))
        return false;
    const btVector3 h = static_cast<const btBoxShape*>(o.getCollisionShape())->getHalfExtentsWithMargin();
    const btVector3 c = self.getWorldTransform().getOrigin() - o.getWorldTransform().getOrigin();
    const float r = capsule->getRadius(), lowCentre = c.y() - capsule->getHalfHeight();
    if (!(std::fabs(c.x()) <= h.x() - r - kFaceInset && std::fabs(c.z()) <= h.z() - r - kFaceInset &&
          lowCentre > h.y() + kFaceInset))
        return false;
    const float distance = lowCentre - r - h.y();
    if (distance > cb.m_closestDistanceThreshold) return true;
    const btVector3 onBox(c.x(), h.y(), c.z()), onCapsule(c.x(), lowCentre - r, c.z());
    const btVector3 up(0, 1, 0);
    btManifoldPoint pt(btVector3(0, -capsule->getHalfHeight() - r, 0), onBox, up, distance);
    pt.m_positionWorldOnA = o.getWorldTransform().getOrigin() + onCapsule;
    pt.m_positionWorldOnB = o.getWorldTransform().getOrigin() + onBox;
    btCollisionObjectWrapper a(nullptr, shape, &self, self.getWorldTransform(), -1, -1);
    btCollisionObjectWrapper b(nullptr, o.getCollisionShape(), &o, o.getWorldTransform(), -1, -1);
    cb.addSingleResult(pt, &a, -1, -1, &b, -1, -1);
    return true;
}

// The exact first meeting of a ray with a box, a sphere or a capsule, in closed form. Bullet's
// convex ray test stops once within its tolerance of the surface, which grows with the shape:
// on a 400-unit ground box it reads the ground up to a fifth of a unit high, and a ray starting a
// few centimetres over a face misses it. A ray that starts inside a shape or on its surface does
// not hit it, as with Bullet. Returns false for a shape answered by Bullet's test instead; else
// whether it hits, at the fraction `t` of the way from `a` to `a + d`, with the outward normal.
struct ExactRay {
    double t = 0;
    btVector3 normal{0, 0, 0};
};
btVector3 toBtF(const Vec3d& v) { return btVector3(float(v.x), float(v.y), float(v.z)); }

// Smallest root above zero of |m + t d|^2 = r^2, for a start outside the sphere (|m| > r).
bool raySphere(const Vec3d& m, const Vec3d& d, double r, double& t) {
    const double b = glm::dot(m, d), dd = glm::dot(d, d), c = glm::dot(m, m) - r * r;
    if (!(c > 0) || b >= 0 || !(dd > 0)) return false;
    const double disc = b * b - dd * c;
    if (disc < 0) return false;
    t = c / (-b + std::sqrt(disc));  // the nearer root, without the cancellation of -b - sqrt
    return true;
}

bool exactRayAgainst(const btCollisionShape& shape, const btTransform& at, const btVector3& from, const btVector3& to, bool& hit,
                     ExactRay& out) {
    hit = false;
    const btMatrix3x3& basis = at.getBasis();
    const Vec3d a = toD(from), d = toD(to - from), o = toD(at.getOrigin());
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            // The slab test in the box's frame; Bullet keeps the margin inside the half extents.
            const btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
            const glm::dmat3 toWorld(toD(basis.getColumn(0)), toD(basis.getColumn(1)), toD(basis.getColumn(2)));
            const Vec3d la = glm::transpose(toWorld) * (a - o), ld = glm::transpose(toWorld) * d;
            double enter = -INFINITY, exit = INFINITY;
            int axis = -1;
            for (int i = 0; i < 3; ++i) {
                const double hi = h[i];
                if (ld[i] == 0) {
                    if (la[i] < -hi || la[i] > hi) return true;
                    continue;
                }
                double t0 = (-hi - la[i]) / ld[i], t1 = (hi - la[i]) / ld[i];
                if (t0 > t1) std::swap(t0, t1);
                if (t0 > enter) {
                    enter = t0;
                    axis = i;
                }
                exit = std::min(exit, t1);
            }
            if (axis < 0 || !(enter > 0) || enter > exit) return true;
            out.t = enter;
            out.normal = basis.getColumn(axis) * (ld[axis] > 0 ? -1.f : 1.f);
            hit = true;
            return true;
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            const Vec3d m = a - o;
            if (!raySphere(m, d, static_cast<const btSphereShape&>(shape).getRadius(), out.t)) return true;
            out.normal = toBtF(glm::normalize(m + d * out.t));
            hit = true;
            return true;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            // The union of the side of the cylinder between the two centres and the two end
            // spheres: from outside, the ray enters it where it first enters one of them.
            const auto& cap = static_cast<const btCapsuleShape&>(shape);
            const double r = cap.getRadius();
            const Vec3d axis = toD(basis.getColumn(cap.getUpAxis()));
            const Vec3d p0 = o - axis * double(cap.getHalfHeight()), p1 = o + axis * double(cap.getHalfHeight());
            const double len = 2.0 * cap.getHalfHeight();
            const Vec3d m = a - p0;
            const double along = std::clamp(glm::dot(m, axis), 0.0, len);
            if (!(glm::length(m - axis * along) > r)) return true;  // starts inside or on it
            double best = INFINITY;
            Vec3d centre(0);
            const Vec3d mPerp = m - axis * glm::dot(m, axis), dPerp = d - axis * glm::dot(d, axis);
            double t;
            if (raySphere(mPerp, dPerp, r, t)) {
                const double y = glm::dot(m + d * t, axis);
                if (y >= 0 && y <= len) {
                    best = t;
                    centre = p0 + axis * y;
                }
            }
            for (const Vec3d& p : {p0, p1})
                if (raySphere(a - p, d, r, t) && t < best) {
                    best = t;
                    centre = p;
                }
            if (!(best < INFINITY)) return true;
            out.t = best;
            out.normal = toBtF(glm::normalize(a + d * best - centre));
            hit = true;
            return true;
        }
        default:
            return false;
    }
}

// Answers the ray against the object exactly when every shape of it can be; returns whether it did.
bool exactRay(const btVector3& from, const btVector3& to, btCollisionObject& o, btCollisionWorld::RayResultCallback& cb) {
    const btCollisionShape& shape = *o.getCollisionShape();
    bool hit = false;
    ExactRay best;
    int part = -1;
    if (shape.getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
        const auto& compound = static_cast<const btCompoundShape&>(shape);
        best.t = INFINITY;
        for (int i = 0; i < compound.getNumChildShapes(); ++i) {
            ExactRay r;
            bool h = false;
            if (!exactRayAgainst(*compound.getChildShape(i), o.getWorldTransform() * compound.getChildTransform(i), from, to, h,
                                 r))
                return false;
            if (h && r.t < best.t) {
                best = r;
                part = i;
                hit = true;
            }
        }
    } else if (!exactRayAgainst(shape, o.getWorldTransform(), from, to, hit, best)) {
        return false;
    }
    if (hit && best.t <= 1 && best.t < cb.m_closestHitFraction) {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        info.m_triangleIndex = part;
        btCollisionWorld::LocalRayResult r(&o, part >= 0 ? &info : nullptr, best.normal, static_cast<float>(best.t));
        cb.addSingleResult(r, true);
    }
    return true;
}
}  // namespace

void PhysicsImpl::rayTest(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb) {
    if (!gridQueries) {
        flushBounds();  // the tree must hold every collider where it is
        dyn.rayTest(from, to, cb);
        return;
    }
    const btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
    grid.ray(
        from, to, [&] { return cb.m_closestHitFraction; },
        [&](btCollisionObject& o) {
            if (cb.m_closestHitFraction == 0) return false;
            if (!cb.needsCollision(o.getBroadphaseHandle())) return true;
            if (analyticRays && exactRay(from, to, o, cb))
                ++analyticRaysAnswered;
            else
                btCollisionWorld::rayTestSingle(a, b, &o, o.getCollisionShape(), o.getWorldTransform(), cb);
            return true;
        });
}

void PhysicsImpl::convexSweepTest(const btConvexShape* shape, const btTransform& from, const btTransform& to,
                                  btCollisionWorld::ConvexResultCallback& cb) {
    if (!gridQueries) {
        flushBounds();  // the tree must hold every collider where it is
        dyn.convexSweepTest(shape, from, to, cb);
        return;
    }
    // The cast shape's bounds through its turn, as Bullet grows the tree's boxes by. An upright
    // shape that does not turn (a controller's capsule) has no turn to grow them by.
    const btMatrix3x3& identity = btMatrix3x3::getIdentity();
    const bool upright = from.getBasis() == identity && to.getBasis() == identity;
    btVector3 lo, hi;
    if (upright) {
        shape->getAabb(btTransform::getIdentity(), lo, hi);
    } else {
        btVector3 linear, angular;
        btTransformUtil::calculateVelocity(from, to, 1.0f, linear, angular);
        btTransform turn;
        turn.setIdentity();
        turn.setRotation(from.getRotation());
        shape->calculateTemporalAabb(turn, btVector3(0, 0, 0), angular, 1.0f, lo, hi);
    }
    const btCapsuleShape* capsule =
        upright && shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE ? static_cast<const btCapsuleShape*>(shape) : nullptr;
    grid.sweep(
        from.getOrigin(), to.getOrigin(), lo, hi, kSweepReach, [&] { return cb.m_closestHitFraction; },
        [&](btCollisionObject& o) {
            if (cb.m_closestHitFraction == 0) return false;
            if (!cb.needsCollision(o.getBroadphaseHandle())) return true;
            if (clearOfBoxes && capsule && capsuleClearOfBox(*capsule, from.getOrigin(), to.getOrigin(), o, kSweepClear))
                ++sweepsClearOfBox;
            else if (analyticSweeps && sweepOntoBoxTop(shape, from, to, o, cb))
                ++analyticSweepsAnswered;
            else
                btCollisionWorld::objectQuerySingle(shape, from, to, &o, o.getCollisionShape(), o.getWorldTransform(), cb, 0);
            return true;
        });
}

void PhysicsImpl::penetrationTest(btCollisionObject* self, btCollisionWorld::ContactResultCallback& cb) {
    if (!gridQueries) {
        flushBounds();  // the tree must hold every collider where it is
        dyn.contactTest(self, cb);
        return;
    }
    btVector3 lo, hi;
    self->getCollisionShape()->getAabb(self->getWorldTransform(), lo, hi);
    // An upright capsule (a controller's) is not tested against boxes clear of it.
    const btCollisionShape* shape = self->getCollisionShape();
    const btCapsuleShape* capsule =
        shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE && self->getWorldTransform().getBasis() == btMatrix3x3::getIdentity()
            ? static_cast<const btCapsuleShape*>(shape)
            : nullptr;
    const btVector3& at = self->getWorldTransform().getOrigin();
    grid.box(lo, hi, kPenetrationReach, [&](btCollisionObject& o) {
        if (&o == self || !cb.needsCollision(o.getBroadphaseHandle())) return true;
        if (clearOfBoxes && capsule && capsuleClearOfBox(*capsule, at, at, o, kPenetrationReach))
            ++contactsClearOfBox;
        else if (analyticContacts && restOnBoxTop(*self, o, cb))
            ++analyticContactsAnswered;
        else
            dyn.contactPairTest(self, &o, cb);
        return true;
    });
}

// --- events ------------------------------------------------------------------------------------

void PhysicsImpl::collectTouches(std::vector<Touch>& out) const {
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = const_cast<btCollisionDispatcher&>(dispatcher).getInternalManifoldPointer()[i];
        int points = m->getNumContacts();
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            Collider* a = colliderOf(m->getBody0(), pt.m_index0);
            Collider* b = colliderOf(m->getBody1(), pt.m_index1);
            if (!a || !b || a == b) continue;
            bool trigger = a->isTrigger_ || b->isTrigger_;
            // Triggers overlap only when the shapes really meet; solid pairs count from Bullet's first point.
            if (trigger && pt.getDistance() > 0) continue;
            if (!trigger && !isDynamicPart(*a) && !isDynamicPart(*b)) continue;
            Touch t;
            t.a = a;
            t.b = b;
            t.trigger = trigger;
            t.point = fromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
            t.normal = fromBt(pt.m_normalWorldOnB);
            if (a->serial() > b->serial()) {
                std::swap(t.a, t.b);
                t.normal = -t.normal;
            }
            out.push_back(t);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Touch& x, const Touch& y) { return x.key() < y.key(); });
    out.erase(std::unique(out.begin(), out.end(), [](const Touch& x, const Touch& y) { return x.key() == y.key(); }), out.end());
}

void PhysicsImpl::dispatchEvents() {
    std::vector<Touch> now;
    collectTouches(now);
    std::vector<PendingEvent> events;
    events.swap(pending);
    auto ev = [&](EventKind k, const Touch& t) {
        events.push_back(PendingEvent{k, Ref<Collider>(t.a), Ref<Collider>(t.b), t.point, t.normal});
    };
    auto exitOf = [](const Touch& t) { return t.trigger ? EventKind::TriggerExit : EventKind::ContactExit; };
    auto enterOf = [](const Touch& t) { return t.trigger ? EventKind::TriggerEnter : EventKind::ContactEnter; };
    std::size_t i = 0, j = 0;
    while (i < touching.size() || j < now.size()) {
        if (j == now.size() || (i < touching.size() && touching[i].key() < now[j].key())) {
            ev(exitOf(touching[i]), touching[i]);
            ++i;
        } else if (i == touching.size() || now[j].key() < touching[i].key()) {
            ev(enterOf(now[j]), now[j]);
            ++j;
        } else {
            if (touching[i].trigger != now[j].trigger) {
                ev(exitOf(touching[i]), touching[i]);
                ev(enterOf(now[j]), now[j]);
            } else if (!now[j].trigger) {
                ev(EventKind::ContactStay, now[j]);
            }
            ++i;
            ++j;
        }
    }
    touching.swap(now);
    std::stable_sort(events.begin(), events.end(), [](const PendingEvent& x, const PendingEvent& y) { return x.kind < y.kind; });
    for (const PendingEvent& e : events) deliver(e);
}

Vec3 PhysicsImpl::velocityOf(const Collider& c) {
    if (Rigidbody* rb = c.body_ ? c.body_ : c.rider_) return rb->velocity();
    if (auto* cc = dynamic_cast<const CharacterController*>(&c)) return cc->velocity();
    return Vec3(0);
}

void PhysicsImpl::deliver(const PendingEvent& e) {
    auto toSide = [&](const Ref<Collider>& self, const Ref<Collider>& other, Vec3 normal) {
        Collider* me = self.get();
        if (!me || !other.get()) return;
        SceneObject* objects[2] = {&me->object(), nullptr};
        Rigidbody* rb = me->body_ ? me->body_ : me->rider_;
        if (rb && &rb->object() != objects[0]) objects[1] = &rb->object();
        for (SceneObject* o : objects) {
            if (!o || o->destroyed()) continue;
            std::size_t n = o->components().size();
            for (std::size_t k = 0; k < n && k < o->components().size(); ++k) {
                Component& comp = *o->components()[k];
                Collider* them = other.get();
                if (!them || !self.get()) return;
                if (!comp.isActiveAndEnabled()) continue;
                Collision col;
                col.collider = them;
                col.object = &them->object();
                col.point = e.point;
                col.normal = normal;
                col.relativeVelocity = velocityOf(*me) - velocityOf(*them);
                switch (e.kind) {
                    case EventKind::TriggerEnter:
                        world.guard(comp, "onTriggerEnter", [&] { comp.onTriggerEnter(*them); });
                        break;
                    case EventKind::TriggerExit:
                        world.guard(comp, "onTriggerExit", [&] { comp.onTriggerExit(*them); });
                        break;
                    case EventKind::ContactEnter:
                        world.guard(comp, "onContactEnter", [&] { comp.onContactEnter(col); });
                        break;
                    case EventKind::ContactStay:
                        world.guard(comp, "onContactStay", [&] { comp.onContactStay(col); });
                        break;
                    case EventKind::ContactExit:
                        world.guard(comp, "onContactExit", [&] { comp.onContactExit(col); });
                        break;
                }
            }
        }
    };
    toSide(e.a, e.b, e.normal);
    toSide(e.b, e.a, -e.normal);
}

}  // namespace glom
