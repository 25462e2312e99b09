#pragma once
// Small creature scenes on the real physics and scheduler: a flat ground tagged "Ground", a ball
// (a kinematic sphere tagged "StickyBall") that tests place by hand, a camera high above, and
// creatures built from a few settings. Scenes are written to a folder of the test's own.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/schema.h"
#include "engine/physics/physics.h"
#include "engine/render/animator.h"
#include "engine/scene/world.h"
#include "game/creatures/ai_spawning.h"
#include "game/creatures/run_away.h"

namespace glom::creaturetest {

inline constexpr float kStep = Time::kFixedDeltaTime;

// A creature object: RunAway with `settings` (JSON members, may be empty), a capsule controller
// whose bottom is `feet` below the object's origin, a trigger capsule and the animator.
inline std::string creature(const std::string& name, Vec3 at, const std::string& settings = "", float feet = 0.81f,
                            const std::string& extra = "") {
    auto num = [](float v) { return std::to_string(v); };
    return R"({"name": ")" + name + R"(", "tag": "People", "position": [)" + num(at.x) + "," + num(at.y) + "," + num(at.z) +
           R"(], "components": [
        {"type": "RunAway")" +
           (settings.empty() ? "" : ", " + settings) + R"(},
        {"type": "CharacterController", "radius": 0.4, "height": 1.6, "center": [0, )" +
           num(0.8f - feet) + R"(, 0]},
        {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.5, "height": 1.8, "center": [0, )" +
           num(0.8f - feet) + R"(, 0]},
        {"type": "Animator", "motion": "waddle", "paceParameter": "isRunning", "parameters": {"isRunning": false}})" +
           extra + "]}";
}

inline const char* kGroundAndBall = R"(
    {"name": "Ground", "tag": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
    {"name": "Camera", "tag": "MainCamera", "position": [0, 60, -40]},
    {"name": "Ball", "tag": "StickyBall", "position": [0, 0.81, 150],
     "components": [{"type": "SphereCollider"}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]})";

class CreatureScene : public ::testing::Test {
protected:
    void SetUp() override {
        Statics::instance().resetAll();
        log().setEcho(false);
        log().clear();
        glom::random().setSeed(7);
        dir = std::filesystem::temp_directory_path() / ("glom-creatures-" + std::to_string(::getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        world.addSceneFolder(dir);
    }
    void TearDown() override {
        Statics::instance().resetAll();
        log().setEcho(true);
        std::filesystem::remove_all(dir);
    }
    // Loads a scene of the ground, the ball and the camera plus `objects`.
    void load(const std::string& objects, const std::string& extra = "") {
        std::string err;
        ASSERT_TRUE(tryLoad(objects, extra, &err)) << err;
    }
    bool tryLoad(const std::string& objects, const std::string& extra, std::string* err) {
        std::ofstream(dir / "Scene.json") << "{" << extra << (extra.empty() ? "" : ",") << "\"objects\": [" << kGroundAndBall
                                          << (objects.empty() ? "" : ",") << objects << "]}";
        return world.loadScene("Scene", err);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) world.frame(kStep);
    }
    void seconds(double s) {
        const double until = world.time().time + s - 1e-9;
        while (world.time().time < until) world.frame(kStep);
    }
    SceneObject& obj(const std::string& path) {
        SceneObject* o = world.find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    RunAway& brain(const std::string& path) { return *obj(path).getComponent<RunAway>(); }
    Vec3 pos(const std::string& path) { return obj(path).transform().position(); }
    void placeBall(Vec3 p) { obj("Ball").transform().setPosition(p); }

    std::filesystem::path dir;
    World world;
};

}  // namespace glom::creaturetest
