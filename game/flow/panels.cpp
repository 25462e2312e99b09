/*
 * Turns menu and panel button presses into store writes, panel visibility and scene changes. A
 * scene change is handed to the scene's fader, which requests the load only when its fade has
 * ended, so a handler returns while the current scene is still running. LevelSelector and
 * CompleteLevel share one stored number: CompleteLevel writes it, and the level list reads it once
 * at its start. PauseMenu keeps the time scale in step with its panel.
 */
#include "game/flow/panels.h"

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"
#include "game/flow/scene_fader.h"

namespace glom {

// --- MainMenu ----------------------------------------------------------------------------------

void MainMenu::Play() { sceneFader->fadeOut(levelToLoad); }

void MainMenu::Quit() {
    log().info("Exciting...");
    world().quit();
}

static const TypeRegistration<MainMenu> mainMenuReg("MainMenu", [](auto& t) {
    t.field("levelToLoad", &MainMenu::levelToLoad);
    t.field("sceneFader", &MainMenu::sceneFader);
    t.op("Play", &MainMenu::Play);
    t.op("Quit", &MainMenu::Quit);
});

// --- LevelSelector -----------------------------------------------------------------------------

void LevelSelector::onStart() {
    // With 3 stored, indices 0 to 2 are positions 1 to 3 and stay as they are, while index 3 is
    // position 4 and is disabled.
    const std::int32_t reached = world().store().getInt(keys::LevelReached, keys::LevelReachedDefault);
    for (std::size_t i = 0; i < levelButtons.size(); ++i)
        if (static_cast<std::int64_t>(i) + 1 > reached) levelButtons[i]->setInteractable(false);
}

void LevelSelector::Select(std::string levelName) { fader->fadeOut(std::move(levelName)); }

static const TypeRegistration<LevelSelector> levelSelectorReg("LevelSelector", [](auto& t) {
    t.field("fader", &LevelSelector::fader);
    t.field("levelButtons", &LevelSelector::levelButtons);
    t.op("Select", &LevelSelector::Select);
});

// --- CompleteLevel -----------------------------------------------------------------------------

// Stored without a save: the next save by any component, or a clean quit, writes it.
void CompleteLevel::Continue() {
    // Written before the fade begins, so a level list in the scene that follows already reads the
    // new number.
    world().store().setInt(keys::LevelReached, levelToUnlock);
    sceneFader->fadeOut(nextLevel);
}

void CompleteLevel::Resume() { world().store().setInt(keys::LevelReached, levelToUnlock); }

// Leaves the stored level alone; in this class only Continue and Resume write it.
void CompleteLevel::Menu() { sceneFader->fadeOut(menuSceneName); }

static const TypeRegistration<CompleteLevel> completeLevelReg("CompleteLevel", [](auto& t) {
    t.field("menuSceneName", &CompleteLevel::menuSceneName);
    t.field("nextLevel", &CompleteLevel::nextLevel);
    t.field("levelToUnlock", &CompleteLevel::levelToUnlock);
    t.field("sceneFader", &CompleteLevel::sceneFader);
    t.op("Continue", &CompleteLevel::Continue);
    t.op("Resume", &CompleteLevel::Resume);
    t.op("Menu", &CompleteLevel::Menu);
});

// --- GameOver ----------------------------------------------------------------------------------

void GameOver::Retry() { sceneFader->fadeOut(world().sceneName()); }

// No time-scale change here, unlike PauseMenu::Menu: the fade runs at whatever scale is in force.
void GameOver::Menu() { sceneFader->fadeOut(menuSceneName); }

static const TypeRegistration<GameOver> gameOverReg("GameOver", [](auto& t) {
    t.field("menuSceneName", &GameOver::menuSceneName);
    t.field("sceneFader", &GameOver::sceneFader);
    t.op("Retry", &GameOver::Retry);
    t.op("Menu", &GameOver::Menu);
});

// --- PauseMenu ---------------------------------------------------------------------------------

void PauseMenu::Toggle() {
    // The panel's own active flag is the pause state, so there is no second flag to drift from it.
    // It is flipped first and then read back: a hidden panel becomes shown and gives scale 0, a
    // shown one becomes hidden and gives 1, whatever the scale was before.
    ui->setActive(!ui->activeSelf());
    world().time().timeScale = ui->activeSelf() ? 0.0f : 1.0f;
}

void PauseMenu::Retry() {
    Toggle();
    sceneFader->fadeOut(world().sceneName());
}

void PauseMenu::Menu() {
    Toggle();
    sceneFader->fadeOut(menuSceneName);
}

static const TypeRegistration<PauseMenu> pauseMenuReg("PauseMenu", [](auto& t) {
    t.field("ui", &PauseMenu::ui);
    t.field("menuSceneName", &PauseMenu::menuSceneName);
    t.field("sceneFader", &PauseMenu::sceneFader);
    t.op("Toggle", &PauseMenu::Toggle);
    t.op("Retry", &PauseMenu::Retry);
    t.op("Menu", &PauseMenu::Menu);
});

// --- GameManager -------------------------------------------------------------------------------

void GameManager::EndGame() { gameOverUI->setActive(true); }

static const TypeRegistration<GameManager> gameManagerReg("GameManager", [](auto& t) {
    t.field("gameOverUI", &GameManager::gameOverUI);
    t.op("EndGame", &GameManager::EndGame);
});

// --- DontDestory -------------------------------------------------------------------------------

void DontDestory::onCreate() { world().dontDestroyOnLoad(*PersistantObjects); }

static const TypeRegistration<DontDestory> dontDestoryReg("DontDestory", [](auto& t) {
    t.field("PersistantObjects", &DontDestory::PersistantObjects);
});

// --- MenuPanel ---------------------------------------------------------------------------------

void MenuPanel::Show() { object().setActive(true); }

void MenuPanel::Hide() { object().setActive(false); }

// No fields to register: the panel acts on the object it sits on.
static const TypeRegistration<MenuPanel> menuPanelReg("MenuPanel", [](auto& t) {
    t.op("Show", &MenuPanel::Show);
    t.op("Hide", &MenuPanel::Hide);
});

}  // namespace glom
