#pragma once
// The small scenes of tests/data/economy on the real physics, scheduler and store.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/schema.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"

namespace glom::economytest {

inline constexpr float kFrame = 1.0f / 60.0f;

class EconomyRoom : public ::testing::Test {
protected:
    void SetUp() override {
        Statics::instance().resetAll();
        random().setSeed(1);
        log().setEcho(false);
        log().clear();
        world.addSceneFolder(GLOM_TEST_DATA "/economy");
    }
    void TearDown() override {
        Statics::instance().resetAll();
        log().setEcho(true);
    }

    // Loads the scene; `configure` runs before any start hook (the first frame runs them).
    void load(const std::string& scene, const std::function<void()>& configure = {}) {
        std::string error;
        ASSERT_TRUE(world.loadScene(scene, &error)) << error;
        if (configure) configure();
        frames(1);
    }
    void frames(int n) {
        for (int k = 0; k < n; ++k) world.frame(kFrame);
    }
    // Runs frames until `seconds` of game time have passed.
    void advance(double seconds) {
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
        if (!c) throw std::runtime_error("no such component at " + path);
        return *c;
    }
    std::string text(const std::string& path) { return comp<Label>(path).text(); }
    // Runs an operation by its schema name, as a button bound to it would.
    void call(Component& c, const std::string& op) { c.type()->invoke(c, op, nullptr, nullptr); }
    Store& store() { return world.store(); }

    World world;
};

}  // namespace glom::economytest
