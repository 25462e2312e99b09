// 2D trigger volumes on Box2D. Every 2D collider is a sensor on a body that follows its object,
// so Box2D only reports overlaps; the trigger flag decides which overlaps are delivered.
#include "engine/physics/physics2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "engine/core/schema_json.h"

namespace glom {

namespace {
// Pre-incremented by each collider's constructor, so serials start at 1 and follow creation order.
// That leaves 0 free for a collider that has gone by the time `step` sorts its pairs.
std::atomic<std::uint64_t> gSerial{0};
}

// Components only mark themselves dirty here; `step` then brings the bodies up to date, lets Box2D
// find overlaps, and delivers what `BeginContact` queued. Bodies are thus built and moved only at
// the start of a step.
struct Physics2DImpl : b2ContactListener {
    explicit Physics2DImpl(World& w) : world(w), box(b2Vec2(0, 0)) { box.SetContactListener(this); }

    World& world;
    b2World box;
    std::unordered_set<Collider2D*> colliders;
    // Raw pointers, each held at most once: `dirty_` mirrors membership, and `remove` must erase
    // the entry before the collider goes away.
    std::vector<Collider2D*> dirty;
    struct Begin {
        // Refs, because a handler run for an earlier pair may destroy a collider named in a later
        // one.
        Ref<Collider2D> a, b;
    };
    std::vector<Begin> begun;

    // Runs inside `box.Step`, while Box2D forbids creating or destroying bodies, so the pair is
    // only queued. The trigger flags count as they stand when the overlap begins.
    void BeginContact(b2Contact* contact) override {
        auto* a = reinterpret_cast<Collider2D*>(contact->GetFixtureA()->GetUserData().pointer);
        auto* b = reinterpret_cast<Collider2D*>(contact->GetFixtureB()->GetUserData().pointer);
        if (!a || !b || (!a->isTrigger() && !b->isTrigger())) return;
        if (a->serial() > b->serial()) std::swap(a, b);
        begun.push_back(Begin{Ref<Collider2D>(a), Ref<Collider2D>(b)});
    }

    void add(Collider2D& c) {
        colliders.insert(&c);
        markDirty(c, true);
    }
    void remove(Collider2D& c) {
        if (c.body_) box.DestroyBody(c.body_);  // Box2D ends its contacts without calling BeginContact
        c.body_ = nullptr;
        colliders.erase(&c);
        if (c.dirty_) std::erase(dirty, &c);
        c.dirty_ = c.shapeDirty_ = false;
    }
    // The shape flag accumulates: a resize followed by a move leaves one entry that still asks for
    // a rebuild, which places the body as well.
    void markDirty(Collider2D& c, bool shape) {
        c.shapeDirty_ |= shape;
        if (c.dirty_) return;
        c.dirty_ = true;
        dirty.push_back(&c);
    }

    // Replaces the body outright, which drops its contacts. A pair still overlapping afterwards
    // begins anew and is reported again.
    void build(Collider2D& c) {
        if (c.body_) box.DestroyBody(c.body_);
        c.body_ = nullptr;
        Vec3 s = glm::abs(c.object().transform().lossyScale());
        b2PolygonShape poly;
        b2CircleShape circle;
        b2Shape* shape = nullptr;
        Vec2 off = glm::clamp(c.offset() * Vec2(s.x, s.y), Vec2(float(-kMaxExtent2D)), Vec2(float(kMaxExtent2D)));
        if (auto* b = dynamic_cast<BoxCollider2D*>(&c)) {
            // Box2D takes half extents: a size of (2, 1) under a scale of (3, 1) gives (3, 0.5).
            Vec2 half = glm::abs(b->size_) * Vec2(s.x, s.y) * 0.5f;
            // Written as a negated test so NaN is refused too. The collider stays without a body,
            // and `step` tries again whenever it is next marked.
            if (!(half.x > 0) || !(half.y > 0)) return;
            // A scale can still make a shape Box2D refuses with an assertion.
            half = glm::clamp(half, Vec2(float(kMinSize2D / 2)), Vec2(float(kMaxExtent2D)));
            poly.SetAsBox(half.x, half.y, b2Vec2(off.x, off.y), 0);
            shape = &poly;
        } else if (auto* ci = dynamic_cast<CircleCollider2D*>(&c)) {
            // A circle cannot stretch, so the larger scale wins: radius 0.5 under (2, 3) becomes
            // 1.5.
            circle.m_radius = std::fabs(ci->radius_) * std::max(s.x, s.y);
            circle.m_p.Set(off.x, off.y);
            if (!(circle.m_radius > 0)) return;
            circle.m_radius = std::clamp(circle.m_radius, float(kMinSize2D / 2), float(kMaxExtent2D));
            shape = &circle;
        }
        if (!shape) return;
        b2BodyDef bd;
        // Dynamic, so Box2D tests every pair; no gravity and no sleeping, since code moves them.
        // Code sets the angle too, so no inertia: about a small shape far out on its offset it
        // comes out at or below zero in float, which Box2D's assertion aborts on.
        bd.type = b2_dynamicBody;
        bd.gravityScale = 0;
        bd.allowSleep = false;
        bd.fixedRotation = true;
        c.body_ = box.CreateBody(&bd);
        b2FixtureDef fd;
        fd.shape = shape;
        fd.isSensor = true;
        fd.density = 1;
        fd.userData.pointer = reinterpret_cast<uintptr_t>(&c);
        c.body_->CreateFixture(&fd);
        place(c);
    }

