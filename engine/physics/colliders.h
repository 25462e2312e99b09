#pragma once
// Colliders: the shapes of the physics world. A collider without a rigid body on its object or
// an ancestor is static; it may still be moved or re-parented, and its bounds are refreshed
// only then. Sizes follow the object's world scale.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/schema.h"

class btCollisionObject;
class btCollisionShape;
class btTransform;

namespace glom {

// Sizes, offsets and masses from data, at most (metres, kilograms). Far beyond a level's extent
// the physics library's broad phase and mass sums lose all precision.
constexpr double kMaxExtent = 1e6;

class Physics;
class Rigidbody;

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    // A trigger reports overlaps instead of bumping. Setting the value it already has is a
    // plain compare, so a level may set thousands of them every frame.
    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool t) {
        if (t != isTrigger_) triggerChanged(t);
    }
    // setTrigger on each, in order (null entries skipped), for thousands at once (a category of
    // pick-ups unlocking): the memory each flip reads is fetched a few colliders ahead of its turn.
    static void setTriggers(std::span<Collider* const> colliders, bool t);
    // Goes up whenever any collider is made, destroyed or changes its trigger flag, so a pass
    // that sets many flags can tell in one compare that nobody changed one since it last ran.
    static std::uint64_t triggerEpoch() { return triggerEpoch_; }
    // Offset of the shape from the object's origin, in the object's local space.
    Vec3 center() const { return center_; }
    void setCenter(Vec3 c);
    // The body this collider belongs to (on its object or the nearest ancestor), if any.
    Rigidbody* attachedRigidbody() const;

    // --- for the physics world ----------------------------------------------------------------
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onTransformChanged() override;

    // A stable number per collider, in creation order: the order events are delivered in.
    std::uint64_t serial() const { return serial_; }
    // The shape at the given world scale, or nullptr when the collider has no volume.
    virtual std::unique_ptr<btCollisionShape> makeShape(Vec3 scale) const = 0;
    // Where the shape's own origin sits relative to the object, in local units (before scale).
    virtual Vec3 shapeOffset() const { return center_; }
    // A negative size or radius, for the loader's message; empty when sound.
    virtual std::string badValue() const { return {}; }

    template <typename C>
    static void describeBase(TypeBuilder<C>& t) {
        t.field("isTrigger", &Collider::isTrigger, &Collider::setTrigger);
        t.field("center", &Collider::center, &Collider::setCenter).within(-kMaxExtent, kMaxExtent);
    }

protected:
    // A shape setting changed: rebuild the shape at the next step.
    void shapeChanged();

    bool isTrigger_ = false;
    // A character controller: read on every trigger flip, where a type test of thousands of
    // colliders at once (a category unlocking) costs more than the flip.
    bool controller_ = false;
    bool dirty_ = false;  // pose or shape to refresh before the next step
    Vec3 center_{0, 0, 0};

    // The physics world's bookkeeping.
    friend class Physics;
    friend struct PhysicsImpl;
    friend btTransform colliderPose(const Collider& c);
    static std::uint64_t triggerEpoch_;
    void triggerChanged(bool t);

    std::uint64_t serial_ = 0;
    Physics* physics_ = nullptr;  // set while in the world
    // Its own collision object when static, a trigger, or a controller; else part of a body.
    btCollisionObject* object_ = nullptr;
    std::unique_ptr<btCollisionShape> shape_;
    Rigidbody* body_ = nullptr;   // the body it is part of (solid colliders of a body)
    Rigidbody* rider_ = nullptr;  // the body a trigger collider follows
    Vec3 builtScale_{0, 0, 0};
    Vec3 partOrigin_{0, 0, 0};  // pose within its body's compound
    Quat partRotation_{1, 0, 0, 0};
    bool shapeStale_ = false;  // a size setting changed
    bool shapeDirty_ = false;
    // Slots in the physics world's to-do lists while dirty, so that removing thousands of
    // colliders before a step (a scene unload) costs a constant each, not a list search each.
    std::size_t roleSlot_ = 0;
    std::size_t poseSlot_ = 0;
    bool listening_ = false;
};

class BoxCollider : public Collider {
public:
    Vec3 size() const { return size_; }
    void setSize(Vec3 s);
    std::unique_ptr<btCollisionShape> makeShape(Vec3 scale) const override;
    std::string badValue() const override;
    static void describe(TypeBuilder<BoxCollider>& t);

private:
    Vec3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float r);
    std::unique_ptr<btCollisionShape> makeShape(Vec3 scale) const override;
    std::string badValue() const override;
    static void describe(TypeBuilder<SphereCollider>& t);

private:
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float r);
    // Tip to tip, along the axis.
    float height() const { return height_; }
    void setHeight(float h);
    // The axis: 0 = X, 1 = Y, 2 = Z.
    int direction() const { return direction_; }
    void setDirection(int d);
    std::unique_ptr<btCollisionShape> makeShape(Vec3 scale) const override;
    std::string badValue() const override;
    static void describe(TypeBuilder<CapsuleCollider>& t);

private:
    float radius_ = 0.5f;
    float height_ = 2;
    int direction_ = 1;
};

// Terrain: a grid of heights over a rectangle whose corner is the object's origin.
class HeightfieldCollider : public Collider {
public:
    // `heights01` holds resolution x resolution samples in 0..1, row by row along +Z, each row
    // along +X; they are scaled by size.y, and the grid spans size.x by size.z.
    void setHeights(int resolution, std::vector<float> heights01, Vec3 size);
    int resolution() const { return resolution_; }
    Vec3 size() const { return size_; }
    std::unique_ptr<btCollisionShape> makeShape(Vec3 scale) const override;
    Vec3 shapeOffset() const override;
    std::string badValue() const override;
    static void describe(TypeBuilder<HeightfieldCollider>& t);

private:
    int resolution_ = 0;
    std::vector<float> heights_;  // in world units (after size.y); the shape reads them in place
    Vec3 size_{0, 0, 0};
    float minHeight_ = 0, maxHeight_ = 0;
};

}  // namespace glom
