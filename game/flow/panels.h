#pragma once
// The menu and panel components: each binds its buttons to a scene change through the scene's
// fader. The panels themselves are shown by the ball (level complete, game over) or by the pause
// button.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Button;
class SceneFader;

class MainMenu : public Component {
public:
    MainMenu() { setHooks(kHookNone); }

    std::string levelToLoad = "MainLevel";
    Ref<SceneFader> sceneFader;

    void Play();
    // Logs "Exciting..." and ends the application.
    void Quit();
};

// The level list. A level button whose 1-based position is beyond the stored "levelReached"
// starts disabled; the others keep what the scene gave them.
class LevelSelector : public Component {
public:
    LevelSelector() { setHooks(kHookNone); }

    Ref<SceneFader> fader;
    std::vector<Ref<Button>> levelButtons;  // in level order

    void onStart() override;
    void Select(std::string levelName);
};

// The level-complete panel. Completing a level stores its `levelToUnlock` as it is, without
// comparing: replaying an earlier level can lower the reached level again.
class CompleteLevel : public Component {
public:
    CompleteLevel() { setHooks(kHookNone); }

    std::string menuSceneName = "MainMenu";
    std::string nextLevel = "Level02";
    std::int32_t levelToUnlock = 2;
    Ref<SceneFader> sceneFader;

    void Continue();
    // Unlocks without leaving; the ball's ResumeLevel hides the panel and raises the win mass.
    void Resume();
    void Menu();
};

class GameOver : public Component {
public:
    GameOver() { setHooks(kHookNone); }

    std::string menuSceneName = "MainMenu";
    Ref<SceneFader> sceneFader;

    // Reloads the active scene by its name.
    void Retry();
    void Menu();
};

// The pause panel; shown means the game's time is stopped.
class PauseMenu : public Component {
public:
    PauseMenu() { setHooks(kHookNone); }

    Ref<SceneObject> ui;
    std::string menuSceneName = "MainMenu";
    Ref<SceneFader> sceneFader;

    void Toggle();
    // Both toggle first so that time runs again for the fade. Called with the panel hidden they
    // show it and stop time, and the fade then waits for the next unpause.
    void Retry();
    void Menu();
};

class GameManager : public Component {
public:
    GameManager() { setHooks(kHookNone); }

    Ref<SceneObject> gameOverUI;

    void EndGame();
};

// Keeps `PersistantObjects` across scene changes. Every load of a scene holding one keeps one
// more copy: there is no single-instance guard here (GameMode has one).
class DontDestory : public Component {
public:
    DontDestory() { setHooks(kHookNone); }

    Ref<SceneObject> PersistantObjects;

    void onCreate() override;
};

// Menu navigation: shows or hides the object it sits on, so buttons can switch between the main
// panel and its sub-panels (and a sub-panel's back button can return).
class MenuPanel : public Component {
public:
    MenuPanel() { setHooks(kHookNone); }

    void Show();
    void Hide();
};

}  // namespace glom