    // Needs an existing body. It jumps to the pose with no velocity, so overlaps are tested only
    // where objects stand at each step, not along the way between.
    void place(Collider2D& c) {
        const Transform& t = c.object().transform();
        Vec3 p = t.position();
        float angle = t.eulerAngles().z * kDegToRad;
        c.body_->SetTransform(b2Vec2(p.x, p.y), angle);
        c.body_->SetLinearVelocity(b2Vec2(0, 0));
        c.body_->SetAngularVelocity(0);
    }

    void step(float dt) {
        std::vector<Collider2D*> work;
        work.swap(dirty);
        for (Collider2D* c : work) {
            if (!c->dirty_) continue;
            c->dirty_ = false;
            if (c->shapeDirty_ || !c->body_) {
                c->shapeDirty_ = false;
                build(*c);
            } else {
                place(*c);
            }
        }
        // One iteration of each solver is enough, as sensors have no response to solve.
        box.Step(dt, 1, 1);
        std::vector<Begin> now;
        now.swap(begun);
        // Box2D reports pairs in its own order; sorting by serials makes delivery follow creation
        // order.
        std::stable_sort(now.begin(), now.end(), [](const Begin& x, const Begin& y) {
            auto kx = std::make_pair(x.a.get() ? x.a->serial() : 0, x.b.get() ? x.b->serial() : 0);
            auto ky = std::make_pair(y.a.get() ? y.a->serial() : 0, y.b.get() ? y.b->serial() : 0);
            return kx < ky;
        });
        for (Begin& e : now) {
            deliver(e.a, e.b);
            deliver(e.b, e.a);
        }
    }

    void deliver(const Ref<Collider2D>& self, const Ref<Collider2D>& other) {
        Collider2D* me = self.get();
        if (!me || !other.get()) return;
        SceneObject& o = me->object();
        // The count is fixed up front, so components added by a handler miss this event; the size
        // is checked again in case some were removed.
        std::size_t n = o.components().size();
        for (std::size_t k = 0; k < n && k < o.components().size(); ++k) {
            if (o.destroyed() || !other.get()) return;
            Component& comp = *o.components()[k];
            if (!comp.isActiveAndEnabled()) continue;
            Collider2D& them = *other.get();
            world.guard(comp, "onTriggerEnter2D", [&] { comp.onTriggerEnter2D(them); });
        }
    }
};

// --- service -----------------------------------------------------------------------------------

Physics2D::Physics2D(World& world) : impl_(std::make_unique<Physics2DImpl>(world)) {}
// Defaulted here, where `Physics2DImpl` is complete, as `unique_ptr` needs to delete it.
Physics2D::~Physics2D() = default;
void Physics2D::fixedStep(float dt) { impl_->step(dt); }

Physics2D& physics2d(World& w) {
    Physics2D* p = w.service<Physics2D>();
    return p ? *p : w.addService<Physics2D>(w);
}

void registerPhysics2D() {
    World::registerServiceFactory([](World& w) { w.addService<Physics2D>(w); });
}

// --- components --------------------------------------------------------------------------------

Collider2D::Collider2D() : serial_(++gSerial) { setHooks(kHookNone); }
Collider2D::~Collider2D() = default;

void Collider2D::onEnable() {
    physics_ = &physics2d(world());
    physics_->impl().add(*this);
    object().addTransformListener();
}

// `physics_` doubles as the registered mark, so `onDestroy` after a disable does nothing and the
// transform listener is removed once per enable.
void Collider2D::onDisable() {
    if (!physics_) return;
    physics_->impl().remove(*this);
    physics_ = nullptr;
    object().removeTransformListener();
}

void Collider2D::onDestroy() { onDisable(); }

// Not a shape change: the body and its contacts survive, so a lasting overlap is not reported
// again.
void Collider2D::onTransformChanged() {
    if (physics_) physics_->impl().markDirty(*this, false);
}

void Collider2D::setOffset(Vec2 o) {
    offset_ = o;
    shapeChanged();
}

// While disabled the new value is just stored; `onEnable` asks for a build that reads it.
void Collider2D::shapeChanged() {
    if (physics_) physics_->impl().markDirty(*this, true);
}

void BoxCollider2D::setSize(Vec2 s) {
    size_ = s;
    shapeChanged();
}
void CircleCollider2D::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}

void BoxCollider2D::describe(TypeBuilder<BoxCollider2D>& t) {
    describeBase(t);
    t.field("size", &BoxCollider2D::size, &BoxCollider2D::setSize).within(kMinSize2D, kMaxExtent2D);
}
void CircleCollider2D::describe(TypeBuilder<CircleCollider2D>& t) {
    describeBase(t);
    // The minimum is a diameter, hence halved: 0.005 for a radius.
    t.field("radius", &CircleCollider2D::radius, &CircleCollider2D::setRadius).within(kMinSize2D / 2, kMaxExtent2D);
}

static const TypeRegistration<BoxCollider2D> box2dReg("BoxCollider2D", [](auto& t) { BoxCollider2D::describe(t); });
static const TypeRegistration<CircleCollider2D> circle2dReg("CircleCollider2D", [](auto& t) { CircleCollider2D::describe(t); });

}  // namespace glom
