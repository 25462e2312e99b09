#pragma once
// A body moved by the physics world. Its shape is made of the solid colliders on its object and
// on children that have no body of their own; trigger colliders ride along as separate volumes.
#include "engine/core/component.h"
#include "engine/core/schema.h"

class btRigidBody;

namespace glom {

class Physics;
class Collider;

enum class ForceMode {
    Force,           // continuous, mass-dependent (N): applied over the next step
    Acceleration,    // continuous, mass-independent (m/s^2)
    Impulse,         // instant, mass-dependent (N*s)
    VelocityChange,  // instant, mass-independent (m/s)
};

class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void setMass(float m);
    // Linear drag in 1/s: each step the velocity loses drag * dt of itself.
    float drag() const { return drag_; }
    void setDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float d);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool g);
    // A kinematic body is moved by its transform and pushes dynamic bodies; forces do nothing.
    bool isKinematic() const { return isKinematic_; }
    void setKinematic(bool k);

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // radians per second
    void setAngularVelocity(Vec3 w);

    // Forces added between physics steps add up and are applied at the next step; frames
    // without a step carry them forward.
    void addForce(Vec3 f, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 t, ForceMode mode = ForceMode::Force);

    Vec3 position() const;  // the body's position in the world

    static void describe(TypeBuilder<Rigidbody>& t);

    // --- for the physics world ----------------------------------------------------------------
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onTransformChanged() override;

private:
    friend class Physics;
    friend struct PhysicsImpl;

    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;

    // What is kept while the body is out of the world, and what waits for the next step.
    Vec3 velocity_{0, 0, 0};
    Vec3 angularVelocity_{0, 0, 0};
    Vec3 force_{0, 0, 0};         // mass-dependent, continuous
    Vec3 acceleration_{0, 0, 0};  // mass-independent, continuous
    Vec3 impulse_{0, 0, 0};
    Vec3 velocityChange_{0, 0, 0};
    Vec3 torque_{0, 0, 0};
    Vec3 angularAcceleration_{0, 0, 0};
    Vec3 angularImpulse_{0, 0, 0};
    Vec3 angularVelocityChange_{0, 0, 0};

    Physics* physics_ = nullptr;  // set while registered
    btRigidBody* body_ = nullptr;
    bool listening_ = false;
};

}  // namespace glom
