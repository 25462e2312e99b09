#pragma once
// The shipped mini-game scenes, loaded through the real loader and run frame by frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/schema.h"
#include "engine/core/text.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"

namespace glom::minigametest {

constexpr float kFrame = 1.0f / 60.0f;

class MiniGameScene : public ::testing::Test {
protected:
    void SetUp() override {
        Statics::instance().resetAll();
        log().takeNew();
        random().setSeed(7);
        world.addSceneFolder(std::filesystem::path(GLOM_ASSETS_DIR) / "scenes");
    }
    void TearDown() override {
        clock().useSystem();
        setCurrentCulture(cultureFromEnvironment());
    }

    // Loads the scene and runs its first frame (starts, the first timers at 0 s).
    void load(const char* scene) {
        std::string err;
        ASSERT_TRUE(world.loadScene(scene, &err)) << err;
        world.frame(kFrame);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(kFrame);
    }
    // Runs whole frames until `seconds` more of game time have passed.
    void run(double seconds) {
        const double until = world.time().time + seconds - 1e-9;
        while (world.time().time < until) world.frame(kFrame);
    }
    SceneObject& obj(const std::string& path) {
        SceneObject* o = world.find(path);
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }
    template <typename T>
    T& comp(const std::string& path) {
        T* c = obj(path).getComponent<T>();
        if (!c) throw std::runtime_error("no such component on " + path);
        return *c;
    }
    std::string text(const std::string& path) { return comp<Label>(path).text(); }
    bool active(const std::string& path) {
        SceneObject* o = world.find(path);
        return o && o->activeInHierarchy();
    }
    bool clickable(const std::string& path) { return comp<Button>(path).interactable(); }
    std::int32_t coins() { return world.store().getInt(keys::Coins); }

    World world;
};

// Moves the game's generator on until its next integer draw from [a, b) is `want`, so a test
// can set up the number or the winner the next press draws.
inline void makeNextDraw(int a, int b, int want) {
    for (int guard = 0; guard < 100000; ++guard) {
        Random peek = random();
        if (peek.range(a, b) == want) return;
        random().nextU32();
    }
    throw std::runtime_error("the generator never drew the wanted value");
}

}  // namespace glom::minigametest
