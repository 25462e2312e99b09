#pragma once
// Two small helpers for things shown on or beside the ball: a marker that always faces the camera,
// and a child that keeps its world size while its parent grows or shrinks.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Transform;
class SceneObject;

// Turns its object each frame, after all other per-frame work, so its forward axis points at the
// camera.
class Billboard : public Component {
public:
    Billboard() { setHooks(kHookLateUpdate); }

    Ref<Transform> camera;

    void onLateUpdate() override;
};

// Keeps a direct child of `parent` at a world size of `FixeScale`. A parent scale of zero on an
// axis makes that axis unbounded; levels never shrink a parent that far.
class FixedScale : public Component {
public:
    FixedScale() { setHooks(kHookUpdate); }

    float FixeScale = 1;
    Ref<SceneObject> parent;

    void onUpdate() override;
};

}  // namespace glom
