/*
 * Keeps a tree of scene objects and their transforms in step while either is changed. Transform
 * setters write local values, converting from world space through the parent where needed, and
 * then notify the subtree, which drops cached matrices and tells components. The host hears of
 * changed tags and active states, of roots joining or leaving, and of attached components.
 * Re-parenting ties it together: it reads the world pose, relinks, sets the local values,
 * notifies, then works out the active state again.
 */
#include "engine/core/object.h"
#include "engine/core/component.h"

#include <algorithm>

#include "engine/core/object_host.h"
#include "engine/core/schema.h"

namespace glom {

// Transform is not a Trackable, so this overload answers with its object's token, and a Ref to a
// transform goes empty when the object's life ends. `t` must not be null; Ref::reset tests for
// that first.
std::weak_ptr<char> lifeTokenOf(const Transform* t) { return t->object().lifeToken(); }

// --- Transform ---------------------------------------------------------------------------------

Transform* Transform::parent() const { return owner_.parent() ? &owner_.parent()->transform() : nullptr; }

thread_local const SceneObject* Transform::turning_ = nullptr;

// The subtree hears of a change as a turn of `turning` (or not, null); then what an outer change
// was telling is restored, since a listener may change another transform while it hears.
void Transform::notify(const SceneObject* turning) {
    const SceneObject* outer = turning_;
    turning_ = turning;
    owner_.notifyTransformChanged();
    turning_ = outer;
}
void Transform::changed() { notify(nullptr); }
void Transform::turned() { notify(&owner_); }

void Transform::setLocalPosition(Vec3 p) {
    localPosition_ = p;
    changed();
}
void Transform::setLocalRotation(Quat q) {
    localRotation_ = glm::normalize(q);
    turned();
}
void Transform::setLocalScale(Vec3 s) {
    localScale_ = s;
    changed();
}

Mat4 Transform::localToWorld() const {
    if (worldValid_) return world_;
    // Read right to left: scale, then rotate, then move. Unrotated, with scale 2 and position (5,
    // 0, 0), the local point (1, 0, 0) lands at (7, 0, 0).
    Mat4 m = glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_) * glm::scale(Mat4(1), localScale_);
    world_ = parent() ? parent()->localToWorld() * m : m;
    worldValid_ = true;
    return world_;
}

Vec3 Transform::position() const {
    if (Transform* p = parent()) return p->transformPoint(localPosition_);
    return localPosition_;
}

Quat Transform::rotation() const {
    if (Transform* p = parent()) return p->rotation() * localRotation_;
    return localRotation_;
}

Vec3 Transform::lossyScale() const {
    if (Transform* p = parent()) return p->lossyScale() * localScale_;
    return localScale_;
}

void Transform::setPosition(Vec3 p) {
    if (Transform* par = parent())
        localPosition_ = par->inverseTransformPoint(p);
    else
        localPosition_ = p;
    changed();
}

// World rotation is parent times local, so local is the parent's inverse times q: a parent at 90
// degrees about Y and a wanted 120 leave 30.
void Transform::setRotation(Quat q) {
    if (Transform* par = parent())
        localRotation_ = glm::normalize(glm::inverse(par->rotation()) * q);
    else
        localRotation_ = glm::normalize(q);
    turned();
}

// Both values are written before the one notification, so a listener sees them together. It goes
// through changed(), not turned(), because the origin may have moved too.
void Transform::setPositionAndRotation(Vec3 p, Quat q) {
    if (Transform* par = parent()) {
        localPosition_ = par->inverseTransformPoint(p);
        localRotation_ = glm::normalize(glm::inverse(par->rotation()) * q);
    } else {
        localPosition_ = p;
        localRotation_ = glm::normalize(q);
    }
    changed();
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
    Vec3 dir = target - position();
    // The length is squared: a target nearer than a millionth of a unit gives no usable direction,
    // and the rotation stays.
    if (glm::dot(dir, dir) < 1e-12f) return;
    setRotation(quatLookRotation(dir, worldUp));
}

void Transform::rotate(Vec3 degrees) { setLocalRotation(localRotation_ * quatFromEuler(degrees)); }

void Transform::rotateWorld(Vec3 degrees) { setRotation(quatFromEuler(degrees) * rotation()); }

// --- SceneObject -------------------------------------------------------------------------------

