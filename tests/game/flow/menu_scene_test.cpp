// The shipped menu scene, driven the way a player drives it: presses at the buttons' places on
// the screen and the back key.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/interface.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"
#include "game/flow/game_mode.h"
#include "tests/frame_step.h"

namespace glom {
namespace {

// Plays the main menu in a World by sending pointer presses to the places where the buttons are
// drawn, so the overlay, the open panel and greyed buttons decide what a tap reaches. SetUp does
// not load the scene: each test calls load itself and can put progress into the store first. A tap
// made before the fade-in is over is swallowed, so tests run 1.1 seconds before they rely on one.
// Outcomes are read from the active panels, the store and the scene name.
class MenuSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static members such as GameMode::isSurvivalMode outlive the World; resetting here and in
        // TearDown keeps one test's choice out of the next.
        Statics::instance().resetAll();
        log().takeNew();
        world.addSceneFolder(std::filesystem::path(GLOM_ASSETS_DIR) / "scenes");
    }
    void TearDown() override { Statics::instance().resetAll(); }

    // Leaves the menu one frame old with the overlay still over it. A second call in the same test
    // stands for coming back from a level: the World and its store are the same ones as before.
    void load() {
        std::string err;
        ASSERT_TRUE(world.loadScene("MainMenu", &err)) << err;
        world.frame(kFrame);
    }
    void run(double seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) world.frame(kFrame);
    }
    // A tap at the centre of the object, as a finger would make it.
    void tap(const char* path) {
        SceneObject* o = world.find(path);
        ASSERT_NE(o, nullptr) << path;
        Interface& ui = interfaceOf(world);
        UiRect r = screenRect(*o, ui.screenSize());
        // Layout rectangles count y up from the bottom, pointer positions count it down from the
        // top: on a screen 720 high, a centre at y 100 is pressed at 620.
        Vec2 window(r.center().x, ui.screenSize().y - r.center().y);
        // Press and release share the pointer id and the place, so they pair up as one tap; the
        // frame afterwards lets the scene react before the test looks.
        ui.pointerDown(1, window);
        ui.pointerUp(1, window);
        world.frame(kFrame);
    }
    bool active(const char* path) {
        SceneObject* o = world.find(path);
        return o && o->activeInHierarchy();
    }
    Button& button(const char* path) { return *world.find(path)->getComponent<Button>(); }

    World world;
};

TEST_F(MenuSceneTest, EveryButtonReachesARegisteredOperationAndEveryLevelExists) {
    load();
    std::vector<SceneObject*> all;
    // A std::function and not auto, because the lambda has to call itself. It lists each object
    // before its children.
    std::function<void(SceneObject*)> walk = [&](SceneObject* o) {
        all.push_back(o);
        for (SceneObject* c : o->children()) walk(c);
    };
    for (SceneObject* r : world.roots()) walk(r);
    int buttons = 0;
    for (SceneObject* o : all) {
        auto* b = o->getComponent<Button>();
        if (!b) continue;
        ++buttons;
        SCOPED_TRACE(o->path());
        EXPECT_FALSE(b->bindings().empty()) << "a button that does nothing";
        for (const ButtonBinding& bind : b->bindings()) {
            ASSERT_NE(bind.object.get(), nullptr);
            // Bindings name their component and operation as text, so the compiler does not notice
            // a rename; this lookup does.
            Component* c = bind.object->getComponent(bind.component);
            ASSERT_NE(c, nullptr) << bind.component;
            const OperationInfo* op = c->type()->operation(bind.operation);
            ASSERT_NE(op, nullptr) << bind.component << "." << bind.operation;
            // These two operations take a scene name as their argument, so the scene must have a
            // file in the added folder.
            if (bind.operation == "Select" || bind.operation == "FadeTo") {
                EXPECT_FALSE(world.sceneFile(bind.argument.value().get<std::string>()).empty())
                    << "no scene " << bind.argument.value().dump();
            }
        }
    }
    // Without a lower bound the test would pass on a scene in which the walk found no buttons at
    // all.
    EXPECT_GE(buttons, 7);
}

TEST_F(MenuSceneTest, OverlaySwallowsPressesWhileItShowsAndLetsThemThroughWhenClear) {
    load();
    tap("Canvas/MainPanel/Levels");
    EXPECT_TRUE(active("Canvas/MainPanel")) << "a press during the fade-in must not reach the menu";
    run(1.1);
    // The same tap at the same place now works, which shows that the overlay stopped the first one
    // and not a wrong position.
    tap("Canvas/MainPanel/Levels");
    EXPECT_FALSE(active("Canvas/MainPanel"));
    EXPECT_TRUE(active("Canvas/LevelPanel"));
}

