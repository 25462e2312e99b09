#pragma once
// A capsule moved by code: Move collides and slides along static colliders and bodies. It never
// gets pushed; rigid bodies that run into it bounce off it and get a contact event.
#include "engine/physics/colliders.h"

namespace glom {

class CharacterController : public Collider {
public:
    enum Flags : unsigned { kNone = 0, kSides = 1, kAbove = 2, kBelow = 4 };

    CharacterController() { controller_ = true; }

    // Moves by `motion` (world units), sliding along what it hits. Returns which sides touched.
    unsigned Move(Vec3 motion);
    // The last Move touched something below within the slope limit.
    bool isGrounded() const { return grounded_; }
    // Off: Move goes straight through everything, and nothing collides with the capsule.
    bool detectCollisions() const { return detectCollisions_; }
    void setDetectCollisions(bool on);
    // The motion of the last Move divided by the frame time.
    Vec3 velocity() const { return velocity_; }

    float radius() const { return radius_; }
    void setRadius(float r);
    float height() const { return height_; }
    void setHeight(float h);
    float slopeLimit() const { return slopeLimit_; }  // degrees
    void setSlopeLimit(float degrees) { slopeLimit_ = degrees; }
    float stepOffset() const { return stepOffset_; }
    void setStepOffset(float s) { stepOffset_ = s; }

    std::unique_ptr<btCollisionShape> makeShape(Vec3 scale) const override;
    std::string badValue() const override;
    static void describe(TypeBuilder<CharacterController>& t);

private:
    float radius_ = 0.5f;
    float height_ = 2;
    float slopeLimit_ = 45;
    float stepOffset_ = 0.3f;
    bool detectCollisions_ = true;
    bool grounded_ = false;
    Vec3 velocity_{0, 0, 0};
};

}  // namespace glom