SceneObject::SceneObject(World& world, ObjectHost& host, std::string name)
    : world_(world), host_(host), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::setTag(std::string t) {
    if (t == tag_) return;
    std::string old = std::move(tag_);
    tag_ = std::move(t);
    if (live_) host_.tagChanged(*this, old);
}

void SceneObject::setLayer(int layer) { layer_ = std::clamp(layer, 0, 31); }

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    if (!live_) return;
    refreshActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

// A destroyed object counts as inactive whatever its own flag says. The host hears of a parent
// before its children, and the walk goes on even where nothing changed here.
void SceneObject::refreshActiveInHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_ && !destroyed_;
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        host_.activeChanged(*this);
    }
    for (SceneObject* c : children_) c->refreshActiveInHierarchy(activeInHierarchy_);
}

SceneObject* SceneObject::child(std::string_view name) const {
    for (SceneObject* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

bool SceneObject::isDescendantOf(const SceneObject& other) const {
    for (const SceneObject* p = parent_; p; p = p->parent_)
        if (p == &other) return true;
    return false;
}

std::string SceneObject::path() const {
    // Only a root gets the '@': a child Gun of a template Enemy that is not live reads
    // "@Enemy/Gun".
    if (!parent_) return template_ && !live_ ? "@" + name_ : name_;
    return parent_->path() + "/" + name_;
}

void SceneObject::removeChild(SceneObject* c) {
    ++childrenVersion_;
    children_.erase(std::remove(children_.begin(), children_.end(), c), children_.end());
}

void SceneObject::setParent(SceneObject* parent, bool keepWorldPose) {
    GLOM_EXPECTS(!parent || &parent->world_ == &world_, "an object cannot be parented into another world");
    // The last test keeps the hierarchy free of cycles; an object is not its own descendant, so
    // parent == this is tested apart.
    if (parent == parent_ || parent == this || (parent && parent->isDescendantOf(*this))) return;
    // These walk the parent chain, so they must be read before parent_ changes.
    Vec3 pos = transform_.position();
    Quat rot = transform_.rotation();
    Vec3 scale = transform_.lossyScale();
    if (parent_)
        parent_->removeChild(this);
    else if (live_)
        host_.unlinkRoot(*this);
    parent_ = parent;
    if (parent_)
        parent_->children_.push_back(this), ++parent_->childrenVersion_;
    else if (live_)
        host_.linkRoot(*this);
    if (keepWorldPose) {
        Vec3 parentScale = parent_ ? parent_->transform_.lossyScale() : Vec3(1);
        // Local scale is world scale over parent scale, per axis: 6 under a parent of 2 becomes 3,
        // and an axis where the parent is 0 keeps the world figure. The field is written directly
        // because setPositionAndRotation below notifies for all three values.
        transform_.localScale_ =
            Vec3(parentScale.x != 0 ? scale.x / parentScale.x : scale.x, parentScale.y != 0 ? scale.y / parentScale.y : scale.y,
                 parentScale.z != 0 ? scale.z / parentScale.z : scale.z);
        transform_.setPositionAndRotation(pos, rot);
    } else {
        transform_.changed();
    }
    if (live_) refreshActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void SceneObject::notifyTransformChanged() {
    // Dropped before the components hear, so a callback asking for localToWorld gets the new
    // matrix.
    transform_.worldValid_ = false;
    if (transformListeners_ > 0)
        for (auto& c : components_)
            if (!c->destroyed_) c->onTransformChanged();
    for (SceneObject* ch : children_) ch->notifyTransformChanged();
}

Component* SceneObject::getComponent(std::string_view typeName) const {
    for (auto& c : components_)
        if (!c->destroyed() && c->typeName() == typeName) return c.get();
    return nullptr;
}

Component& SceneObject::attach(std::unique_ptr<Component> c) {
    c->object_ = this;
    // A component from ComponentType::make has its type already; one built by addComponent is
    // looked up by its dynamic C++ type, and keeps a null type_ if that is not registered.
    if (!c->type_) {
        const Component& added = *c;
        if (const ComponentType* t = TypeRegistry::instance().find(std::type_index(typeid(added)))) {
            c->type_ = t;
            for (auto& f : t->fields)
                if (f.nameRef) f.nameRef(c.get());
        }
    }
    Component& ref = *c;
    components_.push_back(std::move(c));
    host_.componentAttached(ref);
    return ref;
}

}  // namespace glom
