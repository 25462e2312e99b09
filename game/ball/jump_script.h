#pragma once
// The ball's jump: a button press pushes the ball up while it touches anything, the button rests
// for a cool-down after every press, and an airborne ball is pulled down twice as hard.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/sched/routine.h"

namespace glom {

class Button;
class Rigidbody;

class JumpScript : public Component {
public:
    JumpScript() { setHooks(kHookFixedUpdate); }

    // --- settings -------------------------------------------------------------------------------
    Vec3 jump{0, 0, 0};  // set to (0, jumpHeight, 0) when the scene starts
    float jumpForce = 2;
    Ref<Button> jumpButton;
    float jumpHeight = 0;
    float jumpCooldown = 0;   // seconds the button stays disabled after a press
    bool isGrounded = false;  // touching any collider, walls and objects included

    // --- state --------------------------------------------------------------------------------
    Ref<Rigidbody> rb{"rb"};

    // Bound to the jump button.
    void Jump();

    void onStart() override;
    void onFixedUpdate() override;
    void onContactStay(const Collision& c) override;
    void onContactExit(const Collision& c) override;

private:
    Routine Cooldown();
};

}  // namespace glom
