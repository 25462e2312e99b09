/*
 * Places power-up copies on a repeating timer and keeps a game-wide count of live ones. Each pass
 * draws a template and a spawn point, and places a copy only while the count is under the limit.
 * The spawner raises the count, and the spinning component on each copy lowers it on destruction,
 * so the two must stay paired. The same list check guards every pass and the loading of a scene.
 */
#include "game/powerups/powerup_spawn.h"

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/schema_json.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"
#include "game/flow/game_mode.h"

namespace glom {

// --- PowerupSpawn -------------------------------------------------------------------------------

void PowerupSpawn::onStart() {
    // The count is static and outlives a level, so each level's spawner starts it afresh.
    currentPowerupAmount = 0;
    beginSpawnCheck();
}

Routine PowerupSpawn::SpawnCheck() {
    // A failed pass (a list emptied from the console, a spawn point destroyed) is reported and
    // the timer goes on, so one bad moment does not end spawning for the rest of the level.
    world().guard(*this, "SpawnCheck", [&] { spawnPass(); });
    // The spawner may be destroyed during the wait, so the routine holds a reference it can test
    // before touching any member again.
    const Ref<PowerupSpawn> self(this);
    co_await WaitSeconds{kSpawnPeriod};
    if (self) startRoutine(SpawnCheck());
}

void PowerupSpawn::spawnPass() {
    // Checked again here because the console can change the lists after the scene was loaded.
    if (std::string problem = listProblem(); !problem.empty()) throw std::runtime_error(problem);

    // The upper bound is exclusive, so three templates give 0, 1 or 2. Both draws are made even
    // when the limit then stops the spawn.
    powerupSelected = random().range(0, static_cast<int>(powerupTemplates.size()));
    index = random().range(0, static_cast<int>(powerupSpawnPoints.size()));
    // The index was drawn over the normal list, so survival entries past that list's length are
    // never chosen.
    const std::vector<Ref<SceneObject>>& list = GameMode::isSurvivalMode ? powerupTemplatesSurvival : powerupTemplates;

    if (currentPowerupAmount < powerupLimit) {
        currentPowerupSpawn = powerupSpawnPoints[static_cast<std::size_t>(index)];
        currentPowerupPosition = &currentPowerupSpawn->transform();
        const Transform& at = *currentPowerupPosition;
        SceneObject& copy = world().instantiate(*list[static_cast<std::size_t>(powerupSelected)], at.position(), at.rotation());
        ++currentPowerupAmount;
        // Timed removal ends in PowerupRotate::onDestroy like any other, which lowers the count
        // again. With the default 60 s life and one pass every 10 s, a single chain keeps about
        // six copies alive at most.
        world().destroy(copy, powerupDespawnTime);
        log().infof("Powerup Spawned From Template Index #{}", powerupSelected);
    }
    // Tested again after the spawn rather than in an else, so the pass that fills the last place
    // logs this too.
    if (currentPowerupAmount >= powerupLimit) log().info("Too many powerups, trying next spawn time");
}

// Returns the first problem found. Each message begins with the field's name, because the load
// check puts "PowerupSpawn." directly in front of it.
std::string PowerupSpawn::listProblem() const {
    if (powerupSpawnPoints.empty()) return "powerupSpawnPoints is empty: a pass draws one of its spawn points";
    if (powerupTemplates.empty()) return "powerupTemplates is empty: a pass draws one of its templates";
    // With three normal templates and two survival ones, a drawn index of 2 would run past the
    // survival list. A longer survival list is accepted.
    if (powerupTemplatesSurvival.size() < powerupTemplates.size())
        return fmt::format(
            "powerupTemplatesSurvival holds {} templates, fewer than the {} of powerupTemplates: in survival mode "
            "its entry is chosen by an index drawn over powerupTemplates",
            powerupTemplatesSurvival.size(), powerupTemplates.size());
    for (std::size_t i = 0; i < powerupSpawnPoints.size(); ++i)
        if (!powerupSpawnPoints[i]) return fmt::format("powerupSpawnPoints[{}] names no object", i);
    auto checkList = [](const char* field, const std::vector<Ref<SceneObject>>& list) -> std::string {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const SceneObject* t = list[i].get();
            if (!t) return fmt::format("{}[{}] names no object", field, i);
            // Without this component a copy would hold its place in the count after it is gone,
            // and enough of them would stop spawning at the limit.
            if (!t->getComponent<PowerupRotate>())
                return fmt::format("{}[{}] '{}' has no PowerupRotate: its copies would never lower the live power-up count",
                                   field, i, t->path());
        }
        return {};
    };
    if (std::string p = checkList("powerupTemplates", powerupTemplates); !p.empty()) return p;
    return checkList("powerupTemplatesSurvival", powerupTemplatesSurvival);
}

