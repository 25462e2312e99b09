/*
 * Spawns creatures at points that are currently active and keeps track of which points those are.
 * Trigger events on AISpawnActive and AIRadius set or clear a point's active flag; SpawnCheck
 * turns active points into entries of spawnActive, and onUpdate takes entries of inactive points
 * out again. The live count is shared with RunAway, whose destruction lowers it, so a full level
 * starts spawning again once creatures disappear.
 */
#include "game/creatures/ai_spawning.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/schema.h"
#include "engine/core/schema_json.h"
#include "engine/physics/physics.h"
#include "engine/scene/world.h"

namespace glom {

namespace {

// A null object, or one without an AISpawnActive, counts as inactive.
bool isActivePoint(const SceneObject* p) {
    const AISpawnActive* a = p ? p->getComponent<AISpawnActive>() : nullptr;
    return a && a->active;
}

}  // namespace

// --- the spawner -------------------------------------------------------------------------------

void AISpawning::onStart() {
    currentAIAmount = 0;
    // The first check comes after 5 s, which leaves onUpdate and the triggers time to settle which
    // points are active.
    invokeRepeating("SpawnCheck", 5, 10);
}

void AISpawning::onUpdate() {
    for (const Ref<SceneObject>& p : aiSpawns) {
        if (!p || isActivePoint(p.get())) continue;
        // Only the first matching entry goes, so a point that was active at three checks needs
        // three frames to leave the list. Erasing is harmless to the loop because it walks
        // aiSpawns, not spawnActive.
        auto it =
            std::find_if(spawnActive.begin(), spawnActive.end(), [&](const Ref<SceneObject>& e) { return e.get() == p.get(); });
        if (it != spawnActive.end()) spawnActive.erase(it);
    }
}

void AISpawning::SpawnCheck() {
    log().info(std::to_string(currentAIAmount) + "Current AI Spawned");
    aiTemplateSelected = random().range(0, static_cast<int>(RunAwayAITemplates.size()));
    // Drawn from the list as it stood before this check's points are appended. Appending only
    // lengthens the list, so the position stays usable, but the new entries do not take part in
    // the draw until the next check.
    index = random().range(0, static_cast<int>(spawnActive.size()));
    for (const Ref<SceneObject>& p : aiSpawns)
        if (p && isActivePoint(p.get())) spawnActive.push_back(p);

    if (currentAIAmount < AILimit) {
        if (spawnActive.empty()) return;
        currentSpawn = spawnActive[index];
        SceneObject* point = currentSpawn.get();
        // The comparison covers an empty template list, where no position is valid; the null
        // result then ends the check below.
        SceneObject* tmpl = aiTemplateSelected < static_cast<int>(RunAwayAITemplates.size())
                                ? RunAwayAITemplates[aiTemplateSelected].get()
                                : nullptr;
        // A point or template destroyed during play ends this check, like any missing reference.
        if (!point || !tmpl) {
            log().errorf("{} (AISpawning): SpawnCheck: spawn point or template #{} is gone", object().path(), aiTemplateSelected);
            return;
        }
        currentSpawnLocation = &point->transform();
        world().instantiate(*tmpl, point->transform().position(), point->transform().rotation(), people.get());
        // Raised here and lowered in RunAway::onDestroy, which is what frees a slot under AILimit.
        currentAIAmount += 1;
        log().info("AI Spawned From Template Index #" + std::to_string(aiTemplateSelected));
    }
    // Tested after the spawn, so with a limit of 25 the check that makes the 25th creature already
    // logs this.
    if (currentAIAmount >= AILimit) log().info("Too many AI currently in level, waiting for despawning");
}

// --- spawn points ------------------------------------------------------------------------------

void AISpawnActive::onCreate() { physics(world()).ignoreLayerCollision(0, 9, true); }

void AISpawnActive::onTriggerEnter(Collider& other) {
    if (Collider* mine = getComponent<Collider>()) physics(world()).ignoreCollision(other, *mine, true);
    if (other.object().compareTag("StickyBall")) active = true;
}

void AISpawnActive::onTriggerExit(Collider& other) {
    if (Collider* mine = getComponent<Collider>()) physics(world()).ignoreCollision(other, *mine, true);
    if (other.object().compareTag("StickyBall")) active = false;
}

// --- the activation volume ---------------------------------------------------------------------

void AIRadius::onCreate() {
    ground.clear();
    for (SceneObject* o : world().findAllWithTag("Ground")) ground.emplace_back(o);
    Collider* mine = getComponent<Collider>();
    // Only the first ground object is exempted up front; the others are exempted by onTriggerEnter
    // when the volume meets them.
    Collider* first = ground.empty() ? nullptr : ground.front()->getComponent<Collider>();
    if (mine && first) physics(world()).ignoreCollision(*mine, *first, true);
}

void AIRadius::onTriggerEnter(Collider& other) {
    SceneObject& o = other.object();
    // Spawn points return before the ignore below, because onTriggerExit still has to hear about
    // the same pair.
    if (o.compareTag("AISpawn")) {
        if (auto* point = o.getComponent<AISpawnActive>()) point->active = true;
        return;
    }
    if (Collider* mine = getComponent<Collider>()) physics(world()).ignoreCollision(*mine, other, true);
}

void AIRadius::onTriggerExit(Collider& other) {
    SceneObject& o = other.object();
    if (!o.compareTag("AISpawn")) return;
    if (auto* point = o.getComponent<AISpawnActive>()) point->active = false;
}

// --- schemas -----------------------------------------------------------------------------------

GLOM_STATIC(AISpawning, currentAIAmount);

static const TypeRegistration<AISpawning> aiSpawningReg("AISpawning", [](auto& t) {
    t.field("aiSpawns", &AISpawning::aiSpawns);
    t.field("index", &AISpawning::index);
    t.field("currentSpawn", &AISpawning::currentSpawn);
    t.field("RunAwayAITemplates", &AISpawning::RunAwayAITemplates);
    t.field("AILimit", &AISpawning::AILimit);
    t.field("currentSpawnLocation", &AISpawning::currentSpawnLocation);
    t.field("aiTemplateSelected", &AISpawning::aiTemplateSelected);
    t.field("people", &AISpawning::people);
    t.field("spawnActive", &AISpawning::spawnActive);
    // Registered under the same string that onStart schedules, so the two names must change
    // together.
    t.op("SpawnCheck", &AISpawning::SpawnCheck);
});

static const TypeRegistration<AISpawnActive> aiSpawnActiveReg("AISpawnActive",
                                                              [](auto& t) { t.field("active", &AISpawnActive::active); });

static const TypeRegistration<AIRadius> aiRadiusReg("AIRadius", [](auto& t) { t.field("ground", &AIRadius::ground); });

}  // namespace glom
