/*
 * Contact callbacks keep isGrounded up to date; the fixed update reads it to add extra gravity,
 * and Jump() reads it to decide whether a press pushes the body. The cool-down runs as a routine
 * beside them.
 */
#include "game/ball/jump_script.h"

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/physics/physics.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"

namespace glom {

void JumpScript::onStart() {
    rb = getComponent<Rigidbody>();
    // Replaces whatever value the registered jump field was given, so jumpHeight decides the push.
    jump = Vec3(0, jumpHeight, 0);
}

void JumpScript::onContactStay(const Collision&) { isGrounded = true; }
void JumpScript::onContactExit(const Collision&) { isGrounded = false; }

void JumpScript::onFixedUpdate() {
    // On top of the engine's own gravity on the body: twice the pull while airborne.
    if (!isGrounded) rb->addForce(physics(world()).gravity(), ForceMode::Acceleration);
}

void JumpScript::Jump() {
    // Started before the ground test, so a press in mid-air also costs a cool-down.
    startRoutine(Cooldown());
    if (isGrounded) rb->addForce(jump * jumpForce * world().time().deltaTime, ForceMode::Force);
    // Cleared at once, so another call before the next contact callback adds no second push.
    isGrounded = false;
}

Routine JumpScript::Cooldown() {
    log().info("jump cooldown");
    jumpButton->setInteractable(false);
    co_await WaitSeconds{jumpCooldown};
    jumpButton->setInteractable(true);
}

static const TypeRegistration<JumpScript> jumpScriptReg("JumpScript", [](auto& t) {
    t.field("jump", &JumpScript::jump);
    t.field("jumpForce", &JumpScript::jumpForce);
    t.field("jumpButton", &JumpScript::jumpButton);
    t.field("jumpHeight", &JumpScript::jumpHeight);
    t.field("jumpCooldown", &JumpScript::jumpCooldown);
    t.field("isGrounded", &JumpScript::isGrounded);
    t.op("Jump", &JumpScript::Jump);
});

}  // namespace glom
