#pragma once
// Timed power-up pick-ups: one spawner per level places copies of power-up templates at its
// spawn points, and a spinning marker on every power-up keeps the game-wide live count honest.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/sched/routine.h"

namespace glom {

class SceneObject;
class Transform;

class PowerupSpawn : public Component {
public:
    PowerupSpawn() { setHooks(kHookNone); }

    std::vector<Ref<SceneObject>> powerupSpawnPoints;
    Ref<SceneObject> currentPowerupSpawn;   // where the last power-up was placed
    Ref<Transform> currentPowerupPosition;  // that spawn point's transform
    std::int32_t index = 0;                 // the drawn spawn point
    std::vector<Ref<SceneObject>> powerupTemplates;
    std::vector<Ref<SceneObject>> powerupTemplatesSurvival;
    std::int32_t powerupSelected = 0;  // the drawn template, an index into the normal list
    float powerupDespawnTime = 60;
    // Live power-ups in the whole game. Every PowerupRotate lowers it when it goes, also those
    // placed by hand that never raised it, so it can fall below 0.
    static inline std::int32_t currentPowerupAmount = 0;
    std::int32_t powerupLimit = 10;

    static constexpr double kSpawnPeriod = 10;  // seconds of game time between passes

    void onStart() override;

    // One pass now, then a new routine every kSpawnPeriod seconds of game time.
    Routine SpawnCheck();
    // What the "SpawnCheck" operation runs for a button or the console: begins one more chain
    // of passes beside the running one.
    void beginSpawnCheck() { startRoutine(SpawnCheck()); }

    // What a pass would index must exist; empty when it does. The scene loader refuses a
    // spawner for which this says anything.
    std::string listProblem() const;

private:
    void spawnPass();
};

class PowerupRotate : public Component {
public:
    PowerupRotate() { setHooks(kHookUpdate); }

    // Spin rates, degrees per second about the object's own axes.
    float X = 0;
    float Y = 0;
    float Z = 0;

    static constexpr float kRateChangePeriod = 5;  // seconds of game time

    void onCreate() override;
    void onUpdate() override;
    void onDestroy() override;

    // New whole-degree rates from 0 to 49, drawn X, Y, Z.
    void RotationChange();
    // Lowers the live count, for bindings in a level scene.
    void PowerupAmount();
};

}  // namespace glom
