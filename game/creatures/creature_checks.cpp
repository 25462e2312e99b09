// Scenes whose creatures or spawner cannot work are refused when they load, naming the object and
// the field, the way bad bodies are.
#include <string>

#include "engine/physics/physics.h"
#include "engine/render/animator.h"
#include "engine/scene/scene_file.h"
#include "game/creatures/ai_spawning.h"
#include "game/creatures/run_away.h"

namespace glom {

namespace {

// Throws, and being noreturn lets the checks below dereference a pointer right after its null
// test, as checkCreature does with the Animator.
[[noreturn]] void refuse(const SceneObject& o, std::string_view type, const std::string& what) {
    throw SchemaError("object '" + o.path() + "'", std::string(type) + ": " + what);
}

void checkCreature(const SceneObject& o, const RunAway& r) {
    if (!o.getComponent<CharacterController>()) refuse(o, "RunAway", "a creature needs a CharacterController on its object");
    if (!r.bodyCollider()) refuse(o, "RunAway", "a creature needs a collider besides its CharacterController");
    const Animator* a = o.getComponent<Animator>();
    if (!a) refuse(o, "RunAway", "a creature needs an Animator on its object");
    if (!a->hasParameter("isRunning")) refuse(o, "RunAway", "its Animator has no boolean parameter \"isRunning\"");
    // The same two settings send AIFunctionality into Patrol, so a route is demanded just when one
    // can be walked. If both apply, the message names useWaypoints.
    const bool patrols = r.useWaypoints || !r.requireTarget;
    const char* why = r.useWaypoints ? "useWaypoints is set" : "requireTarget is false";
    if (patrols && r.waypoints.empty()) refuse(o, "RunAway", std::string("waypoints: empty, but ") + why);
    // With one waypoint NewPath would step from 0 to 1, find the end and turn back to n - 2 = -1,
    // an index at which Patrol stands still.
    if (patrols && r.reversePatrol && r.waypoints.size() < 2)
        refuse(o, "RunAway", std::string("waypoints: one waypoint with reversePatrol set (") + why + "): a route back needs two");
}

// An empty aiSpawns passes, since SpawnCheck simply returns when no point is active. Null entries
// are refused here, although the spawner also copes with points that vanish during play.
void checkSpawner(const SceneObject& o, const AISpawning& s) {
    if (s.RunAwayAITemplates.empty()) refuse(o, "AISpawning", "RunAwayAITemplates: at least one creature template is needed");
    for (std::size_t i = 0; i < s.RunAwayAITemplates.size(); ++i)
        if (!s.RunAwayAITemplates[i]) refuse(o, "AISpawning", "RunAwayAITemplates[" + std::to_string(i) + "]: no object");
    for (std::size_t i = 0; i < s.aiSpawns.size(); ++i) {
        const SceneObject* p = s.aiSpawns[i].get();
        if (!p) refuse(o, "AISpawning", "aiSpawns[" + std::to_string(i) + "]: no object");
        if (!p->getComponent<AISpawnActive>())
            refuse(o, "AISpawning", "aiSpawns[" + std::to_string(i) + "]: '" + p->path() + "' has no AISpawnActive");
    }
}

// An object may carry both components, and then has to pass both checks.
void checkObject(const SceneObject& o) {
    if (const RunAway* r = o.getComponent<RunAway>()) checkCreature(o, *r);
    if (const AISpawning* s = o.getComponent<AISpawning>()) checkSpawner(o, *s);
}

// Initialising this constant performs the registration; the returned true only gives it a value.
const bool creatureChecksRegistered = [] {
    registerSceneCheck([](const StagedScene& s) { s.eachObjectWith<RunAway, AISpawning>(checkObject); });
    return true;
}();

}  // namespace

}  // namespace glom
