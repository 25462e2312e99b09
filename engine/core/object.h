#pragma once
// Scene objects: name, tag, layer, active flag, an ordered hierarchy, a transform and components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace glom {

class Component;
class SceneObject;
class World;
class ObjectHost;

// Position, rotation and scale relative to the parent. The world matrix is kept until this
// transform or an ancestor's changes (every change already walks the subtree to tell its
// listeners, which is where the cached matrices are dropped): thousands of resting objects then
// cost the renderer a load each per frame, not a walk up their parent chain.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    SceneObject& object() const { return owner_; }

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    void setLocalPosition(Vec3 p);
    void setLocalRotation(Quat q);
    void setLocalScale(Vec3 s);

    Vec3 position() const;
    Quat rotation() const;
    // Product of the local scales up the chain (exact for unrotated or uniformly scaled parents).
    Vec3 lossyScale() const;
    void setPosition(Vec3 p);
    void setRotation(Quat q);
    // Both at once; cheaper and exact for physics write-back.
    void setPositionAndRotation(Vec3 p, Quat q);

    Vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
    void setEulerAngles(Vec3 degrees) { setRotation(quatFromEuler(degrees)); }
    Vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
    void setLocalEulerAngles(Vec3 degrees) { setLocalRotation(quatFromEuler(degrees)); }

    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }

    // Turns so that forward points at `target`, with up as close to `worldUp` as possible.
    void lookAt(Vec3 target, Vec3 worldUp = Vec3(0, 1, 0));
    // Rotation about the object's own axes, in degrees (Z, then X, then Y, like Euler angles).
    void rotate(Vec3 degrees);
    // Rotation about world axes, in degrees.
    void rotateWorld(Vec3 degrees);
    void translate(Vec3 delta) { setPosition(position() + delta); }

    Mat4 localToWorld() const;
    Mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    Vec3 transformPoint(Vec3 local) const { return Vec3(localToWorld() * Vec4(local, 1)); }
    Vec3 inverseTransformPoint(Vec3 world) const { return Vec3(worldToLocal() * Vec4(world, 1)); }

    Transform* parent() const;

    // While the subtree of an object whose local rotation alone is changing hears of it (its
    // position and scale, and everything above and below it, stay), that object; otherwise null.
    // What rests in space can tell a turn about that object's origin from a move.
    static const SceneObject* turningNow() { return turning_; }

private:
    friend class SceneObject;
    friend class World;
    void changed();
    void turned();
    void notify(const SceneObject* turning);
    static thread_local const SceneObject* turning_;

    SceneObject& owner_;
    mutable Mat4 world_{1.0f};
    mutable bool worldValid_ = false;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
};

class SceneObject : public Trackable {
public:
    // `host` is `world` seen through the calls objects make on it.
    SceneObject(World& world, ObjectHost& host, std::string name);
    ~SceneObject() override;

    World& world() const { return world_; }

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t);
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int layer);

    // Own flag, and the effective one: active only if every ancestor is active too.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    // Goes up whenever a child is added or removed: a cache of the children compares one number.
    std::uint64_t childrenVersion() const { return childrenVersion_; }
    SceneObject* child(std::string_view name) const;
    // Re-parents under `parent` (nullptr: the scene root). With keepWorldPose the object stays
    // where it is in the world; otherwise its local values are kept.
    void setParent(SceneObject* parent, bool keepWorldPose = true);
    bool isDescendantOf(const SceneObject& other) const;
    // Path from the scene root, names joined with '/'.
    std::string path() const;

    // Components, in the order they were added.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <typename T>
    T* getComponent() const;
    template <typename T>
    std::vector<T*> getComponents() const;
    template <typename T>
    T* getComponentInChildren() const;
    Component* getComponent(std::string_view typeName) const;

    // Adds a component; it is created (onCreate) at once if the object is live and active.
    template <typename T, typename... Args>
    T& addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    Component& attach(std::unique_ptr<Component> c);

    bool destroyed() const { return destroyed_; }
    bool persistent() const { return persistent_; }
    // Kept from the template it was copied from (or from the scene file); the scene module uses
    // it for copies and the loader for diagnostics.
    bool isTemplate() const { return template_; }

    // Counted by components that want to hear when this transform or an ancestor's changes
    // (colliders of static objects that may be moved). Objects without listeners pay nothing.
    void addTransformListener() { ++transformListeners_; }
    void removeTransformListener() { --transformListeners_; }

private:
    friend class World;
    friend class Transform;
    friend class Component;

    void notifyTransformChanged();
    void refreshActiveInHierarchy(bool parentActive);
    void removeChild(SceneObject* c);

    World& world_;
    ObjectHost& host_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // set when the object goes live
    bool live_ = false;               // part of the running world (not a template still being built)
    bool destroyed_ = false;
    bool persistent_ = false;
    bool template_ = false;
    int transformListeners_ = 0;
    std::size_t ownedIndex_ = 0;
    Transform transform_;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::uint64_t childrenVersion_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
};

// A transform lives exactly as long as its object.
std::weak_ptr<char> lifeTokenOf(const Transform* t);

// The templates below compile against Component as declared above: T is a component type, and a
// file that names one has included its definition.
template <typename T>
T* SceneObject::getComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !t->destroyed()) return t;
    return nullptr;
}

template <typename T>
std::vector<T*> SceneObject::getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !t->destroyed()) out.push_back(t);
    return out;
}

template <typename T>
T* SceneObject::getComponentInChildren() const {
    if (auto* t = getComponent<T>()) return t;
    for (SceneObject* c : children_)
        if (auto* t = c->getComponentInChildren<T>()) return t;
    return nullptr;
}

}  // namespace glom
