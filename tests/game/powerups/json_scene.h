#pragma once
// Scenes written by the test as JSON into a folder of this process, loaded through the real
// loader, then run frame by frame at 60 frames a second on the real scheduler.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"

namespace glom::scenetest {

inline constexpr float kFrame = 1.0f / 60.0f;

class JsonScene : public ::testing::Test {
protected:
    void SetUp() override {
        audio::useSilentBackend();
        Statics::instance().resetAll();
        log().setEcho(false);
        log().clear();
        random().setSeed(1);
        dir =
            std::filesystem::temp_directory_path() / ("glom-scenes-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                                                      "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        world.addSceneFolder(dir);
    }
    void TearDown() override {
        Statics::instance().resetAll();
        log().setEcho(true);
        std::filesystem::remove_all(dir);
    }

    // Writes `doc` as `name`.json and loads it; false (with the loader's line) when refused.
    bool tryLoad(const Json& doc, std::string* error = nullptr, const std::string& name = "Scene") {
        std::ofstream(dir / (name + ".json")) << doc.dump(1);
        return world.loadScene(name, error);
    }
    void load(const Json& doc) {
        std::string error;
        ASSERT_TRUE(tryLoad(doc, &error)) << error;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(kFrame);
    }
    // Runs frames until the game clock reads `t` seconds or more.
    void runUntil(double t) {
        while (world.time().time < t - 1e-9) world.frame(kFrame);
    }

    SceneObject& obj(const std::string& path) {
        SceneObject* o = world.find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    template <typename T>
    T& comp(const std::string& path) {
        T* c = obj(path).getComponent<T>();
        if (!c) throw std::runtime_error("no such component on " + path);
        return *c;
    }

    std::filesystem::path dir;
    World world;
};

}  // namespace glom::scenetest
