/*
 * Counts tagged egg contacts until a reward is revealed, and switches listed objects on or off by
 * chance when a level starts. The egg count is raised in the trigger handler but acted on in the
 * per-frame update, so a count changed by other means reveals the reward too.
 */
#include "game/powerups/level_extras.h"

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/schema_json.h"
#include "engine/physics/colliders.h"
#include "engine/ui/widgets.h"

namespace glom {

void EasterEgg::onTriggerEnter(Collider& other) {
    if (!other.object().compareTag("EasterEgg")) return;
    ++EasterEggSteps;
    EasterEggText->setText(fmt::format("Steps Completed {} /{}", EasterEggSteps, kEggs));
}

void EasterEgg::onUpdate() {
    if (EasterEggSteps != kEggs) return;
    EasterEggs->setActive(true);
    log().info("Easter Egg Complete");
}

// Walks the list in order; an entry that names nothing ends the thinning there, like any other
// missing reference.
static void thinObjects(const char* field, const std::vector<Ref<SceneObject>>& objects, float fraction) {
    // The draw comes before the reference check, so each entry reached uses exactly one random
    // number. With a fraction of 0.5, a draw of 0.3 leaves the object active and 0.7 switches it
    // off. Entries before a missing one keep the state they were given.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const float r = random().value();
        SceneObject* o = objects[i].get();
        if (!o) throw std::runtime_error(fmt::format("missing reference '{}[{}]'", field, i));
        o->setActive(r < fraction);
    }
}

void RandomActiveObjects::onStart() {
    // A missing reference here throws, so the trees are then left as the scene has them.
    thinObjects("Category1Objects", Category1Objects, PercentActive);
    thinObjects("Trees", Trees, PercentTreesActive);
}

static const TypeRegistration<EasterEgg> easterEggReg("EasterEgg", [](auto& t) {
    t.field("EasterEggSteps", &EasterEgg::EasterEggSteps);
    t.field("EasterEggText", &EasterEgg::EasterEggText);
    t.field("EasterEggs", &EasterEgg::EasterEggs);
});

static const TypeRegistration<RandomActiveObjects> randomActiveReg("RandomActiveObjects", [](auto& t) {
    t.field("Category1Objects", &RandomActiveObjects::Category1Objects);
    t.field("PercentActive", &RandomActiveObjects::PercentActive);
    t.field("Trees", &RandomActiveObjects::Trees);
    t.field("PercentTreesActive", &RandomActiveObjects::PercentTreesActive);
});

}  // namespace glom
