#pragma once
// The small ball level (tests/data/ball/BallTest.json) on the real physics, scheduler and store:
// a ball on flat ground, its interface, five category rows far from the ball, two of every
// pick-up and one creature. Tests bring an object to the ball with touch().
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/physics/physics.h"
#include "engine/render/particles.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/ball/camera_controller.h"
#include "game/ball/jump_script.h"
#include "game/ball/sticky_ball.h"
#include "game/ball/total_size_controller.h"
#include "game/flow/game_mode.h"

namespace glom::balltest {

inline constexpr float kFrame = 1.0f / 60.0f;

class BallLevel : public ::testing::Test {
protected:
    void SetUp() override {
        audio::useSilentBackend();
        Statics::instance().resetAll();
        log().setEcho(false);
        log().clear();
        world.addSceneFolder(GLOM_TEST_DATA "/ball");
    }
    void TearDown() override {
        Statics::instance().resetAll();
        log().setEcho(true);
    }

    // Loads the level; `configure` may change the ball's settings before its set-up runs.
    void load(const std::function<void(StickyBall&)>& configure = {}) {
        std::string error;
        ASSERT_TRUE(world.loadScene("BallTest", &error)) << error;
        ball = world.find("Ball")->getComponent<StickyBall>();
        ASSERT_NE(ball, nullptr);
        if (configure) configure(*ball);
        log().clear();
        frames(1);
    }

    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) world.frame(dt);
    }
    // Runs frames until `seconds` of game time have passed.
    void advance(double seconds) {
        const double until = world.time().time + seconds - 1e-9;
        while (world.time().time < until) world.frame(kFrame);
    }

    SceneObject* obj(const std::string& path) { return world.find(path); }
    SceneObject& ballObject() { return ball->object(); }
    Rigidbody& body() { return *ballObject().getComponent<Rigidbody>(); }
    CameraController& camera() { return *obj("Camera")->getComponent<CameraController>(); }
    Label& label(const std::string& name) { return *obj("Canvas/Game/" + name)->getComponent<Label>(); }
    Image& bar(const std::string& name) { return *obj("Canvas/Game/" + name)->getComponent<Image>(); }
    Joystick& joystick(const std::string& name) { return *obj("Canvas/Game/" + name)->getComponent<Joystick>(); }
    float lifetimeMass() { return ballObject().getComponent<TotalSizeController>()->totalSizeGained; }

    // Puts the object where the ball is and lets physics report the overlap (or the bump).
    void touch(SceneObject& o) {
        o.transform().setPosition(ballObject().transform().position());
        frames(3);
    }
    void touch(const std::string& path) {
        SceneObject* o = obj(path);
        ASSERT_NE(o, nullptr) << path;
        touch(*o);
    }

    World world;
    StickyBall* ball = nullptr;
};

}  // namespace glom::balltest
