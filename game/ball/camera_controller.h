#pragma once
// The following camera: behind the ball along its heading, as high above it as it is far behind,
// backing away as the ball grows.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace glom {

class StickyBall;

class CameraController : public Component {
public:
    CameraController() { setHooks(kHookUpdate); }

    // --- settings -------------------------------------------------------------------------------
    Ref<StickyBall> ball;

    // --- state --------------------------------------------------------------------------------
    Vec3 lookAtOffset{0, 1.5f, 0};  // point above the ball that the camera looks at
    float distanceFromBall = 5;     // behind the ball, and as much above it

    // Backs the camera away by `distance` (closer when negative), without limits.
    void AddDistanceFromBall(float distance) { distanceFromBall += distance; }

    void onStart() override;
    void onUpdate() override;
};

}  // namespace glom
