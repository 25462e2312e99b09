#pragma once
// What a pick-up feels like: the ball's look swells for a moment and a small puff leaves it.
// Presentation only: the ball's transform, mass and speed are the rules' business and are not
// touched; the swell goes through the renderer's display scale.
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class MeshRenderer;
class ParticleSystem;

class PickupFeedback : public Component {
public:
    PickupFeedback() { setHooks(kHookUpdate); }

    Ref<MeshRenderer> look;    // the ball's renderer
    Ref<ParticleSystem> puff;  // a short burst at each pick-up
    float popScale = 0.12f;    // how much bigger the look gets at the height of the pop
    float popTime = 0.18f;     // seconds the pop lasts

    // Starts a pop and a puff, as a pick-up does; callable from the console.
    void Pop();

    // Absorbable tags (and the eggs): the contacts that grow the ball.
    static bool grows(std::string_view tag);

    void onTriggerEnter(Collider& other) override;
    void onUpdate() override;

private:
    float left_ = 0;
};

}  // namespace glom
