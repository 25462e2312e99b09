/*
 * Matches the tags of touched objects to fixed amounts and passes each to add, which updates the
 * running total and the store together; onStart has to load the stored total first, or add would
 * overwrite it with a smaller one.
 */
#include "game/ball/total_size_controller.h"

#include <string_view>

#include "engine/core/schema_json.h"
#include "engine/physics/physics.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "game/common/store_keys.h"

namespace glom {

void TotalSizeController::onStart() {
    totalSizeGained = world().store().getFloat(keys::TotalSizeGained, keys::TotalSizeGainedDefault);
}

void TotalSizeController::add(float amount) {
    totalSizeGained += amount;
    Store& s = world().store();
    s.setFloat(keys::TotalSizeGained, totalSizeGained);
    s.save();
}

void TotalSizeController::onTriggerEnter(Collider& other) {
    struct Amount {
        std::string_view tag;
        float amount;
    };
    static constexpr Amount amounts[] = {
        {"Sticky1", 0.005f}, {"Sticky2", 0.01f}, {"Sticky3", 0.015f}, {"Sticky4", 0.02f}, {"Sticky5", 0.025f},
    };
    const std::string& tag = other.object().tag();
    for (const Amount& a : amounts)
        if (tag == a.tag) add(a.amount);
}

// Applies no mass threshold, unlike the ball's own contact handler, so a creature still too big to
// absorb counts its 0.015 too.
void TotalSizeController::onContactEnter(const Collision& c) {
    if (c.object && c.object->compareTag("People")) add(0.015f);
}

static const TypeRegistration<TotalSizeController> totalSizeReg("TotalSizeController", [](auto& t) {
    t.field("totalSizeGained", &TotalSizeController::totalSizeGained);
});

}  // namespace glom
