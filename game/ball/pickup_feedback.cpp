/*
 * Runs a countdown that Pop() starts, from a trigger contact or the registered operation, and that
 * onUpdate() turns into a display scale. When it runs out the scale returns to 1.
 */
#include "game/ball/pickup_feedback.h"

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/schema_json.h"
#include "engine/physics/colliders.h"
#include "engine/render/particles.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"

namespace glom {

bool PickupFeedback::grows(std::string_view tag) {
    return tag == "Sticky1" || tag == "Sticky2" || tag == "Sticky3" || tag == "Sticky4" || tag == "Sticky5" || tag == "EasterEgg";
}

void PickupFeedback::Pop() {
    // Set, not added: a pick-up during a pop restarts it from the beginning.
    left_ = popTime;
    if (ParticleSystem* p = puff.get()) p->Play();
}

void PickupFeedback::onTriggerEnter(Collider& other) {
    if (grows(other.object().tag())) Pop();
}

void PickupFeedback::onUpdate() {
    MeshRenderer* r = look.get();
    if (!r) return;
    // The popTime test also keeps the division below away from zero.
    if (left_ <= 0 || popTime <= 0) {
        r->setDisplayScale(1);
        return;
    }
    left_ = std::max(0.0f, left_ - world().time().deltaTime);
    // Up and back down in one smooth arch.
    r->setDisplayScale(1 + popScale * std::sin(3.14159265f * (1 - left_ / popTime)));
}

static const TypeRegistration<PickupFeedback> pickupFeedbackReg("PickupFeedback", [](auto& t) {
    t.field("look", &PickupFeedback::look);
    t.field("puff", &PickupFeedback::puff);
    t.field("popScale", &PickupFeedback::popScale);
    t.field("popTime", &PickupFeedback::popTime);
    t.op("Pop", &PickupFeedback::Pop);
});

}  // namespace glom