TEST_F(MenuSceneTest, LevelListOpensAndBackKeyReturnsToTheMainPanel) {
    load();
    run(1.1);
    tap("Canvas/MainPanel/Levels");
    ASSERT_TRUE(active("Canvas/LevelPanel"));
    // The return value tells whether something took the key; the last check of this test relies on
    // it being false.
    EXPECT_TRUE(interfaceOf(world).pressHotkey("back"));
    world.frame(kFrame);
    EXPECT_TRUE(active("Canvas/MainPanel"));
    EXPECT_FALSE(active("Canvas/LevelPanel"));
    // On the main panel there is nothing to go back to.
    EXPECT_FALSE(interfaceOf(world).pressHotkey("back"));
}

TEST_F(MenuSceneTest, LockedLevelCardIgnoresTapsAndAnOpenOneStartsItsLevel) {
    // Set before the load so that the menu finds it when it starts. With 1 reached, level 1 is
    // open and level 2 is locked.
    world.store().setInt(keys::LevelReached, 1);
    load();
    run(1.1);
    tap("Canvas/MainPanel/Levels");
    EXPECT_TRUE(button("Canvas/LevelPanel/Level1").interactable());
    EXPECT_FALSE(button("Canvas/LevelPanel/Level2").interactable());
    // The lock badges are checked a frame after the buttons, which gives them time to follow the
    // interactable state.
    world.frame(kFrame);
    EXPECT_FALSE(active("Canvas/LevelPanel/Level1/Lock"));
    EXPECT_TRUE(active("Canvas/LevelPanel/Level2/Lock"));
    tap("Canvas/LevelPanel/Level2");
    // The tap says why, for a while.
    EXPECT_TRUE(active("Canvas/Toast"));
    EXPECT_EQ(world.find("Canvas/Toast")->getComponent<Label>()->text(), "Finish level 1 to unlock level 2");
    // Longer than the 1.1 seconds an open level needs to start, so a locked card that started its
    // level would be caught. The second run brings the wait to 3 seconds, by which time the toast
    // must be gone.
    run(1.5);
    EXPECT_EQ(world.sceneName(), "MainMenu");
    run(1.5);
    EXPECT_FALSE(active("Canvas/Toast"));
    tap("Canvas/LevelPanel/Level1");
    EXPECT_EQ(world.find("Fader/Overlay")->getComponent<Image>()->enabled(), true) << "fading out";
    run(1.1);
    EXPECT_EQ(world.sceneName(), "MainLevel");
}

TEST_F(MenuSceneTest, ModeButtonsGreyTheChosenModeAndSurviveAReturnToTheMenu) {
    load();
    run(1.1);
    EXPECT_FALSE(button("Canvas/MainPanel/GameModeBox/Normal").interactable());
    tap("Canvas/MainPanel/GameModeBox/Survival");
    // The tap changes both the static flag and the stored mode, where 2 stands for survival. The
    // button of the mode in use is the one that cannot be pressed.
    EXPECT_TRUE(GameMode::isSurvivalMode);
    EXPECT_EQ(world.store().getInt(keys::GameMode), 2);
    EXPECT_FALSE(button("Canvas/MainPanel/GameModeBox/Survival").interactable());
    EXPECT_TRUE(button("Canvas/MainPanel/GameModeBox/Normal").interactable());
    world.frame(kFrame);
    EXPECT_TRUE(active("Canvas/MainPanel/GameModeBox/Survival/Check")) << "the chosen mode shows its check";
    EXPECT_FALSE(active("Canvas/MainPanel/GameModeBox/Normal/Check"));

    load();  // back from a level: the scene comes again with a GameMode copy
    run(1.1);
    // The newly loaded buttons have to take up the mode chosen earlier instead of starting on
    // Normal again.
    EXPECT_FALSE(button("Canvas/MainPanel/GameModeBox/Survival").interactable());
    tap("Canvas/MainPanel/GameModeBox/Normal");
    EXPECT_FALSE(GameMode::isSurvivalMode);
    EXPECT_FALSE(button("Canvas/MainPanel/GameModeBox/Normal").interactable());
}

TEST_F(MenuSceneTest, QuitButtonLogsAndQuits) {
    load();
    run(1.1);
    // Drops what the load and the fade-in logged, so that the line found below comes from the tap.
    log().takeNew();
    tap("Canvas/MainPanel/Quit");
    // Quitting only raises a request on the World, so the test can go on and check the log.
    EXPECT_TRUE(world.quitRequested());
    EXPECT_TRUE(log().contains("Exciting..."));
}

}  // namespace
}  // namespace glom
