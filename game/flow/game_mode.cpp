/*
 * Carries the choice between normal and survival play across scenes and sessions. One GameMode
 * object outlives scene loads and sets the shared flag from the stored number when it starts. A
 * choice changes the flag and the store together, and the button handler reads the store to decide
 * which button can be pressed.
 */
#include "game/flow/game_mode.h"

#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"

namespace glom {

void GameMode::onCreate() {
    // A later load of the scene that holds the first instance brings a copy; it must go before
    // its start step could read the store again.
    if (spawned) {
        world().destroyImmediate(object());
        // The object has just been destroyed, so nothing after this point may touch it; returning
        // also keeps the copy from being marked to survive loads.
        return;
    }
    spawned = true;
    world().dontDestroyOnLoad(object());
}

void GameMode::onStart() {
    // Holds the number as read at the start; choose() updates the flag and the store but not this
    // value.
    Mode = world().store().getInt(keys::GameMode, keys::GameModeDefault);
    // Any other stored number leaves the flag as it was.
    if (Mode == keys::GameModeNormal) isSurvivalMode = false;
    if (Mode == keys::GameModeSurvival) isSurvivalMode = true;
}

// The flag takes effect at once, and the flushed number restores the same choice at the next
// start.
void GameMode::choose(World& world, bool survival) {
    isSurvivalMode = survival;
    Store& s = world.store();
    s.setInt(keys::GameMode, survival ? keys::GameModeSurvival : keys::GameModeNormal);
    s.save();
}

// Disables the button of the stored mode and enables the other. It sees a new choice only after
// choose() has written it, and any other stored number leaves both buttons as they were.
void GameModeButtonHandler::ButtonCheck() {
    Mode = world().store().getInt(keys::GameMode, keys::GameModeDefault);
    if (Mode == keys::GameModeNormal) {
        normalMode->setInteractable(false);
        survivalMode->setInteractable(true);
    } else if (Mode == keys::GameModeSurvival) {
        normalMode->setInteractable(true);
        survivalMode->setInteractable(false);
    }
}

GLOM_STATIC(GameMode, isSurvivalMode);
GLOM_STATIC(GameMode, Mode);
GLOM_STATIC(GameMode, spawned);

static const TypeRegistration<GameMode> gameModeReg("GameMode", [](auto& t) {
    t.op("GameModeSetNormal", &GameMode::GameModeSetNormal);
    t.op("GameModeSetSurvival", &GameMode::GameModeSetSurvival);
});

// Offers the same two operation names as GameMode, so a button can be bound to either type.
static const TypeRegistration<GameModeSelect> selectReg("GameModeSelect", [](auto& t) {
    t.op("GameModeSetNormal", &GameModeSelect::GameModeSetNormal);
    t.op("GameModeSetSurvival", &GameModeSelect::GameModeSetSurvival);
});

static const TypeRegistration<GameModeButtonHandler> buttonHandlerReg("GameModeButtonHandler", [](auto& t) {
    t.field("normalMode", &GameModeButtonHandler::normalMode);
    t.field("survivalMode", &GameModeButtonHandler::survivalMode);
    t.field("Mode", &GameModeButtonHandler::Mode);
    t.op("ButtonCheck", &GameModeButtonHandler::ButtonCheck);
});

}  // namespace glom
