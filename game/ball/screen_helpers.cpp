/*
 * Adjusts transforms every frame from another object's: one component aims at the camera's
 * position, the other cancels its parent's scale.
 */
#include "game/ball/screen_helpers.h"

#include "engine/core/object.h"
#include "engine/core/schema_json.h"

namespace glom {

void Billboard::onLateUpdate() { transform().lookAt(camera->position()); }

void FixedScale::onUpdate() {
    const Vec3 s = parent->transform().localScale();
    // Divided per axis: under a parent scaled (2, 4, 1), a FixeScale of 1 gives (0.5, 0.25, 1).
    transform().setLocalScale(Vec3(FixeScale / s.x, FixeScale / s.y, FixeScale / s.z));
}

static const TypeRegistration<Billboard> billboardReg("Billboard", [](auto& t) { t.field("camera", &Billboard::camera); });

static const TypeRegistration<FixedScale> fixedScaleReg("FixedScale", [](auto& t) {
    t.field("FixeScale", &FixedScale::FixeScale);
    t.field("parent", &FixedScale::parent);
});

}  // namespace glom
