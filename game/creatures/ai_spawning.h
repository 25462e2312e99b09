#pragma once
// Keeping a level's population of creatures topped up near the player: spawn points mark
// themselves active while the ball or the activation volume that travels with it overlaps them,
// and the spawner makes one creature every 10 s at a randomly chosen active point while fewer than
// its limit are alive.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Collider;
class SceneObject;
class Transform;

class AISpawning : public Component {
public:
    AISpawning() { setHooks(kHookUpdate); }

    std::vector<Ref<SceneObject>> aiSpawns;  // every spawn point of the level (each has AISpawnActive)
    int index = 0;                           // the drawn position in spawnActive
    Ref<SceneObject> currentSpawn;
    // The live-creature count: one per program, kept across scene loads; reset by a spawner's
    // level start, lowered by every creature's destruction (so it can go below 0).
    static inline int currentAIAmount = 0;
    std::vector<Ref<SceneObject>> RunAwayAITemplates;
    int AILimit = 25;
    Ref<Transform> currentSpawnLocation;
    int aiTemplateSelected = 0;
    Ref<SceneObject> people;  // parent of the creatures it makes
    // Spawn points seen active at the checks, with repeats: the longer a point stays active, the
    // likelier it is chosen. Entries of inactive points leave one per point per frame.
    std::vector<Ref<SceneObject>> spawnActive;

    void onStart() override;
    void onUpdate() override;

    void SpawnCheck();
};

class AISpawnActive : public Component {
public:
    AISpawnActive() { setHooks(kHookNone); }

    bool active = false;

    void onCreate() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;
};

class AIRadius : public Component {
public:
    AIRadius() { setHooks(kHookNone); }

    std::vector<Ref<SceneObject>> ground;  // everything tagged "Ground" when it was created

    void onCreate() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;
};

}  // namespace glom
