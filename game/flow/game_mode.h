#pragma once
// Normal or survival play. The choice lives in the store under "GameMode" and is mirrored in a
// game-wide flag that gameplay reads when a level starts. One GameMode object lives for the whole
// run of the application; copies brought in by a later load of its scene remove themselves.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Button;
class World;

class GameMode : public Component {
public:
    GameMode() { setHooks(kHookNone); }

    // True in survival mode. Read by the ball at its set-up and by the power-up spawner.
    static inline bool isSurvivalMode = false;
    // The stored mode number as the surviving instance read it at start: 1 normal, 2 survival.
    static inline std::int32_t Mode = 0;
    // Set once the first instance exists (the single-instance guard).
    static inline bool spawned = false;

    void onCreate() override;
    void onStart() override;

    // Bound to mode buttons; both store the choice and save at once.
    void GameModeSetNormal() { choose(world(), false); }
    void GameModeSetSurvival() { choose(world(), true); }

    // Sets the flag and stores and saves the mode number.
    static void choose(World& world, bool survival);
};

// What the menu's mode buttons call. A menu scene loaded a second time brings a GameMode copy
// that removes itself at once, so buttons bound to that copy would find nothing to call; this
// component belongs to the scene and makes the same choice on every visit.
class GameModeSelect : public Component {
public:
    GameModeSelect() { setHooks(kHookNone); }

    void GameModeSetNormal() { GameMode::choose(world(), false); }
    void GameModeSetSurvival() { GameMode::choose(world(), true); }
};

// Greys out the button of the mode already chosen, re-reading the store every frame so that it
// follows a choice made anywhere.
class GameModeButtonHandler : public Component {
public:
    GameModeButtonHandler() { setHooks(kHookUpdate); }

    Ref<Button> normalMode;
    Ref<Button> survivalMode;
    std::int32_t Mode = 0;  // the stored mode read this frame

    void onUpdate() override { ButtonCheck(); }
    void ButtonCheck();
};

}  // namespace glom
