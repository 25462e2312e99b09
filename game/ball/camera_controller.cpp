/*
 * Recomputes the camera's place from the ball's position and heading each frame, with no
 * smoothing, so a change of distance shows at the next update.
 */
#include "game/ball/camera_controller.h"

#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "game/ball/sticky_ball.h"

namespace glom {

void CameraController::onStart() { lookAtOffset = Vec3(0, 1.5f, 0); }

void CameraController::onUpdate() {
    const float d = distanceFromBall;
    const Vec2 facing = ball->facingDirectionVector;
    const Vec3 p = ball->transform().position();
    // The heading's y is world z: facing (0, 1) at distance 5 gives the offset (0, 5, -5).
    transform().setPosition(p + Vec3(-facing.x * d, d, -facing.y * d));
    transform().lookAt(p + lookAtOffset, Vec3(0, 1, 0));
}

static const TypeRegistration<CameraController> cameraControllerReg("CameraController", [](auto& t) {
    t.field("ball", &CameraController::ball);
    t.op("AddDistanceFromBall", &CameraController::AddDistanceFromBall);
});

}  // namespace glom