// A spawner that would index past the end of a list is a level mistake: the file is refused at
// load, naming the object and the field.
static void checkSpawners(const SceneObject& o) {
    for (PowerupSpawn* s : o.getComponents<PowerupSpawn>())
        if (std::string problem = s->listProblem(); !problem.empty())
            throw SchemaError("object '" + o.path() + "'", "PowerupSpawn." + problem);
}

// The flag exists only so that its initialiser runs at program start and registers the check.
static const bool spawnerCheckRegistered = [] {
    registerSceneCheck([](const StagedScene& s) { s.eachObjectWith<PowerupSpawn>(checkSpawners); });
    return true;
}();

// --- PowerupRotate ------------------------------------------------------------------------------

void PowerupRotate::onCreate() { invokeRepeating("RotationChange", 0, kRateChangePeriod); }

// Scaled by the frame time, so the speed does not depend on the frame rate: 40 degrees per second
// over a 0.02 s frame turns 0.8 degrees.
void PowerupRotate::onUpdate() { transform().rotate(Vec3(X, Y, Z) * world().time().deltaTime); }

// Reached on every kind of destruction, so code that removes a power-up need not adjust the count.
void PowerupRotate::onDestroy() { --PowerupSpawn::currentPowerupAmount; }

void PowerupRotate::RotationChange() {
    X = static_cast<float>(random().range(0, 50));
    Y = static_cast<float>(random().range(0, 50));
    Z = static_cast<float>(random().range(0, 50));
}

void PowerupRotate::PowerupAmount() { --PowerupSpawn::currentPowerupAmount; }

// --- registration -------------------------------------------------------------------------------

GLOM_STATIC(PowerupSpawn, currentPowerupAmount);

static const TypeRegistration<PowerupSpawn> spawnReg("PowerupSpawn", [](auto& t) {
    t.field("powerupSpawnPoints", &PowerupSpawn::powerupSpawnPoints);
    t.field("currentPowerupSpawn", &PowerupSpawn::currentPowerupSpawn);
    t.field("currentPowerupPosition", &PowerupSpawn::currentPowerupPosition);
    t.field("index", &PowerupSpawn::index);
    t.field("powerupTemplates", &PowerupSpawn::powerupTemplates);
    t.field("powerupTemplatesSurvival", &PowerupSpawn::powerupTemplatesSurvival);
    t.field("powerupSelected", &PowerupSpawn::powerupSelected);
    t.field("powerupDespawnTime", &PowerupSpawn::powerupDespawnTime);
    t.field("powerupLimit", &PowerupSpawn::powerupLimit);
    // Bound to the starter, since SpawnCheck itself only returns a routine that startRoutine must
    // take.
    t.op("SpawnCheck", &PowerupSpawn::beginSpawnCheck);
});

static const TypeRegistration<PowerupRotate> rotateReg("PowerupRotate", [](auto& t) {
    t.field("X", &PowerupRotate::X);
    t.field("Y", &PowerupRotate::Y);
    t.field("Z", &PowerupRotate::Z);
    t.op("RotationChange", &PowerupRotate::RotationChange);
    t.op("PowerupAmount", &PowerupRotate::PowerupAmount);
});

}  // namespace glom
