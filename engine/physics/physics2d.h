#pragma once
// 2D trigger volumes (Box2D underneath) for objects moved by setting their transform. Shapes
// lie in the XY plane of the object's world position and Z rotation; they take no collision
// response. When two begin to overlap and either is a trigger, every enabled component of both
// objects gets onTriggerEnter2D after the physics step, pairs in creation order.
#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/schema.h"
#include "engine/scene/world.h"

class b2Body;

namespace glom {

// A 2D box's sides and a circle's diameter from data lie between these (metres): the 2D physics
// library asserts on a shape below its contact slop, and loses its broad phase on huge ones.
constexpr double kMinSize2D = 0.01;
constexpr double kMaxExtent2D = 1e5;

class Physics2D;

class Collider2D : public Component {
public:
    Collider2D();
    ~Collider2D() override;

    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool t) { isTrigger_ = t; }
    Vec2 offset() const { return offset_; }
    void setOffset(Vec2 o);

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onTransformChanged() override;

    std::uint64_t serial() const { return serial_; }

    template <typename C>
    static void describeBase(TypeBuilder<C>& t) {
        t.field("isTrigger", &Collider2D::isTrigger, &Collider2D::setTrigger);
        t.field("offset", &Collider2D::offset, &Collider2D::setOffset).within(-kMaxExtent2D, kMaxExtent2D);
    }

protected:
    void shapeChanged();

    bool isTrigger_ = true;
    Vec2 offset_{0, 0};

private:
    friend class Physics2D;
    friend struct Physics2DImpl;
    std::uint64_t serial_ = 0;
    Physics2D* physics_ = nullptr;
    b2Body* body_ = nullptr;
    bool dirty_ = false;
    bool shapeDirty_ = false;
};

class BoxCollider2D : public Collider2D {
public:
    Vec2 size() const { return size_; }
    void setSize(Vec2 s);
    static void describe(TypeBuilder<BoxCollider2D>& t);

private:
    friend struct Physics2DImpl;
    Vec2 size_{1, 1};
};

class CircleCollider2D : public Collider2D {
public:
    float radius() const { return radius_; }
    void setRadius(float r);
    static void describe(TypeBuilder<CircleCollider2D>& t);

private:
    friend struct Physics2DImpl;
    float radius_ = 0.5f;
};

struct Physics2DImpl;

class Physics2D : public Service {
public:
    explicit Physics2D(World& world);
    ~Physics2D() override;
    void fixedStep(float dt) override;
    Physics2DImpl& impl() { return *impl_; }

private:
    std::unique_ptr<Physics2DImpl> impl_;
};

Physics2D& physics2d(World& w);

}  // namespace glom
