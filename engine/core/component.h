#pragma once
// The base of every component: the engine's calls, an enabled flag, and the schema type that
// names its settings fields and operations.
#include <string>
#include <string_view>

#include "engine/core/contract.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace glom {

class SceneObject;
class Transform;
class World;
class ComponentType;
class Collider;
class Collider2D;
struct Routine;

// What a contact handler is told about the other side.
struct Collision {
    Collider* collider = nullptr;   // the other collider
    SceneObject* object = nullptr;  // the other object
    Vec3 point{0, 0, 0};            // a contact point in world space
    Vec3 normal{0, 0, 0};           // from the other object towards this one
    Vec3 relativeVelocity{0, 0, 0};
};

class Component : public Trackable {
public:
    // Which per-frame hooks a type uses. Components without any stay out of the per-frame lists,
    // so a level of thousands of static objects costs nothing per frame.
    enum Hooks : unsigned { kHookNone = 0, kHookUpdate = 1, kHookLateUpdate = 2, kHookFixedUpdate = 4, kHookAll = 7 };

    Component() = default;
    ~Component() override;

    SceneObject& object() const {
        GLOM_EXPECTS(object_, "the component is not on an object");
        return *object_;
    }
    Transform& transform() const;
    World& world() const;
    const std::string& name() const;  // the object's name
    const ComponentType* type() const { return type_; }
    // The registered type name, or "Component" for types without a schema.
    std::string_view typeName() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled, on a live object that is active in the hierarchy: such a component gets calls.
    bool isActiveAndEnabled() const;
    bool destroyed() const { return destroyed_; }

    template <typename T>
    T* getComponent() const;

    // --- the engine's calls; a disabled component gets none of them -----------------------
    virtual void onCreate() {}       // once, when it first becomes active in a live scene
    virtual void onStart() {}        // once, before its first onUpdate
    virtual void onUpdate() {}       // every frame
    virtual void onLateUpdate() {}   // every frame, after all onUpdate work and routines
    virtual void onFixedUpdate() {}  // every physics step, before the step
    virtual void onDestroy() {}      // when it or its object is destroyed (if it was created)
    virtual void onEnable() {}
    virtual void onDisable() {}
    // Physics events (after each physics step); `other` is the other side's collider.
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}
    virtual void onContactEnter(const Collision& /*c*/) {}
    virtual void onContactStay(const Collision& /*c*/) {}
    virtual void onContactExit(const Collision& /*c*/) {}
    // A 2D collider began to overlap this object's 2D trigger (or this trigger entered it).
    virtual void onTriggerEnter2D(Collider2D& /*other*/) {}
    // A transform of this object or an ancestor changed (see SceneObject::addTransformListener).
    virtual void onTransformChanged() {}

    // --- scheduling ---------------------------------------------------------------------------
    // Calls the operation `op` by name after `delay` s of game time, then every `period` s,
    // until this component's object is destroyed.
    void invokeRepeating(std::string_view op, float delay, float period);
    // Runs a routine owned by this component's object; its first step runs inside this call.
    void startRoutine(Routine routine);

protected:
    // Called from a constructor: the per-frame hooks this type overrides.
    void setHooks(unsigned hooks) { hooks_ = hooks; }

private:
    friend class SceneObject;
    friend class World;
    friend class ComponentType;
    friend void reportCallbackFailure(Component& c, const char* what, const char* message);

    SceneObject* object_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool inUpdateList_ = false;
    unsigned hooks_ = kHookAll;
};

}  // namespace glom

#include "engine/core/object.h"

template <typename T>
T* glom::Component::getComponent() const {
    return object_->getComponent<T>();
}
