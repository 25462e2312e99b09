#pragma once
// The 3D physics world of a World (Bullet underneath): gravity, the layer collision matrix,
// pairs that ignore each other, casts, and the events delivered after each step.
//
// Events, after every physics step, in this order: trigger exits, trigger enters, contact
// exits, contact enters, contact stays. Within each group pairs come in the order of their
// colliders' creation; each event goes to every enabled component of the first collider's
// object (and its body's object, when that differs), then to those of the second. Nothing is
// delivered to a destroyed object. See docs/physics.md.
#include <limits>
#include <memory>

#include "engine/physics/character_controller.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/world.h"

namespace glom {

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point{};
    Vec3 normal{};
    float distance = 0;
};

struct PhysicsImpl;

class Physics : public Service {
public:
    static constexpr int kLayers = 32;

    explicit Physics(World& world);
    ~Physics() override;

    Vec3 gravity() const;
    void setGravity(Vec3 g);

    // Casts hit solid enabled colliders only (never triggers) and can leave out one collider.
    bool raycast(Vec3 origin, Vec3 direction, RaycastHit* hit = nullptr,
                 float maxDistance = std::numeric_limits<float>::infinity(), const Collider* ignore = nullptr);
    // The first collider on the segment from `from` to `to`.
    bool linecast(Vec3 from, Vec3 to, RaycastHit* hit = nullptr, const Collider* ignore = nullptr);

    // The two colliders stop colliding and overlapping (a touching pair ends at the next step).
    void ignoreCollision(Collider& a, Collider& b, bool ignore = true);
    bool getIgnoreCollision(const Collider& a, const Collider& b) const;
    // Objects on these layers (0-31) stop colliding and overlapping.
    void ignoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool getIgnoreLayerCollision(int layerA, int layerB) const;

    // Service
    void fixedStep(float dt) override;
    void sceneUnloading() override;

    // --- for colliders, bodies and tests --------------------------------------------------------
    PhysicsImpl& impl() { return *impl_; }

private:
    std::unique_ptr<PhysicsImpl> impl_;
};

// The world's physics service.
Physics& physics(World& w);

}  // namespace glom
